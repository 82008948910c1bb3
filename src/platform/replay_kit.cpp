/*
 * Wraps a kit in two ways: one class writes the answers it gets as tagged events, the other reads
 * those events back and gives the game the recorded answers. Event order and field order must
 * match on both sides, so a change to a recording method needs the same change in its replay twin.
 * Key states and clock readings are stored as differences, and both classes start from zeros. Once
 * the reader holds an error, expect() reads no more, replay methods return fallbacks, and
 * processMessages() ends the game loop.
 */
#include "platform/replay_kit.h"

#include <cstring>

#include "core/key_codes.h"

namespace kovalmi::platform {

// --- recording -----------------------------------------------------------------------

int RecordingKit::answer(ReplayEvent tag, int value) {
  writer_.event(tag);
  writer_.putSigned(value);
  return value;
}

// Either this or noMachine() has to match each readMachine() in the replay, which accepts only
// those two tags.
void RecordingKit::machineLoaded(const uint8_t bytes[kGameStateBytes]) {
  writer_.event(ReplayEvent::Machine);
  writer_.putBytes(bytes, kGameStateBytes);
}

void RecordingKit::noMachine() { writer_.event(ReplayEvent::NoMachine); }

int RecordingKit::kitInit() { return answer(ReplayEvent::KitInit, inner_.kitInit()); }
int RecordingKit::setDrawTarget(int target) {
  return answer(ReplayEvent::DrawTarget, inner_.setDrawTarget(target));
}

int RecordingKit::processMessages() {
  const int quit = answer(ReplayEvent::Messages, inner_.processMessages());
  // The quit answer is written before the frame closes, matching the replay, which reads it and
  // then prepares the next frame.
  writer_.endFrame(frame_);
  return quit;
}

int RecordingKit::kitEnd() {
  // A repeated call must not write a second end mark, but it still reaches the wrapped kit.
  if (!ended_) {
    ended_ = true;
    writer_.event(ReplayEvent::End);
    writer_.close();
  }
  return inner_.kitEnd();
}

int RecordingKit::clearScreen() {
  // Counted before the event is written, so the clear belongs to the frame it starts; the replay
  // counts at the same point.
  ++frame_;
  return answer(ReplayEvent::Clear, inner_.clearScreen());
}

// The keys that changed since the last reading: a held key costs nothing.
int RecordingKit::getKeyStateAll(uint8_t keys[256]) {
  const int result = inner_.getKeyStateAll(keys);
  // The count goes ahead of the pairs, so it takes a pass of its own before keys_ is updated. If
  // only key 30 goes from 0 to 1, the event holds 1, 30, 1; while it stays down, later events hold
  // just 0.
  int changed = 0;
  for (int k = 0; k < 256; ++k) changed += keys[k] != keys_[k];
  writer_.event(ReplayEvent::Keys);
  writer_.putUnsigned(static_cast<uint64_t>(changed));
  for (int k = 0; k < 256; ++k) {
    if (keys[k] == keys_[k]) continue;
    writer_.putUnsigned(static_cast<uint64_t>(k));
    writer_.putUnsigned(keys[k]);
    keys_[k] = keys[k];
  }
  return result;
}

int RecordingKit::nowMs() {
  const int32_t now = inner_.nowMs();
  writer_.event(ReplayEvent::Clock);
  // Widened to 64 bits so the subtraction cannot overflow. Readings of 1000 and 1016 are stored as
  // 1000 and 16.
  writer_.putSigned(static_cast<int64_t>(now) - lastClock_);
  lastClock_ = now;
  return now;
}

int RecordingKit::randomUpTo(int n) {
  const int value = inner_.randomUpTo(n);
  writer_.event(ReplayEvent::Random);
  // The range is stored with the result so the replay can tell when the game asks for a different
  // one.
  writer_.putSigned(n);
  writer_.putSigned(value);
  return value;
}

int RecordingKit::isSoundPlaying(int sound) {
  const int playing = inner_.isSoundPlaying(sound);
  writer_.event(ReplayEvent::SoundPlaying);
  writer_.putSigned(sound);
  writer_.putSigned(playing);
  return playing;
}

// The kind is 0 for a model, 1 for a duplicate, 2 for an image and 3 for a sound. A handle of -1
// is recorded like any other.
int RecordingKit::load(int kind, int handle) {
  writer_.event(ReplayEvent::Load);
  writer_.putSigned(kind);
  writer_.putSigned(handle);
  return handle;
}

// --- replay --------------------------------------------------------------------------

bool ReplayKit::expect(ReplayEvent tag) {
  if (failed()) return false;
  ReplayEvent found{};
  if (!reader_.next(found)) return false;
  if (found == tag) return true;
  return reader_.fail(std::string("the game asks for ") + replayEventName(tag) +
                      " where the recording has " + replayEventName(found) +
                      " (recorded by a different game?)");
}

// Checks the 64-bit value before narrowing it, and leaves `value` untouched on failure.
bool ReplayKit::readInt(int& value) {
  int64_t v = 0;
  if (!reader_.getSigned(v)) return false;
  if (v < INT32_MIN || v > INT32_MAX)
    return reader_.fail("the recording is damaged (a value out of range)");
  value = static_cast<int>(v);
  return true;
}

// A recorded value can equal the fallback, so callers that must tell them apart check failed() as
// well.
int ReplayKit::answer(ReplayEvent tag, int fallback) {
  int value = fallback;
  if (!expect(tag) || !readInt(value)) return fallback;
  return value;
}

// Takes the tag directly instead of through expect(), since two tags are valid here. With no
// machine it returns true and leaves `bytes` unwritten.
bool ReplayKit::readMachine(uint8_t bytes[kGameStateBytes], bool& present) {
  present = false;
  if (failed()) return false;
  ReplayEvent found{};
  if (!reader_.next(found)) return false;
  if (found == ReplayEvent::NoMachine) return true;
  if (found != ReplayEvent::Machine)
    return reader_.fail(std::string("the game asks for the machine where the recording has ") +
                        replayEventName(found));
  if (!reader_.getBytes(bytes, kGameStateBytes)) return false;
  present = true;
  return true;
}

int ReplayKit::kitInit() {
  const int own = inner_.kitInit();
  const int recorded = answer(ReplayEvent::KitInit, -1);
  // Both sessions must have started: a wrapped kit that fails with -1 overrides a recorded
  // success.
  return own == -1 || failed() ? -1 : recorded;
}

int ReplayKit::setDrawTarget(int target) {
  const int own = inner_.setDrawTarget(target);
  const int recorded = answer(ReplayEvent::DrawTarget, -1);
  return own != 0 || failed() ? -1 : recorded;
}

// The recorded session's answer; the wrapped kit's quit (a closed window,
// ESC, --frames, a signal) ends the replay early; a damaged recording ends it
// before the frame it cannot give.
int ReplayKit::processMessages() {
  // ESC on the real keyboard stops a replay in the window (the recorded
  // keys are the game's; the real ones reach only the wrapped kit).
  const bool windowQuit = inner_.processMessages() != 0;
  uint8_t ownKeys[256] = {};
  inner_.getKeyStateAll(ownKeys);
  const int ownQuit = windowQuit || keyByteIsDown(ownKeys[kKeyEsc]) ? -1 : 0;
  // Read before the local quit is considered, so the event is consumed either way.
  const int recorded = answer(ReplayEvent::Messages, -1);
  if (failed()) return -1;
  // A recorded quit wins over a local one and leaves stoppedEarly_ false, so closing the window on
  // the last recorded frame still counts as a full replay.
  if (recorded != 0) return recorded;
  if (ownQuit != 0) {
    stoppedEarly_ = true;
    return ownQuit;
  }
  return reader_.prepareNextFrame() ? 0 : -1;
}

bool ReplayKit::finish() {
  if (!ended_) {
    ended_ = true;
    // The end mark is looked for only after a full run; after an early stop the next event would
    // be an ordinary one.
    if (!failed() && !stoppedEarly_ && expect(ReplayEvent::End)) reader_.expectEndOfFile();
  }
  return !failed() && !stoppedEarly_;
}

int ReplayKit::kitEnd() {
  finish();
  return inner_.kitEnd();
}

int ReplayKit::clearScreen() {
  inner_.clearScreen();
  // Taken from the wrapped kit's clock because waitFrameEnd() hands it back to that kit; the
  // game's own frame start is in recorded time.
  innerFrameStart_ = inner_.nowMs();
  reader_.setFrame(++frame_);
  return answer(ReplayEvent::Clear, -1);
}

int ReplayKit::getKeyStateAll(uint8_t keys[256]) {
  uint64_t changed = 0;
  if (expect(ReplayEvent::Keys) && reader_.getUnsigned(changed)) {
    // The recorder writes a key at most once per reading, so a count above 256 cannot be genuine.
    if (changed > 256) {
      reader_.fail("the recording is damaged (too many keys)");
    } else {
      for (uint64_t i = 0; i < changed; ++i) {
        uint64_t code = 0, down = 0;
        if (!reader_.getUnsigned(code) || !reader_.getUnsigned(down)) break;
        if (code > 255 || down > 255) {
          reader_.fail("the recording is damaged (a key out of range)");
          break;
        }
        keys_[code] = static_cast<uint8_t>(down);
      }
    }
  }
  // Runs after a failure too, giving the game the last known keys. The size comes from keys_
  // because `keys` is only a pointer here.
  std::memcpy(keys, keys_, sizeof keys_);
  return 0;
}

int ReplayKit::nowMs() {
  int64_t delta = 0;
  if (!expect(ReplayEvent::Clock) || !reader_.getSigned(delta)) return lastClock_;
  // Bounding the difference first keeps the 64-bit sum from overflowing; -1 then fails the range
  // check below. From 1000, a difference of 16 gives 1016, while -1001 is rejected.
  const int64_t now = delta < -int64_t{kClockMask} || delta > int64_t{kClockMask}
                          ? -1
                          : static_cast<int64_t>(lastClock_) + delta;
  if (now < 0 || now > kClockMask) {
    reader_.fail("the recording is damaged (a clock reading out of range)");
    return lastClock_;
  }
  lastClock_ = static_cast<int32_t>(now);
  return lastClock_;
}

// The game's time comes from the recording; the wrapped kit paces the
// frames by its own clock (real time in a window, none headless).
void ReplayKit::waitFrameEnd(int, int minMs) { inner_.waitFrameEnd(innerFrameStart_, minMs); }

int ReplayKit::randomUpTo(int n) {
  int recordedN = 0, value = 0;
  if (!expect(ReplayEvent::Random) || !readInt(recordedN) || !readInt(value)) return 0;
  // A different range means the game has left the recorded course. The range includes n: for n =
  // 5, results 0 to 5 pass and 6 fails.
  if (recordedN != n) {
    reader_.fail("the game asks for a random number 0.." + std::to_string(n) +
                 " where the recording has one 0.." + std::to_string(recordedN));
    return 0;
  }
  if (value < 0 || value > n) {
    reader_.fail("the recording is damaged (a random number out of range)");
    return 0;
  }
  return value;
}

int ReplayKit::isSoundPlaying(int sound) {
  int recordedSound = 0, playing = 0;
  if (!expect(ReplayEvent::SoundPlaying) || !readInt(recordedSound) || !readInt(playing)) return 0;
  // Compared without map(), since the game holds recorded handles. The wrapped kit is not asked,
  // as its playback may be at another point.
  if (recordedSound != sound) {
    reader_.fail("the game asks for the state of sound " + std::to_string(sound) +
                 " where the recording has sound " + std::to_string(recordedSound));
    return 0;
  }
  return playing;
}

// The wrapped kit has already loaded the asset when this runs. If the recording has handle 7 and
// the wrapped kit gave 4, the game receives 7 and map(7) later yields 4. A recorded -1 is returned
// without an entry.
int ReplayKit::load(int kind, int innerHandle) {
  int recordedKind = 0, handle = -1;
  if (!expect(ReplayEvent::Load) || !readInt(recordedKind) || !readInt(handle)) return -1;
  if (recordedKind != kind) {
    reader_.fail("the game loads a different kind of asset than the recording has");
    return -1;
  }
  if (handle != -1) handles_[handle] = innerHandle;
  return handle;
}

int ReplayKit::map(int handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? -1 : found->second;
}

}  // namespace kovalmi::platform
