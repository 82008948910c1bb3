// The kit: every way the game reaches the outside world. Game code (shell,
// field, awards, render) talks to the window, clock, random numbers, keys,
// drawing, text, sound and asset files only through this interface.
//
// Handles are plain ints; -1 means "not loaded", and every call given -1 (or
// any handle that is not loaded) does nothing, except isSoundPlaying, which
// answers -1. Texts passed to the kit are UTF-8 (the platform layer converts
// where a library needs something else).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/language.h"

namespace kovalmi {

// The kit's numbers by name. The calls take plain ints (the kit's own
// convention); these are the values the game passes.
constexpr int kWindowed = 1;                     // setWindowMode
constexpr int kKitLogOff = 0;                    // setLogEnabled
enum DrawTarget : int { kDrawBackBuffer = -2 };  // the only target the game draws to
enum PlayType : int { kPlayOnce = 1, kPlayLoop = 3 };
constexpr int kPlayFromStart = 1;     // playSound's fromStart
constexpr int kSoundPlayBuffers = 3;  // loadSound: buffers that can play a sound at once
constexpr int kNoUnionHandle = -1;    // loadSound: the sound shares no handle
constexpr int kImageNoFlags = 0;      // loadImage: a plain image

class Kit {
 public:
  virtual ~Kit() = default;

  // --- window and start-up ------------------------------------------------
  virtual int setWindowMode(int windowed) = 0;
  virtual int setWindowTitle(const char* title) = 0;
  virtual int setLogEnabled(int enabled) = 0;
  virtual int setWindowIconId(int resourceId) = 0;
  virtual int kitInit() = 0;                  // 0, or -1 on failure
  virtual int setDrawTarget(int target) = 0;  // kDrawBackBuffer; 0 on success
  virtual int setArchiveExtension(const char* extension) = 0;
  virtual int setTransparentColor(int r, int g, int b) = 0;
  // Pumps window events; non-zero once the game has to quit (window closed,
  // signal, or the frame limit of a scripted run reached). Holds while the
  // window is inactive.
  virtual int processMessages() = 0;
  virtual int kitEnd() = 0;

  // --- screen ---------------------------------------------------------------
  virtual int clearScreen() = 0;  // starts a frame; non-zero on failure
  virtual int flipScreen() = 0;   // ends a frame

  // --- keyboard (DirectInput key codes) -------------------------------------
  // The frame's keys, one byte per key code: 1 = down, 0 = up (keyByteIsDown
  // in core/key_codes.h reads them). The game asks once per frame and every
  // step reads that record (InputState), never the kit.
  virtual int getKeyStateAll(uint8_t keys[256]) = 0;

  // --- clock and random numbers --------------------------------------------
  virtual int nowMs() = 0;  // milliseconds, masked to 31 bits
  // Returns once at least `minMs` have passed since `frameStartMs` (clock wrap
  // absorbed). The real kit sleeps while more than ~2 ms remain and then reads
  // the clock; the headless kit sets its clock to frameStartMs + minMs.
  virtual void waitFrameEnd(int frameStartMs, int minMs) = 0;
  virtual int randomUpTo(int n) = 0;  // uniform integer 0..n

  // --- text -----------------------------------------------------------------
  virtual int setFontSize(int size) = 0;
  virtual int drawText(int x, int y, const char* text, uint32_t color, uint32_t edgeColor) = 0;
  // Formats into a buffer of at most 2048 bytes and draws the result.
  int drawTextFormatted(int x, int y, uint32_t color, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 5, 6)))
#endif
      ;
  virtual uint32_t makeColor(int r, int g, int b) = 0;  // 0x00RRGGBB
  // The player's language for the texts the game draws. It chooses texts
  // only: nothing the machine does depends on it, so it is no answer a
  // session recording keeps (a replay draws in its own run's language).
  virtual Language textLanguage() { return Language::Japanese; }

  // --- models and camera ---------------------------------------------------
  virtual int loadModel(const char* path) = 0;
  virtual int duplicateModel(int model) = 0;
  virtual int drawModel(int model) = 0;
  // -1 for an index outside the model's frames or a frame without a mesh; a
  // hidden frame (or one under a hidden ancestor) draws nothing.
  virtual int drawModelFrame(int model, int frame) = 0;
  virtual int setModelPosition(int model, float x, float y, float z) = 0;
  virtual int setModelRotation(int model, float rx, float ry, float rz) = 0;
  virtual int setCameraPositionAndAngles(float x, float y, float z, float vertical,
                                         float horizontal, float twist) = 0;

  // --- images and sounds -----------------------------------------------------
  virtual int loadImage(const char* path, int flags) = 0;
  virtual int loadSound(const char* path, int playBuffers, int unionHandle) = 0;
  virtual int playSound(int sound, int playType, int fromStart) = 0;  // PlayType, kPlayFromStart
  virtual int stopSound(int sound) = 0;
  virtual int isSoundPlaying(int sound) = 0;  // 1, 0, or -1 for an invalid handle
};

// Clock readings are masked to 31 bits, so they wrap about every 24.8 days;
// every difference of two readings is taken modulo 2^31, which keeps the
// frame pacing right across the wrap.
constexpr int32_t kClockMask = 0x7fffffff;

// Milliseconds from `startMs` to `nowMs`, two 31-bit readings, modulo 2^31.
inline int32_t elapsedMs(int32_t nowMs, int32_t startMs) {
  return static_cast<int32_t>((static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(startMs)) &
                              static_cast<uint32_t>(kClockMask));
}

inline int Kit::drawTextFormatted(int x, int y, uint32_t color, const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return drawText(x, y, buffer, color, 0);
}

}  // namespace kovalmi
