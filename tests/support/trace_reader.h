// Reads the game's trace files (`kovalmi --trace FILE`): one record of
// 28,256 bytes per game frame, the saved GameState in its file layout
// followed by 32 little-endian 4-byte transient fields. Knows every field of
// a record by name, so tests can say which one differs ("coin.x[17]").
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "core/rules.h"

namespace kovalmi::testing {

static_assert(std::endian::native == std::endian::little,
              "trace records are the little-endian image of the records they hold");

constexpr std::size_t kTraceFieldSlots = 32;
constexpr std::size_t kTraceRecordBytes = kGameStateBytes + kTraceFieldSlots * 4;

// One trace record: the state as saved, then the transient fields by slot.
struct TraceRecord {
  GameState s;
  int32_t fields[kTraceFieldSlots];

  int frame() const { return fields[0]; }
  int frameStart() const { return fields[1]; }
  float launcherX() const { return std::bit_cast<float>(fields[2]); }
  int launchCooldown() const { return fields[3]; }
  float pocketOffset() const { return std::bit_cast<float>(fields[4]); }
  float pocketVelocity() const { return std::bit_cast<float>(fields[5]); }
  int pocketDirection() const { return fields[6]; }
  float cameraY() const { return std::bit_cast<float>(fields[7]); }
  float cameraZ() const { return std::bit_cast<float>(fields[8]); }
  float cameraShake() const { return std::bit_cast<float>(fields[9]); }
  float barOffset() const { return std::bit_cast<float>(fields[10]); }
  float barVelocity() const { return std::bit_cast<float>(fields[11]); }
  int barDirection() const { return fields[12]; }
  DispenserPhase dispenserState() const { return static_cast<DispenserPhase>(fields[13]); }
  int dropCounter() const { return fields[14]; }
  SlotPhase slotState() const { return static_cast<SlotPhase>(fields[15]); }
  int slotTimer() const { return fields[16]; }
  int lotteryOutcome() const { return fields[17]; }
  int reel(int i) const { return fields[18 + i]; }  // reelPosition left, centre, right
  int idleSince() const { return fields[21]; }
};
static_assert(sizeof(TraceRecord) == kTraceRecordBytes);
static_assert(offsetof(TraceRecord, fields) == kGameStateBytes);

enum class TraceType { Int, Float };

// A named field of a record: a scalar (count 1) or an array of 4-byte words.
struct TraceField {
  std::string_view name;  // "handCoins", "coin.x", "reelPosition"
  std::size_t offset;     // byte offset of element 0 in the record
  int count;
  TraceType type;
};

// Every byte of a record belongs to exactly one of these, in record order:
// the GameState fields (the coin table as "coin.state" .. "coin.heading"),
// then the 22 named transient fields and "unused" (slots 22..31, always 0).
std::span<const TraceField> traceFields();
// The field a byte offset of a record falls in.
const TraceField& traceFieldAt(std::size_t byteOffset);

// "handCoins" for a scalar, "coin.x[17]" for an element of an array.
std::string traceElementName(const TraceField& field, int index);
// The element's 32-bit word as stored.
uint32_t traceWord(const TraceRecord& r, const TraceField& field, int index);
// The word as its field's type reads it: "17", "-3", "312.5" (floats print so
// that they read back to the same float; NaNs with their bits).
std::string traceValueText(const TraceField& field, uint32_t word);

struct TraceDifference {
  std::string field;     // "coin.x[17]"
  std::string expected;  // value in the first record
  std::string actual;    // value in the second record
};
// The first element, in record order, whose stored words differ (so -0.0
// differs from 0.0 and a NaN from itself only if its bits do).
std::optional<TraceDifference> firstDifference(const TraceRecord& expected,
                                               const TraceRecord& actual);

// Empty when two trace files hold the same bytes; otherwise where they first
// part: "frame 537: coin.x[17] is 312.25 in first.bin, 312.5 in second.bin",
// or which one is longer.
std::string traceMismatch(const std::filesystem::path& first, const std::filesystem::path& second);

// Reads the whole records of a trace file (a partial record at the end is
// left out); empty when the file cannot be read.
std::vector<TraceRecord> readTrace(const std::filesystem::path& path);

// Reads a trace file one record at a time, for traces too long to hold.
class TraceStream {
 public:
  explicit TraceStream(const std::filesystem::path& path);
  bool isOpen() const { return in_.is_open(); }
  // The next whole record and its raw bytes; false at the end of the file.
  bool next(TraceRecord& out);
  // Bytes after the last whole record (a damaged or cut-off trace).
  std::size_t trailingBytes() const { return trailing_; }

 private:
  std::ifstream in_;
  std::size_t trailing_ = 0;
};

}  // namespace kovalmi::testing
