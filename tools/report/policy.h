// Play policies: how the report's player presses the keys.
//
//   fixed[:X]        hold Z (auto-fire, a coin every 5 frames), aim held at X
//   sweep            hold Z, aim swept from end to end (180 <-> 465) without pause
//   random[:N]       hold Z, a new aim drawn every N frames (default 100)
//   single[:K[:X]]   press X once every K frames (default 20), aim at X
//   keys:FILE        a key script, exactly as `kovalmi --keys FILE` reads it
//
// The aim moves 5 units a frame while an arrow key is held, so the driver
// holds an arrow until the launcher is within 2.5 of its target. Random aims
// come from the driver's own generator, seeded from the run's seed; the
// game's generator is never touched.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/key_script.h"

namespace kovalmi::report {

struct Policy {
  enum class Kind { Fixed, Sweep, Random, Single, Script };
  Kind kind = Kind::Fixed;
  std::string name;     // as written on the command line
  float aimX = 320.0f;  // Fixed, Single
  int every = 0;        // Random: frames between aims; Single: frames between presses
  std::string scriptPath;
  std::shared_ptr<const platform::KeyScript> script;  // Script
};

// "auto-fire, aim held at 320" and the like.
std::string describePolicy(const Policy& policy);
// Reads a policy; false with `error` set when the text is not one.
bool parsePolicy(const std::string& text, Policy& out, std::string& error);

// The keys of one run. The kit reads keys(); before frame f starts,
// prepareFrame(f, x) with x = launcherX as frame f-1 left it sets them.
// Frames 1 and 2 share the keys set by prepareFrame(1, 320) before the run.
class PolicyDriver {
 public:
  PolicyDriver(const Policy& policy, uint32_t runSeed, bool recordKeys);
  const platform::KeyScript* keys() const;
  void prepareFrame(int64_t frame, float launcherX);
  // The keys pressed so far as a key script (with recordKeys only).
  std::string keyScriptText(int64_t lastFrame) const;

 private:
  enum Key { kZ = 1, kX = 2, kLeft = 4, kRight = 8 };
  unsigned aimToward(float target, float launcherX) const;
  void setMask(int64_t frame, unsigned mask);

  const Policy& policy_;
  platform::KeyScript combos_[16];  // every mix of Z, X, Left and Right, held for all frames
  platform::KeyScript live_;
  unsigned mask_ = 0;
  bool sweepingRight_ = true;
  float target_ = 320.0f;
  std::mt19937 aimRandom_;
  bool record_;
  struct Span {
    int64_t first, last;
    int code;
  };
  std::vector<Span> spans_;
  int64_t downSince_[4] = {0, 0, 0, 0};
};

}  // namespace kovalmi::report
