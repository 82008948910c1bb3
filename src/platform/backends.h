// The pieces a kit is assembled from. The headless kit uses a virtual clock,
// virtual sound and (only for screenshot frames) an offscreen renderer; the
// windowed kit uses the real clock, SDL2_mixer and an SDL2/OpenGL window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assets/image.h"
#include "assets/log.h"
#include "assets/model_data.h"
#include "assets/sound.h"
#include "platform/help_page.h"
#include "platform/settings.h"

namespace kovalmi::platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int nowMs() = 0;  // masked to 31 bits
  virtual void waitFrameEnd(int frameStartMs, int minMs) = 0;
};

// Plays decoded sounds on voices; the kit gives every play buffer its own voice.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int addSound(std::shared_ptr<const assets::Pcm> pcm) = 0;  // id >= 0, or -1
  virtual void play(int voice, int sound, bool loop) = 0;            // from the start
  virtual void stop(int voice) = 0;
  virtual bool isPlaying(int voice) = 0;
  // The player's comforts, never asked for by the game: every voice held
  // where it is and resumed from there (a held voice still counts as
  // playing), and the master volume in percent (0 = silent).
  virtual void setPaused(bool) {}
  virtual void setVolume(int) {}
  // True when there is no sound device and the sounds play into a silent
  // one (which keeps their timing): the player hears nothing.
  virtual bool silent() const { return false; }
};

// What the player asks of the platform itself with keys (P, H, M, -, +, L)
// or the gamepad (Start, the shoulder buttons); the game never sees these.
enum class PlayerCommand { PauseOn, PauseOff, ToggleMute, VolumeDown, VolumeUp, SwitchLanguage };

// Draw calls of one frame, in the game's order. An implementation may defer
// the work to endFrame, but each draw uses the camera set before it.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame() = 0;  // clear to black, depth 1.0
  // A camera holds for the draws after it, in this frame and the next ones.
  // Until the first camera is set, a frame that draws a model is not made
  // into a picture at all: the picture (and what the window shows) stays
  // the last one made, so a scene is never seen from a camera nobody chose.
  virtual void setCamera(float x, float y, float z, float vertical, float horizontal,
                         float twist) = 0;
  virtual void setDefaultCamera() = 0;  // (320, 240, -415.6922) looking along +z
  // frame < 0 draws every frame of the model; hidden frames are skipped.
  // `copy` tells duplicates of one model apart (the kit passes the handle):
  // a model that keeps its shape when turned about its own axis (a coin) may
  // be drawn a little turned and shaded per copy, so that a heap of them
  // does not look stamped. The outline stays exactly the same.
  virtual void drawModel(const std::shared_ptr<const assets::ModelData>& model, int frame,
                         const float position[3], const float rotation[3], int copy) = 0;
  virtual void drawText(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) = 0;
  // Starts the work on the draws recorded so far, so that a device that draws
  // on other threads does it while the frame waits for its end.
  virtual void submit() {}
  virtual void endFrame() = 0;
  // The picture, RGBA, top row first: 640 x 480, or larger where the window
  // has it drawn at its own size (Video::setResolution).
  virtual bool readPixels(assets::Image& out) = 0;
};

class Video {
 public:
  virtual ~Video() = default;
  // visible = false: an offscreen surface for screenshots (no display needed).
  virtual bool open(const char* title, int width, int height, bool visible) = 0;
  // Pumps events; true once the player asked to quit (window closed). Holds,
  // pumping and sleeping 1 ms, while the window is inactive or the player
  // has paused the game.
  virtual bool pumpEvents() = 0;
  // DirectInput codes, from events. A key that went down since the last call
  // reads as down even when it is already up again; it reads as up in the
  // call after that unless it is still held.
  virtual void keyboard(uint8_t keys[256]) = 0;
  virtual Renderer* renderer() = 0;
  virtual void present() = 0;
  // Once pumpEvents quit because the window ended from outside (destroyed
  // by another program, or its display connection lost): one line saying
  // which. Empty otherwise.
  virtual std::string lossReason() const { return {}; }
  // The window's icon (RGBA, rows top to bottom); a surface without a
  // window ignores it.
  virtual void setIcon(const assets::Image&) {}
  // Where the player's commands go (the kit pauses the sound, sets the volume).
  virtual void setCommandHandler(std::function<void(PlayerCommand)>) {}
  // A short message shown over the picture in the window for about `ms` of
  // the time the window is redrawn; never part of the game's picture or of a
  // screenshot.
  virtual void showNotice(const std::string& /*text*/, int /*ms*/) {}
  void showNotice(const std::string& text) { showNotice(text, kNoticeMs); }
  static constexpr int kNoticeMs = 1500;
  // The size the window's pictures are drawn at (the player's setting);
  // a surface without a window always draws 640 x 480.
  virtual void setResolution(Resolution) {}
  // The pause screen: the page shown over the dimmed picture while paused
  // (set when the pause begins and when its language changes), and a pause
  // begun by the kit itself (the first start of a new player).
  virtual void setHelpPage(HelpPage) {}
  virtual void pause() {}
};

// SDL2 / OpenGL / SDL2_mixer implementations (src/platform/sdl). Each returns
// nullptr when the device cannot be had, after one line to `log`.
std::unique_ptr<Video> createSdlVideo(assets::LogSink& log, bool offscreen);
std::unique_ptr<AudioDevice> createMixerAudio(assets::LogSink& log);
// The system's monotonic millisecond clock (src/platform).
std::unique_ptr<Clock> createRealClock();

}  // namespace kovalmi::platform
