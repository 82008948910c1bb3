// Session recording and replay as two kits wrapped around the real one.
//
// RecordingKit passes every call on to the kit it wraps and writes down every
// answer the game's logic depends on: the start-up results, the window
// messages' quit answer, the screen clear, the frame's keyboard reading, every clock reading,
// every random number, every sound-playing answer and every asset handle.
// ReplayKit serves those answers back in the same order, checking that the
// game asks for the same things (the same random range, the same sound),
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
#include "platform/forwarding_kit.h"
#include "platform/replay_file.h"

namespace kovalmi::platform {

class RecordingKit final : public ForwardingKit {
 public:
  RecordingKit(Kit& inner, ReplayWriter& writer) : ForwardingKit(inner), writer_(writer) {}

  // The machine as the game loaded it (or that there was none).
  void machineLoaded(const uint8_t bytes[kGameStateBytes]);
  void noMachine();

  int kitInit() override;
  int setDrawTarget(int target) override;
  int processMessages() override;
  int kitEnd() override;
  int clearScreen() override;
  int getKeyStateAll(uint8_t keys[256]) override;
  int nowMs() override;
  int randomUpTo(int n) override;
  int loadModel(const char* path) override { return load(0, inner_.loadModel(path)); }
  int duplicateModel(int model) override { return load(1, inner_.duplicateModel(model)); }
  int loadImage(const char* path, int flags) override {
    return load(2, inner_.loadImage(path, flags));
  }
  int loadSound(const char* path, int buffers, int unionHandle) override {
    return load(3, inner_.loadSound(path, buffers, unionHandle));
  }
  int isSoundPlaying(int sound) override;

 private:
  int answer(ReplayEvent tag, int value);
  int load(int kind, int handle);

  ReplayWriter& writer_;
  uint8_t keys_[256] = {};
  int32_t lastClock_ = 0;
  uint32_t frame_ = 0;
  bool ended_ = false;
};

class ReplayKit final : public ForwardingKit {
 public:
  ReplayKit(Kit& inner, ReplayReader& reader) : ForwardingKit(inner), reader_(reader) {}

  // The machine as the recorded session loaded it: false when the recording
  // is damaged here; `present` false when the session had none.
  bool readMachine(uint8_t bytes[kGameStateBytes], bool& present);
  bool failed() const { return !reader_.error().empty(); }
  const std::string& error() const { return reader_.error(); }
  // The replay stopped before the recording's end (window closed, ESC, --frames, a signal).
  bool stoppedEarly() const { return stoppedEarly_; }
  // Reads the recording's end mark (once; kitEnd does it too): true when the
  // replay ran the whole recording to it undamaged and nothing follows it;
  // false when it stopped early or at damage.
  bool finish();

  int kitInit() override;
  int setDrawTarget(int target) override;
  int processMessages() override;
  int kitEnd() override;
  int clearScreen() override;
  int getKeyStateAll(uint8_t keys[256]) override;
  int nowMs() override;
  void waitFrameEnd(int frameStartMs, int minMs) override;
  int randomUpTo(int n) override;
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
