// The golden digest finds the first differing frame and field of a trace
// from the digest alone, for made-up traces with known faults.
#include "golden/golden_digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

namespace kovalmi::testing {
namespace {

namespace fs = std::filesystem;

// A small busy record: coins moving every frame, counters ticking.
std::unique_ptr<TraceRecord> recordOfFrame(int frame) {
  auto r = std::make_unique<TraceRecord>();
  // Zeroing the whole record, padding included, gives the same bytes for the same frame on each
  // call, which the SHA-256 of the trace depends on. It also leaves coin slots 600 to 999 at zero.
  std::memset(r.get(), 0, sizeof(TraceRecord));
  r->fields[0] = frame;
  r->fields[1] = 1000000 + 50 * (frame - 2);
  r->s.pusherOffset = static_cast<float>(frame) * 0.5f;
  for (int i = 0; i < 600; ++i) {
    r->s.coins.state[i] = 3;
    r->s.coins.tier[i] = 1 + i % 2;
    // Slot 17 gets 175 + 17 = 192 and slot 230 gets 175 + 230 = 405, the expected values in the
    // fault cases below.
    r->s.coins.x[i] = 175.0f + static_cast<float>(i % 290);
    // The frame term moves z in each record, so the digest has to follow array sums that change
    // from frame to frame. Here x, y, state and tier stay put.
    r->s.coins.z[i] = 600.0f + static_cast<float>(i / 290) * 20.0f + static_cast<float>(frame);
    r->s.coins.y[i] = -255.0f;
  }
  r->s.handCoins = 500 - frame;
  return r;
}

class GoldenDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from sharing one trace file.
    path_ = fs::path(::testing::TempDir()) / ("golden_digest_" + std::to_string(getpid()) + ".bin");
  }
  void TearDown() override { fs::remove(path_); }

  // Writes frames 2..last; `fault` may change the record of one frame.
  void writeTrace(int last, const std::function<void(TraceRecord&)>& fault = {},
                  int faultFrame = 0) {
    // Opening truncates the file, so a second call replaces the earlier trace. A digest to compare
    // with must therefore be taken before the next call.
    std::ofstream out(path_, std::ios::binary);
    for (int f = 2; f <= last; ++f) {
      auto r = recordOfFrame(f);
      // The fault applies to each frame from faultFrame to the last, not to one alone, so a report
      // that names faultFrame shows that the first difference was picked.
      if (fault && f >= faultFrame) fault(*r);
      out.write(reinterpret_cast<const char*>(r.get()), kTraceRecordBytes);
    }
  }
  fs::path path_;
};

TEST_F(GoldenDigestTest, TextRoundTripsAndAMatchingTracePasses) {
  writeTrace(40);
  const GoldenDigest d = digestTrace(path_);
  // Frames 2 to 40 make 39 records, and frame 20 is record 20 - 2 + 1 = 19.
  EXPECT_EQ(d.records, 39u);
  const GoldenDigest back = parseDigest(formatDigest(d));
  EXPECT_EQ(back.sha256, d.sha256);
  EXPECT_EQ(back.changes, d.changes);
  // The check runs against the parsed digest, so it also shows that the text form keeps what
  // checkTrace needs.
  EXPECT_EQ(checkTrace(path_, back), "");
}

// Each fault, from frame 20 on, is reported at frame 20 by its element and values.
TEST_F(GoldenDigestTest, NamesTheFirstDifferingFrameAndField) {
  writeTrace(40);
  const GoldenDigest blessed = digestTrace(path_);
  // Where a case changes several items, the expected lines follow slot and item order, not the
  // order of the assignments: state[999] is set before state[0] but reported after it. Three
  // changed slots are more than the sums can locate, so only the array is named.
  const struct {
    std::function<void(TraceRecord&)> fault;
    std::vector<std::string> lines;  // expected in the report, in order
  } cases[] = {
      {[](TraceRecord& r) { r.s.coins.x[17] += 0.25f; },
       {"first differing frame 20 (record 19 of 39)",
        "first differing field coin.x[17]: expected 192, got 192.25"}},
      {[](TraceRecord& r) { r.s.coins.x[17] = 0.0f, r.s.coins.x[230] = -1.0f; },
       {"first differing field coin.x[17]: expected 192, got 0",
        "coin.x[230]: expected 405, got -1"}},
      {[](TraceRecord& r) { r.s.coins.state[999] = 7, r.s.coins.state[0] = 6; },
       {"first differing field coin.state[0]: expected 3, got 6",
        "coin.state[999]: expected 0, got 7"}},
      {[](TraceRecord& r) { r.s.coins.z[1] += 1, r.s.coins.z[2] += 1, r.s.coins.z[3] += 1; },
       {"first differing field coin.z: more than two slots differ"}},
      {[](TraceRecord& r) { r.s.handCoins = -1, r.s.coins.heading[5] = 3.5f; },
       {"first differing field coin.heading[5]: expected 0, got 3.5",
        "handCoins: expected 480, got -1"}},
      {[](TraceRecord& r) { r.fields[20] = 9; },
       {"first differing field reelPosition[2]: expected 0, got 9"}},
      {[](TraceRecord& r) { r.s.pusherOffset = -r.s.pusherOffset; },
       {"first differing field pusherOffset: expected 10, got -10"}},
  };
  for (const auto& c : cases) {
    writeTrace(40, c.fault, 20);
    const std::string report = checkTrace(path_, blessed);
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = report.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in\n" << report;
      // The next search starts behind this match, which enforces the order of the lines. A missing
      // line leaves the position alone, so later lines are still looked for.
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

TEST_F(GoldenDigestTest, ReportsARunOfAnotherLength) {
  writeTrace(40);
  const GoldenDigest blessed = digestTrace(path_);
  // A record depends only on its frame number, so these 29 records equal the first 29 blessed ones
  // and only the length differs.
  writeTrace(30);
  EXPECT_EQ(checkTrace(path_, blessed),
            "the run wrote 29 records, the blessed one 39; the records written match");
  writeTrace(41);
  EXPECT_EQ(
      checkTrace(path_, blessed),
      "the run wrote more records than the blessed one (39); the first extra one is frame 41");
}

TEST(GoldenDigestText, MalformedDigestsNameTheLine) {
  const std::string sha(64, 'a');
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"records 1\n2 0:0\n", "missing the sha256"},
      {"sha256 abc\n", "line 1: a SHA-256 has 64 hex digits"},
      {"sha256 " + sha + "\nrecords 2\n2 0:0\n", "records says 2, the file has 1"},
      {"sha256 " + sha + "\nrecords 1\n2 0=0\n", "line 3: expected item:value"},
      {"sha256 " + sha + "\nrecords 1\n2 9999:0\n", "line 3: no item 9999"},
      {"sha256 " + sha + "\nrecords 1\n2 4:1\n", "line 3: wrong number of values"},
      {"sha256 " + sha + "\nrecords 1\n2 0:zz\n", "line 3: not a number"},
  };
  for (const auto& c : cases) {
    try {
      parseDigest(c.text);
      // This failure does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kovalmi::testing
