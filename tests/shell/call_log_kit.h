// A kit for shell tests: a FakeKit that also writes every call the shell
// cares about into one log, answers keys per frame, hands out handles for
// every load, and quits after a given frame.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/kit.h"
#include "shell/save_file.h"
#include "support/fake_kit.h"

namespace kovalmi::testing {

// After logging, key state, frame wait, font size, text and sound playing pass on to FakeKit; the
// other overrides answer by themselves.
class CallLogKit : public FakeKit {
 public:
  std::vector<std::string> calls;
  // Frames count from 1 here, as clearScreen raises the counter before it looks the keys up. A
  // frame without an entry has no key down.
  std::map<int, std::set<int>> keysByFrame;  // frame -> keys down
  int frame = 0;
  // Negative means never. With 20, processMessages answers 1 from its first call after the 20th
  // successful clearScreen.
  int quitAfterFrame = -1;  // processMessages answers "quit" once this frame ended
  int initResult = 0;
  int drawTargetResult = 0;
  // Compared with the frame about to begin, so 1 fails the first clearScreen and -1 never matches.
  // The counter stays put on failure, so a repeated call fails again.
  int clearFailsAtFrame = -1;
  int extraWaitMs = 0;  // how far the frame wait overshoots
  // Exact paths as passed to loadModel; images and sounds ignore this set.
  std::set<std::string> failingLoads;
  // Shared by models, duplicates, images and sounds, so no two loads get the same handle. A failed
  // load uses none up.
  int nextHandle = 100;

  void log(const std::string& call) { calls.push_back(call); }

  int setWindowMode(int w) override {
    log("setWindowMode " + std::to_string(w));
    return 0;
  }
  int setWindowTitle(const char* t) override {
    log(std::string("setWindowTitle ") + t);
    return 0;
  }
  int setLogEnabled(int e) override {
    log("setLogEnabled " + std::to_string(e));
    return 0;
  }
  int setWindowIconId(int id) override {
    log("setWindowIconId " + std::to_string(id));
    return 0;
  }
  int kitInit() override {
    log("kitInit");
    return initResult;
  }
  int setDrawTarget(int t) override {
    log("setDrawTarget " + std::to_string(t));
    return drawTargetResult;
  }
  int setArchiveExtension(const char* e) override {
    log(std::string("setArchiveExtension ") + e);
    return 0;
  }
  int setTransparentColor(int r, int g, int b) override {
    log("setTransparentColor " + std::to_string(r) + "," + std::to_string(g) + "," +
        std::to_string(b));
    return 0;
  }
  int processMessages() override {
    log("processMessages");
    return quitAfterFrame >= 0 && frame >= quitAfterFrame ? 1 : 0;
  }
  int kitEnd() override {
    log("kitEnd");
    return 0;
  }
  int clearScreen() override {
    log("clearScreen");
    if (frame + 1 == clearFailsAtFrame) return -1;
    ++frame;
    keysDown = keysByFrame[frame];
    return 0;
  }
  int flipScreen() override {
    log("flipScreen");
    return 0;
  }
  int getKeyStateAll(uint8_t keys[256]) override {
    log("getKeyStateAll");
    return FakeKit::getKeyStateAll(keys);
  }
  void waitFrameEnd(int frameStartMs, int minMs) override {
    // The log gets the wait the shell asked for; only FakeKit sees the overshoot.
    log("waitFrameEnd " + std::to_string(minMs));
    FakeKit::waitFrameEnd(frameStartMs, minMs + extraWaitMs);
  }
  int setFontSize(int size) override {
    log("setFontSize " + std::to_string(size));
    return FakeKit::setFontSize(size);
  }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edge) override {
    log("drawText " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    return FakeKit::drawText(x, y, text, color, edge);
  }
  int loadModel(const char* path) override {
    log(std::string("loadModel ") + path);
    return failingLoads.count(path) ? -1 : nextHandle++;
  }
  // Not logged, unlike the loads. A negative source gives -1 back, so one failed load carries on
  // into its duplicates.
  int duplicateModel(int model) override { return model < 0 ? -1 : nextHandle++; }
  int loadImage(const char* path, int) override {
    log(std::string("loadImage ") + path);
    return nextHandle++;
  }
  int loadSound(const char* path, int buffers, int unionHandle) override {
    log(std::string("loadSound ") + path + " " + std::to_string(buffers) + " " +
        std::to_string(unionHandle));
    return nextHandle++;
  }
  int playSound(int sound, int type, int fromStart) override {
    log("playSound " + std::to_string(sound) + " " + std::to_string(type) + " " +
        std::to_string(fromStart));
    return FakeKit::playSound(sound, type, fromStart);
  }
};

// A store in memory that writes its loads and saves into the kit's log.
class MemoryStore final : public GameStore {
 public:
  // Keeps a reference, so the kit must outlive the store.
  explicit MemoryStore(CallLogKit& kit) : kit_(kit) {}
  bool present = true;
  bool readable = true;
  bool writable = true;
  GameState file{};
  int saves = 0;
  LoadResult load(GameState& state) override {
    kit_.log("load");
    // A missing file wins over an unreadable one, and both leave state as it was.
    if (!present) return LoadResult::NoFile;
    if (!readable) return LoadResult::Unreadable;
    state = file;
    return LoadResult::Loaded;
  }
  bool save(const GameState& state) override {
    // Logged before the check, so a failed attempt shows in the log too, while file and saves keep
    // their old values.
    kit_.log("save");
    if (!writable) return false;
    file = state;
    ++saves;
    return true;
  }

 private:
  CallLogKit& kit_;
};

}  // namespace kovalmi::testing
