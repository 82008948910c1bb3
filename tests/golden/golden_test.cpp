// Golden replays: the real program, headless, plays each committed key script
// from its starting save with its seed, and its trace must match the blessed
// digest in expected/. A mismatch names the first differing frame and field.
// With KOVALMI_BLESS_GOLDEN=1 set the test writes the digests instead
// (scripts/bless-golden.sh; see README.md in this folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "golden/golden_digest.h"
#include "support/run_program.h"

namespace kovalmi::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = KOVALMI_GOLDEN_DIR;  // this folder, in the source tree
const fs::path kGameDir = KOVALMI_GAME_DIR;      // the generated game folder

struct Replay {
  std::string name;   // keys/<name>.keys, expected/<name>.digest
  std::string start;  // "empty" (an all-zero save) or a file in saves/
  uint32_t seed;
  int frames;
};

void PrintTo(const Replay& r, std::ostream* out) { *out << r.name; }

// replays.txt: one replay a line, "name start seed frames"; # comments.
std::vector<Replay> loadReplays() {
  std::vector<Replay> out;
  std::ifstream in(kGoldenDir / "replays.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Replay r;
    if (words >> r.name >> r.start >> r.seed >> r.frames) out.push_back(r);
  }
  return out;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int coinsInMachine(const TraceRecord& r) {
  int n = 0;
  for (int i = 0; i < kMaxCoins; ++i) n += r.s.coins.state[i] != Free;
  return n;
}

// What each replay is there to show, checked on its trace, so that a replay
// blessed again after a change cannot quietly stop covering it. Empty when
// the trace shows it.
std::string purposeMissed(const std::string& name, const std::vector<TraceRecord>& t) {
  if (t.empty()) return "no records";
  auto any = [&](auto pred) { return std::any_of(t.begin(), t.end(), pred); };
  if (name == "empty_autofire") {
    if (coinsInMachine(t.front()) != 0) return "the machine is not empty at the start";
    if (t.back().s.launchedCount < 100) return "fewer than 100 coins launched";
    if (!any([](const TraceRecord& r) {
          return std::count(r.s.coins.state, r.s.coins.state + kMaxCoins, OnPusher) > 0;
        }))
      return "no coin landed on the pusher table";
  } else if (name == "factory_aim") {
    if (coinsInMachine(t.front()) < 400) return "not the factory machine";
    if (t.back().s.launchedCount < 15) return "fewer than 15 launches";
    if (!any([](const TraceRecord& r) { return r.launcherX() < 300.0f; }) ||
        !any([](const TraceRecord& r) { return r.launcherX() > 340.0f; }))
      return "the launcher was not aimed both ways";
  } else if (name == "payouts_specials") {
    if (!any([](const TraceRecord& r) { return r.s.payoutPending < 0; }))
      return "the pending payout never went negative";
    if (!any([](const TraceRecord& r) { return r.s.payoutPending >= 500; }))
      return "F4 never raised the payout";
    if (!any([](const TraceRecord& r) { return r.s.specialQueue[0] != 0; }))
      return "no special coin was queued";
    if (!any([](const TraceRecord& r) { return r.s.winDisplay != 0; }))
      return "no queued special coin was awarded";
    if (t.back().s.spinStock == 0) return "no spin stocked";
  } else if (name == "bonus_won" || name == "bonus_lost") {
    const auto start = std::find_if(t.begin(), t.end(), [](const TraceRecord& r) {
      return r.s.bonusPhase == BonusPhase::Running;
    });
    if (start == t.end()) return "no bonus game was drawn";
    const auto end = std::find_if(
        start, t.end(), [](const TraceRecord& r) { return r.s.bonusPhase == BonusPhase::None; });
    if (end == t.end()) return "the bonus game did not end";
    const bool timeUp = std::any_of(
        start, end, [](const TraceRecord& r) { return r.s.bonusPhase == BonusPhase::TimeUp; });
    if (name == "bonus_won" && (timeUp || end->s.bonusCoinsLeft != 0 || end->s.payoutPending == 0))
      return "the bonus game was not won";
    if (name == "bonus_lost" && !timeUp) return "the bonus game was not lost";
  } else if (name == "full_table") {
    if (std::count_if(t.begin(), t.end(),
                      [](const TraceRecord& r) { return coinsInMachine(r) == kMaxCoins; }) < 50)
      return "fewer than 50 frames with every slot in use";
  }
  return {};
}

bool blessing() {
  const char* v = std::getenv("KOVALMI_BLESS_GOLDEN");
  return v && std::string(v) == "1";
}

class GoldenReplay : public ::testing::TestWithParam<Replay> {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("kovalmi_golden_" + GetParam().name + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);  // a failing run keeps its trace for a closer look
  }
  fs::path dir_;
};

TEST_P(GoldenReplay, TraceMatchesTheBlessedDigest) {
  const Replay& r = GetParam();
  // A copy of the game folder, started from the replay's save.
  const fs::path root = dir_ / "root";
  fs::copy(kGameDir, root, fs::copy_options::recursive);
  const fs::path save = root / "data/Savedata.dat";
  fs::remove(save);
  if (r.start == "empty") {
    std::ofstream(save, std::ios::binary) << std::string(kGameStateBytes, '\0');
  } else {
    ASSERT_TRUE(fs::exists(kGoldenDir / "saves" / r.start)) << r.start;
    fs::copy_file(kGoldenDir / "saves" / r.start, save);
  }
  const fs::path keys = kGoldenDir / "keys" / (r.name + ".keys");
  ASSERT_TRUE(fs::exists(keys)) << keys;
  ASSERT_EQ(runProgram(dir_, KOVALMI_BINARY,
                       {"--headless", "-C", "root", "--frames", std::to_string(r.frames), "--keys",
                        keys.string(), "--seed", std::to_string(r.seed), "--trace", "trace.bin"}),
            0);
  EXPECT_EQ(purposeMissed(r.name, readTrace(dir_ / "trace.bin")), "") << "replay " << r.name;
  const fs::path expectedPath = kGoldenDir / "expected" / (r.name + ".digest");
  if (blessing()) {
    ASSERT_FALSE(HasFailure()) << "not blessed";
    fs::create_directories(expectedPath.parent_path());
    std::ofstream(expectedPath, std::ios::binary) << formatDigest(digestTrace(dir_ / "trace.bin"));
    std::cout << "blessed " << expectedPath.string() << '\n';
    return;
  }
  ASSERT_TRUE(fs::exists(expectedPath))
      << "no digest blessed for " << r.name << "; see tests/golden/README.md";
  GoldenDigest expected;
  try {
    expected = parseDigest(readText(expectedPath));
  } catch (const std::runtime_error& e) {
    FAIL() << expectedPath.string() << ": " << e.what();
  }
  const std::string difference = checkTrace(dir_ / "trace.bin", expected);
  EXPECT_TRUE(difference.empty()) << "replay " << r.name << " (seed " << r.seed << ", " << r.frames
                                  << " frames) differs from its blessed trace:\n"
                                  << difference << "\nthe trace is kept in "
                                  << (dir_ / "trace.bin").string();
}

INSTANTIATE_TEST_SUITE_P(Replays, GoldenReplay, ::testing::ValuesIn(loadReplays()),
                         [](const ::testing::TestParamInfo<Replay>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace kovalmi::testing
