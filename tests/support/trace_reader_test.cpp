/*
 * Checks the trace reader against records built in memory and a small file written to the
 * temporary folder. The comparison cases start from an all-zero record, change an element or two
 * and expect the report to name the right one. Further tests look fields up by byte offset and
 * read a file whose last record is cut off.
 */
#include "support/trace_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace kovalmi::testing {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<TraceRecord> zeroRecord() {
  auto r = std::make_unique<TraceRecord>();
  // Clears every byte, so two fresh records are equal under memcmp and each reported difference
  // comes from the case's own change.
  std::memset(r.get(), 0, sizeof(TraceRecord));
  return r;
}

// Each change names the element it touched, with both values as its type reads them.
TEST(TraceReader, FirstDifferenceNamesTheFieldAndTheSlot) {
  const auto base = zeroRecord();
  // Changes made through fields[] use the slot number, while the expected name counts from the
  // start of its array: slot 19 is reelPosition[1] as that array begins at 18, and slot 31 is
  // unused[9].
  const struct {
    void (*change)(TraceRecord&);
    const char* field;
    const char* expected;
    const char* actual;
  } cases[] = {
      {[](TraceRecord& r) { r.s.coins.x[17] = 312.5f; }, "coin.x[17]", "0", "312.5"},
      {[](TraceRecord& r) { r.s.coins.state[999] = -2; }, "coin.state[999]", "0", "-2"},
      {[](TraceRecord& r) { r.s.coins.heading[0] = -0.0f; }, "coin.heading[0]", "0", "-0"},
      {[](TraceRecord& r) { r.s.pusherVelocity = 0.1f; }, "pusherVelocity", "0", "0.1"},
      {[](TraceRecord& r) { r.s.specialQueue[3] = 4; }, "specialQueue[3]", "0", "4"},
      {[](TraceRecord& r) { r.s.bonusReservedB = 1.0f; }, "bonusReservedB", "0", "1"},
      {[](TraceRecord& r) { r.fields[0] = 2; }, "frame", "0", "2"},
      {[](TraceRecord& r) { r.fields[9] = std::bit_cast<int32_t>(-3.0f); }, "cameraShake", "0",
       "-3"},
      {[](TraceRecord& r) { r.fields[19] = 7; }, "reelPosition[1]", "0", "7"},
      {[](TraceRecord& r) { r.fields[21] = 1000050; }, "idleSince", "0", "1000050"},
      {[](TraceRecord& r) { r.fields[31] = 1; }, "unused[9]", "0", "1"},
      // Two changes: the earlier one in the record is named.
      {[](TraceRecord& r) { r.s.handCoins = 5, r.s.coins.z[500] = 1.0f; }, "coin.z[500]", "0", "1"},
  };
  for (const auto& c : cases) {
    auto changed = zeroRecord();
    c.change(*changed);
    const auto d = firstDifference(*base, *changed);
    ASSERT_TRUE(d) << c.field;
    EXPECT_EQ(d->field, c.field);
    EXPECT_EQ(d->expected, c.expected) << c.field;
    EXPECT_EQ(d->actual, c.actual) << c.field;
  }
  EXPECT_FALSE(firstDifference(*base, *zeroRecord()));
}

TEST(TraceReader, FieldsAreFoundByOffsetAndNamed) {
  EXPECT_EQ(traceFieldAt(0).name, "pusherDirection");
  // 12016 is where coin.x begins: 16 bytes of scalars, then three arrays of 1000 words, 4000 bytes
  // each.
  EXPECT_EQ(traceFieldAt(12016 + 4 * 17).name, "coin.x");
  EXPECT_EQ(traceFieldAt(28112).name, "handCoins");
  EXPECT_EQ(traceFieldAt(kGameStateBytes + 4 * 2).name, "launcherX");
  // The last valid byte still finds a field, and the next offset throws.
  EXPECT_EQ(traceFieldAt(kTraceRecordBytes - 1).name, "unused");
  EXPECT_THROW(traceFieldAt(kTraceRecordBytes), std::out_of_range);
  std::size_t named = 0;
  // Adds up elements, not rows, so reelPosition counts as 3.
  for (const TraceField& f : traceFields())
    named += f.name != "unused" && f.offset >= kGameStateBytes ? f.count : 0;
  EXPECT_EQ(named, 22u);  // the transient fields the trace defines
}

TEST(TraceReader, ReadsWholeRecordsAndReportsACutOffTail) {
  // The process id keeps test processes running at the same time from sharing a file.
  const fs::path path =
      fs::path(::testing::TempDir()) / ("trace_reader_" + std::to_string(getpid()) + ".bin");
  {
    // The stream lives in its own block so that it is flushed and closed before the file is read.
    std::ofstream out(path, std::ios::binary);
    for (int frame = 2; frame <= 4; ++frame) {
      auto r = zeroRecord();
      r->fields[0] = frame;
      r->s.coins.x[3] = static_cast<float>(frame) / 4;
      out.write(reinterpret_cast<const char*>(r.get()), kTraceRecordBytes);
    }
    out.write("abc", 3);
  }
  const std::vector<TraceRecord> t = readTrace(path);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2].frame(), 4);
  // Index 1 holds frame 3, whose coin was written as 3 / 4.
  EXPECT_EQ(t[1].s.coins.x[3], 0.75f);
  TraceStream in(path);
  auto r = zeroRecord();
  int n = 0;
  while (in.next(*r)) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(in.trailingBytes(), 3u);
  fs::remove(path);
  EXPECT_TRUE(readTrace(path).empty());
}

}  // namespace
}  // namespace kovalmi::testing
