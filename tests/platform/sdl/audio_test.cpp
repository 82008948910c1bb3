// SDL2_mixer playback on the dummy driver, which consumes sound in real time;
// a driver that cannot start, and the sound libraries' own lines.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/sound.h"
#include "gl_support.h"
#include "platform/sdl/library_lines.h"

namespace kovalmi::testing {
namespace {

std::shared_ptr<assets::Pcm> tone(int rate, int channels, int ms) {
  auto pcm = std::make_shared<assets::Pcm>();
  pcm->sampleRate = rate;
  pcm->channels = channels;
  const size_t frames = static_cast<size_t>(rate) * ms / 1000;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm->samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
  return pcm;
}

class MixerAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { audio = platform::createMixerAudio(log).release(); }
  static void TearDownTestSuite() {
    delete audio;
    audio = nullptr;
  }
  void SetUp() override { ASSERT_NE(audio, nullptr) << log.text; }
  static bool waitUntilStopped(int voice, int ms) {
    for (int t = 0; t < ms; t += 5) {
      if (!audio->isPlaying(voice)) return true;
      SDL_Delay(5);
    }
    return !audio->isPlaying(voice);
  }
  static inline CaptureLog log;
  static inline platform::AudioDevice* audio = nullptr;
};

TEST_F(MixerAudio, OnceEndsLoopGoesOnStopStops) {
  const int shortSound = audio->addSound(tone(22050, 1, 100));  // needs conversion
  const int longSound = audio->addSound(tone(44100, 2, 100));   // device format already
  ASSERT_GE(shortSound, 0);
  ASSERT_GE(longSound, 0);
  EXPECT_NE(shortSound, longSound);

  audio->play(0, shortSound, false);
  audio->play(1, longSound, true);
  EXPECT_TRUE(audio->isPlaying(0));
  EXPECT_TRUE(audio->isPlaying(1));
  EXPECT_TRUE(waitUntilStopped(0, 1000));
  EXPECT_TRUE(audio->isPlaying(1));  // a loop outlives its length
  audio->stop(1);
  EXPECT_FALSE(audio->isPlaying(1));
}

TEST_F(MixerAudio, PlayRestartsAVoice) {
  const int sound = audio->addSound(tone(44100, 2, 300));
  ASSERT_GE(sound, 0);
  audio->play(2, sound, false);
  SDL_Delay(200);
  audio->play(2, sound, false);  // from the start again: 300 ms more
  SDL_Delay(200);
  EXPECT_TRUE(audio->isPlaying(2));
  EXPECT_TRUE(waitUntilStopped(2, 1000));
}

TEST_F(MixerAudio, ManyVoicesAndBadArguments) {
  const int sound = audio->addSound(tone(44100, 2, 50));
  for (int v = 0; v < 36; ++v) audio->play(v, sound, true);
  for (int v = 0; v < 36; ++v) EXPECT_TRUE(audio->isPlaying(v)) << v;
  for (int v = 0; v < 36; ++v) audio->stop(v);
  for (int v = 0; v < 36; ++v) EXPECT_FALSE(audio->isPlaying(v)) << v;
  audio->play(60, sound, true);  // past the first channels: more are made
  EXPECT_TRUE(audio->isPlaying(60));
  audio->stop(60);
  // Nothing of these plays, and none of them fails loudly.
  audio->play(-1, sound, false);
  audio->play(3, -1, false);
  audio->play(3, 12345, false);
  audio->play(1 << 30, sound, false);
  audio->stop(-1);
  audio->stop(1 << 30);
  EXPECT_FALSE(audio->isPlaying(-1));
  EXPECT_FALSE(audio->isPlaying(3));
  EXPECT_FALSE(audio->isPlaying(1 << 30));
}

TEST_F(MixerAudio, UnusableSoundsAreRefused) {
  EXPECT_EQ(audio->addSound(nullptr), -1);
  EXPECT_EQ(audio->addSound(tone(0, 2, 10)), -1);
  EXPECT_EQ(audio->addSound(tone(44100, 0, 10)), -1);
  EXPECT_EQ(audio->addSound(tone(44100, 9, 10)), -1);
  // An empty sound is accepted and ends at once.
  const int empty = audio->addSound(tone(44100, 2, 0));
  ASSERT_GE(empty, 0);
  audio->play(4, empty, false);
  EXPECT_TRUE(waitUntilStopped(4, 500));
}

// Standard error as a file for the length of a test, to see what reaches it.
class StderrFile {
 public:
  StderrFile() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrFile() { restore(); }
  std::string restore() {
    if (!file_) return "";
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::string text(4096, '\0');
    std::rewind(file_);
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// What ALSA prints without a sound card, and SDL's own log, while a device
// is opened: in the game's log, escaped, never on the terminal.
TEST(LibraryLines, StandardErrorAndSdlsLogGoToTheGamesLogOnly) {
  StderrFile terminal;
  CaptureLog log;
  {
    platform::sdl::LibraryLinesToLog quiet(log, "audio");
    std::fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n");
    const char raw[] = "past stdio \x1b[2J\r\n";
    EXPECT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
    SDL_Log("from SDL");
  }
  std::fprintf(stderr, "after\n");
  EXPECT_EQ(terminal.restore(), "after\n");
  EXPECT_EQ(log.text,
            "audio: from SDL\n"
            "audio: ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
            "audio: past stdio \\x1b[2J\n");
}

// A driver that is not there: the game plays into the silent one, says so in
// the log and counts as silent; nothing reaches the terminal.
TEST(MixerWithoutDevice, AFailingDriverGivesTheSilentDevice) {
  const std::string before = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  ::setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  StderrFile terminal;
  CaptureLog log;
  auto audio = platform::createMixerAudio(log);
  ASSERT_NE(audio, nullptr) << log.text;
  EXPECT_TRUE(audio->silent());
  EXPECT_NE(log.text.find("audio: no audio device"), std::string::npos) << log.text;
  audio.reset();
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  ::setenv("SDL_AUDIODRIVER", before.c_str(), 1);
  EXPECT_EQ(terminal.restore(), "");
}

}  // namespace
}  // namespace kovalmi::testing
