// The autosave: a minute of play on the kit's clock, between frames, and
// nothing else of the run changed by it.
#include "shell/autosave.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <sstream>

#include "call_log_kit.h"
#include "shell/frame_loop.h"

namespace kovalmi {
namespace {

using testing::CallLogKit;
using testing::MemoryStore;

// Passes of the loop, each taking `passMs` on the clock, starting at `startMs`;
// the passes after which the autosave saved.
struct Played {
  CallLogKit kit;
  MemoryStore store{kit};
  std::ostringstream err;
  Autosave autosave{kit, store, err};
  GameState state{};
  std::vector<int> savedAt;
  void passes(int count, int passMs) {
    for (int i = 0; i < count; ++i) {
      kit.setNowMs(static_cast<int>((static_cast<uint32_t>(kit.nowMs()) + passMs) & kClockMask));
      state.handCoins = static_cast<int32_t>(savedAt.size()) + 1;
      if (autosave.betweenFrames(state)) savedAt.push_back(passNumber);
      ++passNumber;
    }
  }
  int passNumber = 0;
};

TEST(Autosave, SavesEveryMinuteOfPlayWhereverTheClockStands) {
  struct Case {
    const char* name;
    int startMs;
  };
  // At the start, in the middle and across the wrap of the 31-bit clock.
  for (const Case c :
       {Case{"start", 0}, Case{"middle", 1000000}, Case{"wrap", kClockMask - 30000}}) {
    SCOPED_TRACE(c.name);
    Played p;
    p.kit.setNowMs(c.startMs);
    p.autosave.betweenFrames(p.state);  // the first pass starts the count
    p.passes(3 * 1200, 50);             // three minutes of 50 ms frames
    EXPECT_EQ(p.savedAt, (std::vector<int>{1199, 2399, 3599}));
    EXPECT_EQ(p.store.saves, 3);
    EXPECT_EQ(p.store.file.handCoins, 3);  // the machine as it was at that pass
    EXPECT_TRUE(p.err.str().empty());
  }
}

TEST(Autosave, APausedOrStalledPassIsNotPlay) {
  Played p;
  p.autosave.betweenFrames(p.state);
  p.passes(1, 10 * 60 * 1000);  // ten minutes paused: counts as one second at most
  EXPECT_EQ(p.store.saves, 0);
  EXPECT_EQ(p.autosave.playedMs(), Autosave::kMostPerPassMs);
  p.passes(1179, 50);  // 59 s less one frame
  EXPECT_EQ(p.store.saves, 0);
  p.passes(1, 50);
  EXPECT_EQ(p.store.saves, 1);
}

TEST(Autosave, AFailedSaveSaysSoAndTriesAgainAMinuteLater) {
  Played p;
  p.store.writable = false;
  p.autosave.betweenFrames(p.state);
  p.passes(1200, 50);
  EXPECT_EQ(p.autosave.failures(), 1);
  EXPECT_EQ(p.err.str().rfind("kovalmi: autosave: ", 0), 0u) << p.err.str();
  p.store.writable = true;
  p.passes(1199, 50);
  EXPECT_EQ(p.store.saves, 0);
  p.passes(1, 50);
  EXPECT_EQ(p.store.saves, 1);
  EXPECT_EQ(p.autosave.failures(), 1);
}

// The loop offers the machine only between frames, and the run's calls and
// its machine are the same with the autosave as without it.
TEST(Autosave, SavesBetweenFramesAndChangesNothingElse) {
  auto run = [](bool withAutosave, std::vector<std::string>& calls, int& saves) {
    CallLogKit kit;
    MemoryStore store{kit};
    std::ostringstream err;
    Autosave autosave{kit, store, err, 200};  // every 4 frames of 50 ms
    auto m = std::make_unique<Machine>();
    kit.quitAfterFrame = 20;
    EXPECT_EQ(runGame(*m, kit, store, nullptr, withAutosave ? &autosave : nullptr), 0);
    calls = kit.calls;
    saves = store.saves;
    return store.file;
  };
  std::vector<std::string> plain, autosaved;
  int plainSaves = 0, saves = 0;
  const GameState plainEnd = run(false, plain, plainSaves);
  const GameState end = run(true, autosaved, saves);
  EXPECT_EQ(plainSaves, 1);
  EXPECT_GE(saves, 4);
  // Each autosave comes right after the pass's processMessages, before the
  // next frame's clearScreen.
  std::vector<std::string> withoutAutosaves;
  for (std::size_t i = 0; i < autosaved.size(); ++i) {
    const bool last = i + 2 >= autosaved.size();  // the save at quitting, then kitEnd
    if (autosaved[i] == "save" && !last) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(autosaved[i - 1], "processMessages");
      EXPECT_EQ(autosaved[i + 1], "clearScreen");
      continue;
    }
    withoutAutosaves.push_back(autosaved[i]);
  }
  EXPECT_EQ(withoutAutosaves, plain);
  EXPECT_EQ(std::memcmp(&plainEnd, &end, sizeof end), 0);
}

TEST(Autosave, OnlyAWindowedGameAutosaves) {
  struct Case {
    const char* name;
    bool headless;
    const char* replay;
    bool saveAfterReplay;
    const char* record;
    bool autosaves;
  };
  const Case cases[] = {
      {"windowed game", false, "", false, "", true},
      {"windowed recorded game", false, "", false, "s.rec", true},
      {"headless game", true, "", false, "", false},
      {"windowed replay", false, "s.rec", false, "", false},
      {"windowed replay saving after", false, "s.rec", true, "", false},
      {"headless replay", true, "s.rec", false, "", false},
  };
  ::unsetenv("KOVALMI_AUTOSAVE_MS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallLogKit kit;
    MemoryStore store{kit};
    Options options;
    options.headless = c.headless;
    options.replayPath = c.replay;
    options.saveAfterReplay = c.saveAfterReplay;
    options.recordPath = c.record;
    const auto autosave = makeAutosave(options, kit, store);
    EXPECT_EQ(autosave != nullptr, c.autosaves);
  }
}

TEST(Autosave, TestsMayShortenThePeriodThroughTheEnvironment) {
  struct Case {
    const char* value;
    int32_t periodMs;
  };
  for (const Case c :
       {Case{"250", 250}, Case{"0", Autosave::kPeriodMs}, Case{"-5", Autosave::kPeriodMs},
        Case{"12x", Autosave::kPeriodMs}, Case{"600000", Autosave::kPeriodMs}}) {
    SCOPED_TRACE(c.value);
    ::setenv("KOVALMI_AUTOSAVE_MS", c.value, 1);
    CallLogKit kit;
    MemoryStore store{kit};
    const auto autosave = makeAutosave(Options{}, kit, store);
    ASSERT_NE(autosave, nullptr);
    EXPECT_EQ(autosave->periodMs(), c.periodMs);
  }
  ::unsetenv("KOVALMI_AUTOSAVE_MS");
}

}  // namespace
}  // namespace kovalmi
