// The expected digest of a golden replay's trace, small enough to commit, and
// the check of a new trace against it that names the first differing frame
// and field.
//
// A digest holds the SHA-256 of the whole trace, its record count, and per
// record the "items" that changed since the record before (the first record
// against an all-zero one). Every scalar field (and every element of the
// short arrays specialQueue, reelPosition, unused) is an item whose value is
// its 32-bit word. Each of the seven coin arrays is one item whose value is
// four weighted sums of its 1000 words w[i]:
//   S_j = sum over i of w[i] * (i + 1)^j,  j = 0..3,
// S_0 exactly and S_1..S_3 modulo the prime p = 2^31 - 1. The sums are the
// checks of an error-correcting code: when one or two slots of an array
// differ in the first differing frame, the differences of the sums give back
// the slots (and, unless two candidates fit, their expected words), so a
// failure reads "coin.x[17]: expected 312.25, got 312.5" without storing the
// records.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/trace_reader.h"

namespace kovalmi::testing {

using DigestValue = std::array<uint64_t, 4>;  // a word in [0]; or the four sums S_0..S_3

struct GoldenDigest {
  std::string sha256;
  std::size_t records = 0;
  // Per record, the (item, value) pairs that changed, in item order.
  std::vector<std::vector<std::pair<int, DigestValue>>> changes;
};

// Digest of a trace file; records and sums as the check recomputes them.
GoldenDigest digestTrace(const std::filesystem::path& trace);

// The digest's text form, and back. parseDigest throws std::runtime_error
// naming the line of a malformed file.
std::string formatDigest(const GoldenDigest& d);
GoldenDigest parseDigest(const std::string& text);

// Empty when the trace matches the digest; otherwise what differs, led by the
// first differing frame and field:
//   first differing frame 537 (record 536 of 799)
//   first differing field coin.x[17]: expected 312.25, got 312.5
// followed by the other items that differ in that frame.
std::string checkTrace(const std::filesystem::path& trace, const GoldenDigest& expected);

// The four sums of one coin array of a record (exposed for tests).
DigestValue coinArraySums(const TraceRecord& r, const TraceField& coinArray);

// The slots that differ between two coin arrays whose sums are `expected`
// and `actual`, found from the sums and the actual record alone; empty when
// more than two slots differ (or no one or two slots fit the sums).
struct SlotDifference {
  int slot;
  bool expectedKnown;     // false when two pairs of expected words fit the sums
  uint32_t expectedWord;  // when known
};
std::vector<SlotDifference> locateSlots(const DigestValue& expected, const DigestValue& actual,
                                        const TraceRecord& actualRecord,
                                        const TraceField& coinArray);

}  // namespace kovalmi::testing
