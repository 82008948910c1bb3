/*
 * Turns a policy's text into a Policy and then, frame by frame, into held keys. parsePolicy checks
 * the text and fills in defaults; PolicyDriver then picks one of 16 prebuilt key mixes a frame
 * from the launcher's position. prepareFrame builds a bit mask and setMask copies the matching mix
 * into live_, which keys() exposes, so the reader's pointer stays the same while its contents
 * change. Script policies skip the masks and hand out their parsed script. Frames must be prepared
 * in rising order, because sweeping, drawn aims and recorded spans carry over from one frame to
 * the next.
 */
#include "policy.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/key_codes.h"
#include "core/rules.h"

namespace kovalmi::report {
namespace {

// Entry k is the key of mask bit 1 << k, so this order must match the Key enum: Z 1, X 2, Left 4,
// Right 8.
constexpr int kCodes[4] = {kKeyZ, kKeyX, kKeyLeft, kKeyRight};
constexpr float kAimMin = kAimMinX, kAimMax = kAimMaxX, kAimStep = kAimStepX;
// The launcher's places on its grid, kAimMin..kAimMax.
constexpr int kAimPlaces = static_cast<int>((kAimMaxX - kAimMinX) / kAimStepX) + 1;
// (465 - 180) / 5 + 1 = 58; a changed range or step stops the build here, since the aim draw and
// its comment rely on this count.
static_assert(kAimPlaces == 58);

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and the
// end check rejects "20x". An out-of-range number is refused, but value has then already been
// overwritten.
bool parseInt(const std::string& text, int min, int max, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

bool parseAim(const std::string& text, float& value) {
  int aim = 0;
  if (!parseInt(text, static_cast<int>(kAimMin), static_cast<int>(kAimMax), aim)) return false;
  value = static_cast<float>(aim);
  return true;
}

// Stops splitting one part before maxParts, so the last part keeps any further colons. With 4,
// "single:1:2:3:4" gives "single", "1", "2", "3:4", enough for the caller to see too many parts.
// The result has at least one part, even for empty text.
std::vector<std::string> splitColons(const std::string& text, std::size_t maxParts) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos) break;
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool parsePolicy(const std::string& text, Policy& out, std::string& error) {
  out = Policy{};
  out.name = text;
  // The rfind at position 0 is a prefix test. A keys: policy is split only once, so that a file
  // path may itself contain colons.
  const std::vector<std::string> p = splitColons(text, text.rfind("keys:", 0) == 0 ? 2 : 4);
  const std::string& kind = p[0];
  auto bad = [&](const std::string& why) {
    error = "policy \"" + text + "\": " + why;
    return false;
  };
  if (kind == "fixed") {
    out.kind = Policy::Kind::Fixed;
    if (p.size() > 2) return bad("expected fixed or fixed:X");
    if (p.size() == 2 && !parseAim(p[1], out.aimX)) return bad("the aim X must be 180..465");
  } else if (kind == "sweep") {
    out.kind = Policy::Kind::Sweep;
    if (p.size() != 1) return bad("sweep takes no value");
  } else if (kind == "random") {
    out.kind = Policy::Kind::Random;
    out.every = 100;
    if (p.size() > 2) return bad("expected random or random:N");
    if (p.size() == 2 && !parseInt(p[1], 1, 1 << 30, out.every))
      return bad("N (frames between aims) must be a whole number from 1");
  } else if (kind == "single") {
    out.kind = Policy::Kind::Single;
    out.every = 20;
    if (p.size() > 3) return bad("expected single, single:K or single:K:X");
    if (p.size() >= 2 && !parseInt(p[1], 2, 1 << 30, out.every))
      return bad(
          "K (frames between presses) must be a whole number from 2 (the key must be "
          "let go between presses)");
    if (p.size() == 3 && !parseAim(p[2], out.aimX)) return bad("the aim X must be 180..465");
  } else if (kind == "keys") {
    out.kind = Policy::Kind::Script;
    if (p.size() != 2 || p[1].empty()) return bad("expected keys:FILE");
    out.scriptPath = p[1];
    // Loaded once here and held by a shared pointer to const, so copies of the Policy share one
    // parsed script.
    auto script = std::make_shared<platform::KeyScript>();
    std::string why;
    if (!platform::KeyScript::load(p[1], *script, why)) return bad(why);
    out.script = std::move(script);
  } else {
    return bad("unknown; use fixed[:X], sweep, random[:N], single[:K[:X]] or keys:FILE");
  }
  return true;
}

std::string describePolicy(const Policy& p) {
  const std::string aim = std::to_string(static_cast<int>(p.aimX));
  switch (p.kind) {
    case Policy::Kind::Fixed:
      return "auto-fire, aim held at " + aim;
    case Policy::Kind::Sweep:
      return "auto-fire, aim swept 180..465";
    case Policy::Kind::Random:
      return "auto-fire, random aim every " + std::to_string(p.every) + " frames";
    case Policy::Kind::Single:
      return "one coin every " + std::to_string(p.every) + " frames, aim " + aim;
    case Policy::Kind::Script:
      return "key script " + p.scriptPath;
  }
  return p.name;
}

// Keeps a reference to the policy, which must outlive the driver. Each mix becomes a script with
// one line per key, held from frame 1 to the largest 32-bit frame number; mask 5 yields the lines
// for Z and Left.
PolicyDriver::PolicyDriver(const Policy& policy, uint32_t runSeed, bool recordKeys)
    : policy_(policy), aimRandom_(runSeed ^ 0x5eed0a1du), record_(recordKeys) {
  for (unsigned mask = 0; mask < 16; ++mask) {
    std::string text;
    for (int k = 0; k < 4; ++k)
      if (mask & (1u << k)) text += "1 2147483647 " + std::to_string(kCodes[k]) + "\n";
    std::string error;
    platform::KeyScript::parse(text, "policy", combos_[mask], error);
  }
  target_ = policy.aimX;
}

const platform::KeyScript* PolicyDriver::keys() const {
  return policy_.kind == Policy::Kind::Script ? policy_.script.get() : &live_;
}

// Half a step is the tolerance, which stops the launcher from swinging around a target off its
// grid. For target 323 from 320 the gap of 3 presses Right; at 325 the gap is 2 and no arrow is
// held.
unsigned PolicyDriver::aimToward(float target, float launcherX) const {
  if (target - launcherX >= kAimStep / 2) return kRight;
  if (launcherX - target >= kAimStep / 2) return kLeft;
  return 0;
}

void PolicyDriver::prepareFrame(int64_t frame, float launcherX) {
  // Frame 1 (the loading text) runs no game step and keeps its keys for
  // frame 2, so its keys are chosen for frame 2.
  const int64_t f = frame < 2 ? 2 : frame;
  unsigned mask = 0;
  switch (policy_.kind) {
    case Policy::Kind::Script:
      return;
    case Policy::Kind::Fixed:
      mask = kZ | aimToward(policy_.aimX, launcherX);
      break;
    case Policy::Kind::Sweep:
      // The turn is decided from the launcher's real position, so the arrow flips in the frame
      // after an end is reached.
      if (sweepingRight_ && launcherX >= kAimMax) sweepingRight_ = false;
      if (!sweepingRight_ && launcherX <= kAimMin) sweepingRight_ = true;
      mask = kZ | (sweepingRight_ ? kRight : kLeft);
      break;
    case Policy::Kind::Random:
      // Aims on the launcher's 5-unit grid from 180 to 465: 58 places.
      if ((f - 2) % policy_.every == 0)
        target_ = kAimMin + kAimStep * static_cast<float>(
                                           (uint64_t{aimRandom_()} * unsigned{kAimPlaces}) >> 32);
      mask = kZ | aimToward(target_, launcherX);
      break;
    case Policy::Kind::Single:
      // Frames 1 and 2 share their keys, and X down in both would be no press
      // in frame 2; the first press is in frame 3.
      if (f >= 3 && (f - 3) % policy_.every == 0) mask |= kX;
      mask |= aimToward(policy_.aimX, launcherX);
      break;
  }
  setMask(frame, mask);
}

void PolicyDriver::setMask(int64_t frame, unsigned mask) {
  if (record_) {
    for (int k = 0; k < 4; ++k) {
      const bool was = mask_ & (1u << k), now = mask & (1u << k);
      // Spans include both ends: a key first down in frame 10 and up in frame 13 is stored as
      // 10..12.
      if (now && !was) downSince_[k] = frame;
      if (was && !now) spans_.push_back({downSince_[k], frame - 1, kCodes[k]});
    }
  }
  // Frame 1 fills live_ even when the mask equals the initial 0, as for a single policy already on
  // its aim. Later the copy is made only when the keys change.
  if (mask != mask_ || frame <= 1) {
    mask_ = mask;
    live_ = combos_[mask];
  }
}

std::string PolicyDriver::keyScriptText(int64_t lastFrame) const {
  std::string text = "# keys of the report's policy \"" + policy_.name + "\"\n";
  if (policy_.kind == Policy::Kind::Script) {
    for (const auto& s : policy_.script->spans())
      text += std::to_string(s.first) + " " + std::to_string(s.last) + " " +
              std::to_string(s.code) + "\n";
    return text;
  }
  // Keys still down have no finished span yet, so they are closed at lastFrame in a copy, leaving
  // the recording untouched. Spans are then cut to lastFrame or dropped if they start after it.
  std::vector<Span> all = spans_;
  for (int k = 0; k < 4; ++k)
    if (mask_ & (1u << k)) all.push_back({downSince_[k], lastFrame, kCodes[k]});
  for (Span s : all) {
    if (s.first > lastFrame) continue;
    if (s.last > lastFrame) s.last = lastFrame;
    text += std::to_string(s.first) + " " + std::to_string(s.last) + " " + std::to_string(s.code) +
            "\n";
  }
  return text;
}

}  // namespace kovalmi::report
