/*
 * Turns the raw bytes of trace records into named, typed 4-byte elements, and compares records and
 * whole files through them. One constant table gives the place, length and type of each field, and
 * the lookups, the naming and the comparison all walk it. Comparing two files reads them in step,
 * one record from each, and stops at the first record that differs. The words are compared as
 * stored bits and turned into text only for the report.
 */
#include "support/trace_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kovalmi::testing {
namespace {

// Adds the coin table's place in the state to an array's place in the table, since offsetof alone
// gives only the second.
constexpr std::size_t coinArray(std::size_t member) { return offsetof(GameState, coins) + member; }
// Transient fields are numbered in 4-byte words from the end of the saved state, so slot(2) lies 8
// bytes after it.
constexpr std::size_t slot(int i) { return kGameStateBytes + 4 * static_cast<std::size_t>(i); }

constexpr TraceType I = TraceType::Int;
constexpr TraceType F = TraceType::Float;

// Rows must stay in record order: the offset lookup tests only where each row ends, and the
// comparison reports the first row that differs. A new state field needs its own row here. The
// compile-time check below covers offsets and counts but not names or types, so those need care
// when a row is added.
constexpr std::array kFields = {
    TraceField{"pusherDirection", offsetof(GameState, pusherDirection), 1, I},
    TraceField{"bonusView", offsetof(GameState, bonusView), 1, I},
    TraceField{"pusherOffset", offsetof(GameState, pusherOffset), 1, F},
    TraceField{"pusherVelocity", offsetof(GameState, pusherVelocity), 1, F},
    TraceField{"coin.state", coinArray(offsetof(CoinTable, state)), kMaxCoins, I},
    TraceField{"coin.tier", coinArray(offsetof(CoinTable, tier)), kMaxCoins, I},
    TraceField{"coin.kind", coinArray(offsetof(CoinTable, kind)), kMaxCoins, I},
    TraceField{"coin.x", coinArray(offsetof(CoinTable, x)), kMaxCoins, F},
    TraceField{"coin.y", coinArray(offsetof(CoinTable, y)), kMaxCoins, F},
    TraceField{"coin.z", coinArray(offsetof(CoinTable, z)), kMaxCoins, F},
    TraceField{"coin.heading", coinArray(offsetof(CoinTable, heading)), kMaxCoins, F},
    TraceField{"lostCount", offsetof(GameState, lostCount), 1, I},
    TraceField{"returnedCount", offsetof(GameState, returnedCount), 1, I},
    TraceField{"launchedCount", offsetof(GameState, launchedCount), 1, I},
    TraceField{"payoutPending", offsetof(GameState, payoutPending), 1, I},
    TraceField{"dispensedCount", offsetof(GameState, dispensedCount), 1, I},
    TraceField{"spinStock", offsetof(GameState, spinStock), 1, I},
    TraceField{"winDisplay", offsetof(GameState, winDisplay), 1, I},
    TraceField{"specialQueue", offsetof(GameState, specialQueue), kSpecialQueueLength, I},
    TraceField{"bonusCount", offsetof(GameState, bonusCount), 1, I},
    TraceField{"bonusPhase", offsetof(GameState, bonusPhase), 1, I},
    TraceField{"bonusVariant", offsetof(GameState, bonusVariant), 1, I},
    TraceField{"bonusGrade", offsetof(GameState, bonusGrade), 1, I},
    TraceField{"bonusCoinsLeft", offsetof(GameState, bonusCoinsLeft), 1, I},
    TraceField{"bonusStartMs", offsetof(GameState, bonusStartMs), 1, I},
    TraceField{"bonusTimeLeft", offsetof(GameState, bonusTimeLeft), 1, I},
    TraceField{"handCoins", offsetof(GameState, handCoins), 1, I},
    TraceField{"starCount", offsetof(GameState, starCount), 1, I},
    TraceField{"bonusReservedA", offsetof(GameState, bonusReservedA), 1, F},
    TraceField{"bonusReservedB", offsetof(GameState, bonusReservedB), 1, F},
    // The transient fields, by their slot after the state.
    TraceField{"frame", slot(0), 1, I},
    TraceField{"frameStart", slot(1), 1, I},
    TraceField{"launcherX", slot(2), 1, F},
    TraceField{"launchCooldown", slot(3), 1, I},
    TraceField{"pocketOffset", slot(4), 1, F},
    TraceField{"pocketVelocity", slot(5), 1, F},
    TraceField{"pocketDirection", slot(6), 1, I},
    TraceField{"cameraY", slot(7), 1, F},
    TraceField{"cameraZ", slot(8), 1, F},
    TraceField{"cameraShake", slot(9), 1, F},
    TraceField{"barOffset", slot(10), 1, F},
    TraceField{"barVelocity", slot(11), 1, F},
    TraceField{"barDirection", slot(12), 1, I},
    TraceField{"dispenserState", slot(13), 1, I},
    TraceField{"dropCounter", slot(14), 1, I},
    TraceField{"slotState", slot(15), 1, I},
    TraceField{"slotTimer", slot(16), 1, I},
    TraceField{"lotteryOutcome", slot(17), 1, I},
    TraceField{"reelPosition", slot(18), 3, I},
    TraceField{"idleSince", slot(21), 1, I},
    TraceField{"unused", slot(22), 10, I},
};

// The table covers the record without gaps or overlaps.
constexpr bool fieldsTileTheRecord() {
  // Holds the byte where the next row must begin. The four leading scalars take it to 16, so
  // coin.state has to start there.
  std::size_t at = 0;
  for (const TraceField& f : kFields) {
    if (f.offset != at) return false;
    at += 4 * static_cast<std::size_t>(f.count);
  }
  return at == kTraceRecordBytes;
}
// A row missing, doubled or out of place stops the build here, before a test can report a wrong
// field name.
static_assert(fieldsTileTheRecord());

}  // namespace

// The span views the constant table, so it stays valid for the whole run and callers need not copy
// it.
std::span<const TraceField> traceFields() { return kFields; }

const TraceField& traceFieldAt(std::size_t byteOffset) {
  // The first row that ends beyond the offset is the right one, because the rows leave no gaps.
  // Any byte of a word will do: the offset of slot 2 plus 3 still gives launcherX.
  for (const TraceField& f : kFields) {
    if (byteOffset < f.offset + 4 * static_cast<std::size_t>(f.count)) return f;
  }
  throw std::out_of_range("byte offset past the end of a trace record");
}

std::string traceElementName(const TraceField& field, int index) {
  std::string name(field.name);
  // The count decides on the brackets, not the index, so the first element of an array is still
  // written as "coin.x[0]".
  if (field.count > 1) name += "[" + std::to_string(index) + "]";
  return name;
}

uint32_t traceWord(const TraceRecord& r, const TraceField& field, int index) {
  uint32_t word;
  // Copying the bytes gives the stored bits of an int or a float alike, without reading the record
  // through a pointer of the wrong type. The index must be from 0 to count - 1, as it is not
  // checked here.
  std::memcpy(&word,
              reinterpret_cast<const unsigned char*>(&r) + field.offset +
                  4 * static_cast<std::size_t>(index),
              4);
  return word;
}

std::string traceValueText(const TraceField& field, uint32_t word) {
  // The signed cast brings back negative values: the word 0xfffffffe prints as "-2".
  if (field.type == TraceType::Int) return std::to_string(static_cast<int32_t>(word));
  const float v = std::bit_cast<float>(word);
  char text[48];
  // NaNs are printed with their bits, because two that differ only in those bits would otherwise
  // give the same text on both sides of a report.
  if (std::isnan(v)) {
    std::snprintf(text, sizeof text, "nan(0x%08x)", static_cast<unsigned>(word));
    return text;
  }
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;  // shortest text that reads back
  // to_chars writes no terminating NUL, so the string is cut at the end pointer it returned.
  return std::string(text, end);
}

std::optional<TraceDifference> firstDifference(const TraceRecord& expected,
                                               const TraceRecord& actual) {
  // Equal records are the usual case in a long comparison, and one memcmp settles them without
  // walking the table.
  if (std::memcmp(&expected, &actual, kTraceRecordBytes) == 0) return std::nullopt;
  for (const TraceField& f : kFields) {
    for (int i = 0; i < f.count; ++i) {
      const uint32_t a = traceWord(expected, f, i);
      const uint32_t b = traceWord(actual, f, i);
      if (a != b)
        return TraceDifference{traceElementName(f, i), traceValueText(f, a), traceValueText(f, b)};
    }
  }
  return std::nullopt;  // not reached: the fields tile the record
}

std::string traceMismatch(const std::filesystem::path& first, const std::filesystem::path& second) {
  TraceStream a(first), b(second);
  // When neither file opens, the message names the first.
  if (!a.isOpen() || !b.isOpen()) return "cannot read " + (a.isOpen() ? second : first).string();
  const std::string nameA = first.filename().string(), nameB = second.filename().string();
  // The two buffers are on the heap because each holds a whole record of about 28 KB, and they are
  // filled again on every turn.
  auto ra = std::make_unique<TraceRecord>(), rb = std::make_unique<TraceRecord>();
  for (std::size_t n = 0;; ++n) {
    // Both reads run before either result is tested. Joining them with && could skip the second
    // read, and the streams would no longer be at the same record.
    const bool moreA = a.next(*ra), moreB = b.next(*rb);
    if (!moreA || !moreB) {
      // Here n is the number of whole records both files had. With 5 records against 3, the longer
      // one "goes on after the 3 records" of the other.
      if (moreA || moreB) {
        return (moreA ? nameA : nameB) + " goes on after the " + std::to_string(n) +
               " records of " + (moreA ? nameB : nameA);
      }
      if (a.trailingBytes() != b.trailingBytes())
        return "the traces end in partial records of different sizes";
      return {};
    }
    // The frame number comes from the first file's record, while the record number counts from 1.
    if (const auto d = firstDifference(*ra, *rb)) {
      return "frame " + std::to_string(ra->frame()) + " (record " + std::to_string(n + 1) +
             "): " + d->field + " is " + d->expected + " in " + nameA + ", " + d->actual + " in " +
             nameB;
    }
  }
}

std::vector<TraceRecord> readTrace(const std::filesystem::path& path) {
  std::vector<TraceRecord> out;
  std::error_code ignored;
  // The error_code form returns the largest value instead of throwing, so a missing file simply
  // leads to an empty result.
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  // Only saves reallocations, as the loop below decides what is kept. A file of three records and
  // 3 stray bytes reserves room for 3.
  if (size != static_cast<std::uintmax_t>(-1)) out.reserve(size / kTraceRecordBytes);
  TraceStream in(path);
  TraceRecord r;
  while (in.next(r)) out.push_back(r);
  return out;
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A failed open
// does not throw; isOpen() tells.
TraceStream::TraceStream(const std::filesystem::path& path) : in_(path, std::ios::binary) {}

bool TraceStream::next(TraceRecord& out) {
  // A short read leaves the stream failed, so later calls return here and the count of trailing
  // bytes keeps its value.
  if (!in_) return false;
  // Reads straight into the caller's record, so after a false return its start may already hold
  // bytes of a partial record.
  in_.read(reinterpret_cast<char*>(&out), static_cast<std::streamsize>(kTraceRecordBytes));
  const auto got = static_cast<std::size_t>(in_.gcount());
  if (got == kTraceRecordBytes) return true;
  // Zero when the file ends exactly on a record boundary, otherwise the size of the cut-off part.
  trailing_ = got;
  return false;
}

}  // namespace kovalmi::testing
