// A kit that passes every call on to the kit it wraps: the base of kits that
// watch or answer a few calls themselves (the session recorder and replayer).
#pragma once

#include "core/kit.h"

namespace kovalmi::platform {

// Keeps no state besides the reference: each override hands its arguments to inner_ unchanged and
// gives back its answer, error codes included. A derived kit overrides just the calls it watches
// or answers and still reaches the wrapped kit through inner_. Calls the wrapped kit makes on
// itself do not come back through this object.
class ForwardingKit : public Kit {
 public:
  // Stores a reference and owns nothing, so the wrapped kit must outlive this one.
  explicit ForwardingKit(Kit& inner) : inner_(inner) {}

  int setWindowMode(int windowed) override { return inner_.setWindowMode(windowed); }
  int setWindowTitle(const char* title) override { return inner_.setWindowTitle(title); }
  int setLogEnabled(int enabled) override { return inner_.setLogEnabled(enabled); }
  int setWindowIconId(int id) override { return inner_.setWindowIconId(id); }
  int kitInit() override { return inner_.kitInit(); }
  int setDrawTarget(int target) override { return inner_.setDrawTarget(target); }
  int setArchiveExtension(const char* e) override { return inner_.setArchiveExtension(e); }
  int setTransparentColor(int r, int g, int b) override {
    return inner_.setTransparentColor(r, g, b);
  }
  int processMessages() override { return inner_.processMessages(); }
  int kitEnd() override { return inner_.kitEnd(); }
  int clearScreen() override { return inner_.clearScreen(); }
  int flipScreen() override { return inner_.flipScreen(); }
  // The array parameter is really a pointer, so the wrapped kit fills the caller's own buffer; an
  // override can look at the keys once this call has returned.
  int getKeyStateAll(uint8_t keys[256]) override { return inner_.getKeyStateAll(keys); }
  int nowMs() override { return inner_.nowMs(); }
  // frameStartMs has to be a time from the same clock as nowMs; a derived kit that answers nowMs
  // itself must keep the two in step.
  void waitFrameEnd(int frameStartMs, int minMs) override {
    inner_.waitFrameEnd(frameStartMs, minMs);
  }
  int randomUpTo(int n) override { return inner_.randomUpTo(n); }
  int setFontSize(int size) override { return inner_.setFontSize(size); }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edge) override {
    return inner_.drawText(x, y, text, color, edge);
  }
  uint32_t makeColor(int r, int g, int b) override { return inner_.makeColor(r, g, b); }
  Language textLanguage() override { return inner_.textLanguage(); }
  // The handle returned is the wrapped kit's own number, and the later calls pass it back
  // untranslated.
  int loadModel(const char* path) override { return inner_.loadModel(path); }
  int duplicateModel(int model) override { return inner_.duplicateModel(model); }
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
  int loadImage(const char* path, int flags) override { return inner_.loadImage(path, flags); }
  int loadSound(const char* path, int buffers, int unionHandle) override {
    return inner_.loadSound(path, buffers, unionHandle);
  }
  int playSound(int sound, int type, int fromStart) override {
    return inner_.playSound(sound, type, fromStart);
  }
  int stopSound(int sound) override { return inner_.stopSound(sound); }
  int isSoundPlaying(int sound) override { return inner_.isSoundPlaying(sound); }

 protected:
  // Protected so that derived kits can call the wrapped kit directly; being a reference, it stays
  // bound to the same kit for life.
  Kit& inner_;
};

}  // namespace kovalmi::platform
