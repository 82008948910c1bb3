// A kit without a window, sound or keyboard, for running game steps outside
// the game (the content generator settles the factory machine with it; test
// kits build on it). The clock is the headless VirtualClock, random numbers
// come from the program's generator, and every asset handle is invalid.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/kit.h"
#include "platform/clocks.h"
#include "platform/random.h"

namespace kovalmi::platform {

class NullKit : public Kit {
 public:
  explicit NullKit(uint32_t seed = 5489u) : random_(seed) {}

  int setWindowMode(int) override { return 0; }
  int setWindowTitle(const char*) override { return 0; }
  int setLogEnabled(int) override { return 0; }
  int setWindowIconId(int) override { return 0; }
  int kitInit() override { return 0; }
  int setDrawTarget(int) override { return 0; }
  int setArchiveExtension(const char*) override { return 0; }
  int setTransparentColor(int, int, int) override { return 0; }
  int processMessages() override { return 0; }
  int kitEnd() override { return 0; }
  int clearScreen() override { return 0; }
  int flipScreen() override { return 0; }
  int getKeyStateAll(uint8_t keys[256]) override {
    std::memset(keys, 0, 256);
    return 0;
  }
  int nowMs() override { return clock_.nowMs(); }
  void waitFrameEnd(int frameStartMs, int minMs) override {
    clock_.waitFrameEnd(frameStartMs, minMs);
  }
  int randomUpTo(int n) override { return random_.upTo(n); }
  int setFontSize(int) override { return 0; }
  int drawText(int, int, const char*, uint32_t, uint32_t) override { return 0; }
  uint32_t makeColor(int r, int g, int b) override {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
  }
  int loadModel(const char*) override { return -1; }
  int duplicateModel(int) override { return -1; }
  int drawModel(int) override { return -1; }
  int drawModelFrame(int, int) override { return -1; }
  int setModelPosition(int, float, float, float) override { return -1; }
  int setModelRotation(int, float, float, float) override { return -1; }
  int setCameraPositionAndAngles(float, float, float, float, float, float) override { return 0; }
  int loadImage(const char*, int) override { return -1; }
  int loadSound(const char*, int, int) override { return -1; }
  int playSound(int, int, int) override { return -1; }
  int stopSound(int) override { return -1; }
  int isSoundPlaying(int) override { return -1; }

 protected:
  Random random_;
  VirtualClock clock_;
};

}  // namespace kovalmi::platform
