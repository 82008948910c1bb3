// Session recording and replay as two kits wrapped around the real one.
//
// RecordingKit passes every call on to the kit it wraps and writes down every
// answer the game's logic depends on: the start-up results, the window
// messages' quit answer, the screen clear, the keyboard, every clock reading,
// every random number, every sound-playing answer and every asset handle.
// ReplayKit serves those answers back in the same order, checking that the
// game asks for the same things (the same key, the same n, the same sound),
// and passes the drawing, the sounds and the asset loads on to the kit it
// wraps, so a replay is seen and heard as well (windowed) or runs as fast as
// it computes (headless). Handles are mapped, so a game folder whose assets
// load differently still replays the same game.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/game_state.h"
#include "core/kit.h"
#include "platform/replay_file.h"

namespace kovalmi::platform {

class RecordingKit final : public Kit {
 public:
  RecordingKit(Kit& inner, ReplayWriter& writer) : inner_(inner), writer_(writer) {}

  // The machine as the game loaded it (or that there was none).
  void machineLoaded(const uint8_t bytes[kGameStateBytes]);
  void noMachine();

  int setWindowMode(int windowed) override { return inner_.setWindowMode(windowed); }
  int setWindowTitle(const char* title) override { return inner_.setWindowTitle(title); }
  int setLogEnabled(int enabled) override { return inner_.setLogEnabled(enabled); }
  int setWindowIconId(int id) override { return inner_.setWindowIconId(id); }
  int kitInit() override;
  int setDrawTarget(int target) override;
  int setArchiveExtension(const char* e) override { return inner_.setArchiveExtension(e); }
  int setTransparentColor(int r, int g, int b) override {
    return inner_.setTransparentColor(r, g, b);
  }
  int processMessages() override;
  int kitEnd() override;
  int clearScreen() override;
  int flipScreen() override { return inner_.flipScreen(); }
  int getKeyStateAll(uint8_t keys[256]) override;
  int isKeyDown(int code) override;
  int nowMs() override;
  void waitFrameEnd(int frameStartMs, int minMs) override {
    inner_.waitFrameEnd(frameStartMs, minMs);
  }
  int randomUpTo(int n) override;
  int setFontSize(int size) override { return inner_.setFontSize(size); }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edge) override {
    return inner_.drawText(x, y, text, color, edge);
  }
  uint32_t makeColor(int r, int g, int b) override { return inner_.makeColor(r, g, b); }
  int loadModel(const char* path) override { return load(0, inner_.loadModel(path)); }
  int duplicateModel(int model) override { return load(1, inner_.duplicateModel(model)); }
  int drawModel(int model) override { return inner_.drawModel(model); }
  int drawModelFrame(int model, int frame) override { return inner_.drawModelFrame(model, frame); }
  int setModelPosition(int model, float x, float y, float z) override {
    return inner_.setModelPosition(model, x, y, z);
  }
  int setModelRotation(int model, float rx, float ry, float rz) override {
    return inner_.setModelRotation(model, rx, ry, rz);
  }
  int setCameraPositionAndAngles(float x, float y, float z, float v, float h, float t) override {
    return inner_.setCameraPositionAndAngles(x, y, z, v, h, t);
  }
  int loadImage(const char* path, int flags) override {
    return load(2, inner_.loadImage(path, flags));
  }
  int loadSound(const char* path, int buffers, int unionHandle) override {
    return load(3, inner_.loadSound(path, buffers, unionHandle));
  }
  int playSound(int sound, int type, int fromStart) override {
    return inner_.playSound(sound, type, fromStart);
  }
  int stopSound(int sound) override { return inner_.stopSound(sound); }
  int isSoundPlaying(int sound) override;

 private:
  int answer(ReplayEvent tag, int value);
  int load(int kind, int handle);

  Kit& inner_;
  ReplayWriter& writer_;
  uint8_t keys_[256] = {};
  int32_t lastClock_ = 0;
  uint32_t frame_ = 0;
  bool ended_ = false;
};

class ReplayKit final : public Kit {
 public:
  ReplayKit(Kit& inner, ReplayReader& reader) : inner_(inner), reader_(reader) {}

  // The machine as the recorded session loaded it: false when the recording
  // is damaged here; `present` false when the session had none.
  bool readMachine(uint8_t bytes[kGameStateBytes], bool& present);
  bool failed() const { return !reader_.error().empty(); }
  const std::string& error() const { return reader_.error(); }
  // The replay stopped before the recording's end (window closed, ESC, --frames, a signal).
  bool stoppedEarly() const { return stoppedEarly_; }

  int setWindowMode(int windowed) override { return inner_.setWindowMode(windowed); }
  int setWindowTitle(const char* title) override { return inner_.setWindowTitle(title); }
  int setLogEnabled(int enabled) override { return inner_.setLogEnabled(enabled); }
  int setWindowIconId(int id) override { return inner_.setWindowIconId(id); }
  int kitInit() override;
  int setDrawTarget(int target) override;
  int setArchiveExtension(const char* e) override { return inner_.setArchiveExtension(e); }
  int setTransparentColor(int r, int g, int b) override {
    return inner_.setTransparentColor(r, g, b);
  }
  int processMessages() override;
  int kitEnd() override;
  int clearScreen() override;
  int flipScreen() override { return inner_.flipScreen(); }
  int getKeyStateAll(uint8_t keys[256]) override;
  int isKeyDown(int code) override;
  int nowMs() override;
  void waitFrameEnd(int frameStartMs, int minMs) override;
  int randomUpTo(int n) override;
  int setFontSize(int size) override { return inner_.setFontSize(size); }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edge) override {
    return inner_.drawText(x, y, text, color, edge);
  }
  uint32_t makeColor(int r, int g, int b) override { return inner_.makeColor(r, g, b); }
  int loadModel(const char* path) override { return load(0, inner_.loadModel(path)); }
  int duplicateModel(int model) override { return load(1, inner_.duplicateModel(map(model))); }
  int drawModel(int model) override { return inner_.drawModel(map(model)); }
  int drawModelFrame(int model, int frame) override {
    return inner_.drawModelFrame(map(model), frame);
  }
  int setModelPosition(int model, float x, float y, float z) override {
    return inner_.setModelPosition(map(model), x, y, z);
  }
  int setModelRotation(int model, float rx, float ry, float rz) override {
    return inner_.setModelRotation(map(model), rx, ry, rz);
  }
  int setCameraPositionAndAngles(float x, float y, float z, float v, float h, float t) override {
    return inner_.setCameraPositionAndAngles(x, y, z, v, h, t);
  }
  int loadImage(const char* path, int flags) override {
    return load(2, inner_.loadImage(path, flags));
  }
  int loadSound(const char* path, int buffers, int unionHandle) override {
    return load(3, inner_.loadSound(path, buffers, unionHandle));
  }
  int playSound(int sound, int type, int fromStart) override {
    return inner_.playSound(map(sound), type, fromStart);
  }
  int stopSound(int sound) override { return inner_.stopSound(map(sound)); }
  int isSoundPlaying(int sound) override;

 private:
  // Reads the next event, which must be `tag`; false (and the error) otherwise.
  bool expect(ReplayEvent tag);
  bool readInt(int& value);
  int answer(ReplayEvent tag, int fallback);
  int load(int kind, int innerHandle);
  int map(int handle) const;

  Kit& inner_;
  ReplayReader& reader_;
  uint8_t keys_[256] = {};
  int32_t lastClock_ = 0;
  int innerFrameStart_ = 0;
  int64_t frame_ = 0;
  bool stoppedEarly_ = false;
  bool ended_ = false;
  std::map<int, int> handles_;  // the recorded session's handle -> the wrapped kit's
};

}  // namespace kovalmi::platform
