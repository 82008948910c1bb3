// A kit for unit tests of game steps: records what the game asked for,
// answers from values the test sets. Header-only; link nothing platform.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/null_kit.h"
#include "platform/random.h"

namespace kovalmi::testing {

class FakeKit : public platform::NullKit {
 public:
  struct Played {
    int sound;
    int type;
  };
  struct Text {
    int x, y;
    std::string text;
    uint32_t color;
    int size;
  };

  // --- what the test controls (the clock: setNowMs, advanceMs)
  std::set<int> keysDown;
  std::map<int, int>
      soundPlaying;  // handle -> answer of isSoundPlaying (default 0; -1 for handle -1)
  platform::Random random{1};
  std::vector<int> scriptedRandom;  // when non-empty, randomUpTo returns these in order
  std::size_t scriptedIndex = 0;
  Language language = Language::Japanese;  // textLanguage's answer

  // --- what the game did
  std::vector<Played> played;
  std::vector<int> stopped;
  std::vector<Text> texts;
  std::vector<int> randomCalls;  // the n of every randomUpTo(n)
  int fontSize = 0;

  int countPlayed(int sound) const {
    int n = 0;
    for (const auto& p : played) n += p.sound == sound;
    return n;
  }

  int getKeyStateAll(uint8_t keys[256]) override {
    for (int k = 0; k < 256; ++k) keys[k] = keysDown.count(k) ? 1 : 0;
    return 0;
  }
  void setNowMs(int ms) { clock_.setNowMs(ms); }
  void advanceMs(int ms) { clock_.setNowMs(clock_.nowMs() + ms); }
  int randomUpTo(int n) override {
    randomCalls.push_back(n);
    if (scriptedIndex < scriptedRandom.size()) return scriptedRandom[scriptedIndex++];
    return random.upTo(n);
  }
  Language textLanguage() override { return language; }
  int setFontSize(int size) override {
    fontSize = size;
    return 0;
  }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t) override {
    texts.push_back({x, y, text, color, fontSize});
    return 0;
  }
  int loadModel(const char*) override { return -1; }
  int duplicateModel(int) override { return -1; }
  int drawModel(int) override { return 0; }
  int drawModelFrame(int, int) override { return 0; }
  int setModelPosition(int, float, float, float) override { return 0; }
  int setModelRotation(int, float, float, float) override { return 0; }
  int setCameraPositionAndAngles(float, float, float, float, float, float) override { return 0; }
  int loadImage(const char*, int) override { return -1; }
  int loadSound(const char*, int, int) override { return -1; }
  int playSound(int sound, int type, int) override {
    if (sound == -1) return -1;
    played.push_back({sound, type});
    return 0;
  }
  int stopSound(int sound) override {
    if (sound == -1) return -1;
    stopped.push_back(sound);
    return 0;
  }
  int isSoundPlaying(int sound) override {
    auto it = soundPlaying.find(sound);
    if (it != soundPlaying.end()) return it->second;
    return sound == -1 ? -1 : 0;
  }
};

}  // namespace kovalmi::testing
