// Session recordings driven through the real program, headless, with the
// generated content: a replay gives the recorded session's trace byte for
// byte whatever the save holds, and a damaged recording stops with a clear
// error at the frame where it breaks, never touching the save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/game_state.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

// Bytes that one frame adds to a trace file. Frame 1 adds none, so 1400 frames give 1399 records,
// or 39530144 bytes.
constexpr std::size_t kRecord = 28256;

// A file that cannot be opened reads as empty, so a missing trace shows up as a wrong size in the
// checks.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The standard CRC-32, one bit at a time: the text 123456789 gives 0xcbf43926. It lets a test
// change a header field and still leave a valid checksum.
uint32_t crc32Of(const uint8_t* p, std::size_t n) {
  uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, which applies the
    // polynomial only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Lowest byte first, as u32At reads it back: 77 becomes 4d 00 00 00. The four bytes must already
// exist in the vector.
void putU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t u32At(const std::vector<uint8_t>& b, std::size_t at) {
  // Each byte is widened before its shift; as a promoted signed int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A session long enough for two blocks (a block holds 1200 frames), with
// launches, aim, payouts, a special coin, slot spins and their sounds.
const char* kScript =
    "2 2 45\n4 4 45\n6 6 45\n10 400 44\n20 60 205\n80 120 203\n30 30 62\n40 40 63\n"
    "41 41 63\n50 50 61\n700 700 62\n900 1300 44\n1210 1210 63\n1250 1250 61\n";
// More than the 1200 frames of one block, so the damage tests have a second block to break after a
// whole one has played.
constexpr int kFrames = 1400;

// The session is recorded once for the suite. Each test then replays it in its own folder, with
// its own copy of the game and a different save, so tests cannot disturb each other or the
// recorded files.
class Replay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One recorded session shared by the tests: the slowest part.
    shared_ = fs::path(::testing::TempDir()) / ("kovalmi-replay-" + std::to_string(::getpid()));
    fs::remove_all(shared_);
    fs::create_directories(shared_);
    fs::copy(KOVALMI_GAME_DIR, shared_ / "game", fs::copy_options::recursive);
    writeText(shared_ / "play.txt", kScript);
    // The status is only stored here; SetUp checks it, so a failed recording fails each test with
    // the program's error text.
    recordStatus_ = runIn(shared_, {"--headless", "-C", "game", "--frames", std::to_string(kFrames),
                                    "--keys", "play.txt", "--seed", "77", "--record", "session.rec",
                                    "--trace", "recorded.trace"});
  }
  static void TearDownTestSuite() { fs::remove_all(shared_); }

  void SetUp() override {
    ASSERT_EQ(recordStatus_, 0) << readText(shared_ / "stderr.txt");
    dir_ = shared_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    fs::copy(shared_ / "game", dir_ / "game", fs::copy_options::recursive);
    recording_ = readFile(shared_ / "session.rec");
    trace_ = readFile(shared_ / "recorded.trace");
    ASSERT_EQ(trace_.size(), (kFrames - 1) * kRecord);
    // A save that is not the recorded session's machine.
    std::vector<uint8_t> other(kGameStateBytes);
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 13 + 5);
    // Replaces the save that came with the copied game folder. save_ keeps the same bytes, to show
    // later whether a replay wrote to it.
    writeFile(savePath(), other);
    save_ = other;
  }

  // Runs the real program with dir as its working directory and returns its exit status. Statuses
  // 120 to 122 mean the child could not get as far as the program, and a death by signal gives
  // 1000 plus its number, so neither can pass for the program's own 0, 1 or 2.
  static int runIn(const fs::path& dir, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      // This comes before the redirection, so that stderr.txt and stdout.txt land in dir.
      if (chdir(dir.c_str()) != 0) _exit(120);
      if (!std::freopen("stderr.txt", "w", stderr) || !std::freopen("stdout.txt", "w", stdout))
        _exit(121);
      static std::string binary = KOVALMI_BINARY;
      std::vector<std::string> copy = args;
      std::vector<char*> argv{binary.data()};
      // execv takes writable strings and a null pointer at the end. The pointers refer into the
      // copy, which must not change after this.
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execv(binary.c_str(), argv.data());
      // Reached only when execv fails. _exit ends the child without running the exit handlers it
      // inherited from the test program.
      _exit(122);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  static std::string readText(const fs::path& path) {
    const auto b = readFile(path);
    return std::string(b.begin(), b.end());
  }
  int replay(const std::vector<uint8_t>& recording, std::vector<std::string> extra = {}) {
    writeFile(dir_ / "r.rec", recording);
    // Removes the trace of an earlier replay in the same test; otherwise a refused run could be
    // judged by old data.
    fs::remove(dir_ / "replayed.trace");
    std::vector<std::string> args{"--headless", "-C",      "game",          "--replay",
                                  "r.rec",      "--trace", "replayed.trace"};
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = runIn(dir_, args);
    err_ = readText(dir_ / "stderr.txt");
    return status;
  }
  fs::path savePath() const { return dir_ / "game/data/Savedata.dat"; }
  // The frame a damaged replay names in its error, or -1.
  int64_t frameInError() const {
    std::smatch m;
    if (!std::regex_search(err_, m, std::regex("frame ([0-9]+)"))) return -1;
    return std::stoll(m[1]);
  }
  // The replay ran the frames before `frame` exactly as recorded, and no more.
  void expectTraceUpTo(int64_t frame) {
    const auto replayed = readFile(dir_ / "replayed.trace");
    ASSERT_GE(frame, 2);
    // The trace starts at frame 2, so a stop before frame 301 leaves 299 records, for frames 2 to
    // 300. The size is checked first because the comparison below reads as many bytes from trace_
    // as the replay wrote.
    ASSERT_EQ(replayed.size(), static_cast<std::size_t>(frame - 2) * kRecord) << err_;
    EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), trace_.begin()));
  }
  // Offsets of the blocks after the 24-byte header.
  std::vector<std::size_t> blocks() const {
    std::vector<std::size_t> at;
    // A block is a 16-byte header and its payload, whose length stands at offset 4. A payload of
    // 100 bytes puts the second block at 24 + 16 + 100 = 140.
    for (std::size_t p = 24; p + 16 <= recording_.size(); p += 16 + u32At(recording_, p + 4))
      at.push_back(p);
    return at;
  }

  static inline fs::path shared_;
  // Starts as a failure, so SetUp cannot pass unless the recording ran.
  static inline int recordStatus_ = -1;
  fs::path dir_;
  std::vector<uint8_t> recording_, trace_, save_;
  std::string err_;
};

TEST_F(Replay, HeadlessReplayGivesTheRecordedTraceWhateverTheSaveAndLeavesTheSave) {
  EXPECT_EQ(u32At(recording_, 8), 2u);    // format version
  EXPECT_EQ(u32At(recording_, 12), 77u);  // the seed
  EXPECT_GE(blocks().size(), 2u);
  ASSERT_EQ(replay(recording_), 0) << err_;
  EXPECT_TRUE(readFile(dir_ / "replayed.trace") == trace_);
  EXPECT_EQ(readFile(savePath()), save_);
  // The random generator's seed comes from the recording, not the time or an option.
  EXPECT_EQ(runIn(dir_, {"--headless", "-C", "game", "--replay", "r.rec", "--seed", "1"}), 2);
}

TEST_F(Replay, SaveAfterReplaySavesTheReplayedMachine) {
  ASSERT_EQ(replay(recording_, {"--save-after-replay"}), 0) << err_;
  // The recorded session saved its machine when it ended, so a full replay must arrive at the same
  // bytes although this test began with another save.
  EXPECT_EQ(readFile(savePath()), readFile(shared_ / "game/data/Savedata.dat"));
}

TEST_F(Replay, FramesStopsAReplayEarlyWithoutAnError) {
  ASSERT_EQ(replay(recording_, {"--frames", "300"}), 0) << err_;
  // 301 is the first frame not replayed.
  expectTraceUpTo(301);
  EXPECT_EQ(readFile(savePath()), save_);
}

TEST_F(Replay, DamagedRecordingsStopAtTheFrameWhereTheyBreakAndNeverTouchTheSave) {
  const auto at = blocks();
  ASSERT_GE(at.size(), 2u);
  // Offset 12 of a block header holds the number of its first frame. Damage inside a block is
  // reported at that frame, because none of the block's frames are played.
  const uint32_t secondBlockFrame = u32At(recording_, at[1] + 12);
  ASSERT_GT(secondBlockFrame, 1000u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t brokenAt;  // the first frame not replayed
    const char* words;
  };
  std::vector<Case> cases;
  auto cut = recording_;
  // Keeps the second block's header and 100 bytes of its payload.
  cut.resize(at[1] + 16 + 100);
  cases.push_back({"cut in the second block", cut, secondBlockFrame, "cut short"});
  auto flipped = recording_;
  flipped[at[1] + 16 + 50] ^= 0x10;
  cases.push_back({"a bit flipped in the second block", flipped, secondBlockFrame, "damaged"});
  auto withoutEnd = recording_;
  // Cuts exactly at a block boundary, so every remaining block is whole and only the absence of
  // the end can give the damage away.
  withoutEnd.resize(at.back());
  cases.push_back(
      {"the last block missing", withoutEnd, u32At(recording_, at.back() + 12), "cut short"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The save must stay untouched even when saving was asked for, since the replay did not reach
    // its end.
    for (const bool saveAfter : {false, true}) {
      EXPECT_EQ(replay(c.bytes, saveAfter ? std::vector<std::string>{"--save-after-replay"}
                                          : std::vector<std::string>{}),
                1)
          << err_;
      EXPECT_NE(err_.find(c.words), std::string::npos) << err_;
      EXPECT_EQ(frameInError(), c.brokenAt) << err_;
      // The frames before the break still have to match the recording; stopping at the right
      // number is not enough.
      expectTraceUpTo(c.brokenAt);
      EXPECT_EQ(readFile(savePath()), save_);
    }
  }
}

TEST_F(Replay, UnreadableRecordingsAreRefusedBeforeTheGameStarts) {
  auto withVersion = [&](uint32_t version) {
    auto bytes = recording_;
    putU32(bytes, 8, version);
    // The header's last four bytes are the checksum of the 20 before them. Without this update the
    // program would report a damaged header instead of the version.
    putU32(bytes, 20, crc32Of(bytes.data(), 20));
    return bytes;
  };
  // Version 1 asked the kit for single keys between its keyboard readings.
  const auto older = withVersion(1);
  const auto newer = withVersion(3);
  auto badHeader = recording_;
  // Changes a byte of the seed and leaves the checksum as it was, so the two disagree.
  badHeader[13] ^= 0x01;
  const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c'};
  auto headerOnly = recording_;
  headerOnly.resize(24);
  auto firstBlockCut = recording_;
  // The first block's header is complete, but only 10 bytes of its payload follow.
  firstBlockCut.resize(24 + 16 + 10);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* words;
  } cases[] = {
      {"an earlier format version", older, "made by an earlier kovalmi (format version 1"},
      {"a newer format version", newer, "format version 3"},
      {"a damaged header", badHeader, "header is damaged"},
      {"junk", junk, "not a kovalmi session recording"},
      {"nothing after the header", headerOnly, "cut short"},
      {"the first block cut", firstBlockCut, "cut short"},
      {"empty", {}, "not a kovalmi session recording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Status 2 is for a recording refused at the start; one that breaks during play gives 1.
    EXPECT_EQ(replay(c.bytes, {"--save-after-replay"}), 2);
    EXPECT_NE(err_.find(c.words), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    // replay() removed any earlier trace, so a file here would mean that this run had begun to
    // write one.
    EXPECT_FALSE(fs::exists(dir_ / "replayed.trace"));
    EXPECT_EQ(readFile(savePath()), save_);
  }
}

// A gigabyte of junk (a sparse file: nothing is written) is refused at once,
// also behind a valid header, without being read.
TEST_F(Replay, AGigabyteOfJunkIsRefusedWithoutReadingIt) {
  for (const bool withHeader : {false, true}) {
    SCOPED_TRACE(withHeader ? "behind a valid header" : "alone");
    {
      std::ofstream out(dir_ / "big.rec", std::ios::binary | std::ios::trunc);
      // The 24 bytes are a real header with a matching checksum, so the refusal has to come from
      // what follows it.
      if (withHeader) out.write(reinterpret_cast<const char*>(recording_.data()), 24);
    }
    // The added part reads as zeros, so behind the header the first block's length field is 0. The
    // program is run directly below, because replay() would need the whole gigabyte in memory.
    fs::resize_file(dir_ / "big.rec", uint64_t{1} << 30);
    const int status = runIn(dir_, {"--headless", "-C", "game", "--replay", "big.rec", "--trace",
                                    "replayed.trace", "--save-after-replay"});
    err_ = readText(dir_ / "stderr.txt");
    EXPECT_EQ(status, 2) << err_;
    EXPECT_NE(err_.find(withHeader ? "impossible size" : "not a kovalmi session recording"),
              std::string::npos)
        << err_;
    EXPECT_EQ(readFile(savePath()), save_);
    fs::remove(dir_ / "big.rec");
  }
}

}  // namespace
}  // namespace kovalmi
