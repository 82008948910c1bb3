// The parts GameKit is made of, where a rule can be shown without a kit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/frame_pacing.h"
#include "platform/sound_voices.h"

namespace kovalmi::platform {
namespace {

// Voices play exactly while the test says so; every start is written down.
class ScriptedAudio final : public AudioDevice {
 public:
  std::set<int> playing;
  std::vector<int> started;  // voices, in order
  int addSound(std::shared_ptr<const assets::Pcm>) override { return 0; }
  void play(int voice, int, bool) override {
    started.push_back(voice);
    playing.insert(voice);
  }
  void stop(int voice) override { playing.erase(voice); }
  bool isPlaying(int voice) override { return playing.count(voice) > 0; }
};

TEST(SoundVoices, EachSoundGetsItsOwnRunOfVoicesWithinTheLimit) {
  SoundVoices voices;
  struct Case {
    int asked, first, count;
  };
  // Numbered on from the sounds before; 0 or fewer buffers still play on one
  // voice, more than the limit share kMaxPlayBuffers.
  for (const Case& c :
       std::vector<Case>{{3, 0, 3}, {0, 3, 1}, {-4, 4, 1}, {40, 5, 16}, {1, 21, 1}}) {
    const SoundVoices::Range r = voices.allocate(c.asked);
    EXPECT_EQ(r.first, c.first) << c.asked;
    EXPECT_EQ(r.count, c.count) << c.asked;
    EXPECT_EQ(r.startOrder.size(), static_cast<std::size_t>(c.count)) << c.asked;
  }
}

TEST(SoundVoices, AllBusyRestartsTheEarliestStartedAcrossSounds) {
  SoundVoices voices;
  ScriptedAudio audio;
  SoundVoices::Range a = voices.allocate(2);  // voices 0, 1
  SoundVoices::Range b = voices.allocate(2);  // voices 2, 3
  voices.play(a, audio, 0, false);
  voices.play(b, audio, 1, false);
  voices.play(b, audio, 1, false);
  voices.play(a, audio, 0, false);
  // Both of b busy: its first start (voice 2) is the earliest, though a's
  // plays came between. A finished voice of a is taken before any restart.
  voices.play(b, audio, 1, false);
  voices.play(b, audio, 1, false);
  audio.playing.erase(1);
  voices.play(a, audio, 0, false);
  EXPECT_EQ(audio.started, (std::vector<int>{0, 2, 3, 1, 2, 3, 1}));
  EXPECT_TRUE(SoundVoices::isPlaying(a, audio));
  SoundVoices::stop(a, audio);
  EXPECT_FALSE(SoundVoices::isPlaying(a, audio));
  EXPECT_TRUE(SoundVoices::isPlaying(b, audio));
}

TEST(FramePacing, CountsFramesPastTheirTimeAndStartsAfreshAfterTheSummary) {
  FramePacing pacing;
  EXPECT_EQ(pacing.takeSummary(), "");
  for (int used : {10, 50, 51, 120, 3}) pacing.record(used, 50);
  EXPECT_EQ(pacing.takeSummary(),
            "frame pacing: 5 frames, 2 late (past their time before the wait), longest 120 ms");
  EXPECT_EQ(pacing.takeSummary(), "");
  pacing.record(7, 50);
  EXPECT_EQ(pacing.takeSummary(),
            "frame pacing: 1 frames, 0 late (past their time before the wait), longest 7 ms");
}

}  // namespace
}  // namespace kovalmi::platform
