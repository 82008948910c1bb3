/*
 * Plays the part of a frame loop: press and release calls arrive between frames, then one read
 * fills a zeroed 256-byte key array. Presses carry over from one read to the next, so each test,
 * and each case in the table, starts with its own KeyTaps. The checks cover the order of the
 * readings, the limit on waiting presses, and clearing them.
 */
#include "platform/sdl/key_taps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovalmi::platform::sdl {
namespace {

constexpr int kX = 45;

// Events of one key between frames, one string a frame: 'p' a press, 'r' a
// release; the expected readings, one character a frame: '1' down, '0' up.
struct Case {
  const char* what;
  std::vector<std::string> events;
  std::string expected;
};

TEST(KeyTaps, EveryPressGivesOneFrameDownAndOneUpInOrder) {
  // In "p", "rp", "", "r" the second press comes in the same frame as the first release. That
  // frame must read up, or the two presses would merge into one, so the second shows a frame
  // later: 1, 0, 1, 0.
  const Case cases[] = {
      {"a tap inside one frame", {"pr", "", ""}, "100"},
      {"a key held over frames", {"p", "", "", "r", ""}, "11100"},
      {"two taps inside one frame", {"prpr", "", "", ""}, "1010"},
      {"a tap, then the key pressed and held", {"prp", "", "", "", "r"}, "10110"},
      {"taps faster than frames", {"pr", "pr", "pr", "", "", "", ""}, "1010100"},
      {"a press while the last one is still shown", {"p", "rp", "", "r"}, "1010"},
      {"releases alone change nothing pending", {"r", "", ""}, "000"},
  };
  for (const Case& c : cases) {
    KeyTaps taps;
    std::string got;
    for (std::size_t f = 0; f < c.expected.size(); ++f) {
      if (f < c.events.size()) {
        for (char e : c.events[f]) e == 'p' ? taps.press(kX) : taps.release(kX);
      }
      uint8_t keys[256] = {};
      taps.read(keys);
      got += keys[kX] ? '1' : '0';
      for (int k = 0; k < 256; ++k) {
        if (k != kX) {
          ASSERT_EQ(keys[k], 0) << c.what;
        }
      }
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(KeyTaps, TwentyTapsInAFewFramesAllArrive) {
  KeyTaps taps;
  for (int i = 0; i < 20; ++i) {
    taps.press(kX);
    taps.release(kX);
  }
  int downs = 0;
  // Twenty taps at one frame down and one up take 40 frames; the rest would expose surplus
  // presses.
  for (int f = 0; f < 60; ++f) {
    uint8_t keys[256] = {};
    taps.read(keys);
    // Adding the byte itself counts frames only if a pressed key reads exactly 1.
    downs += keys[kX];
  }
  EXPECT_EQ(downs, 20);
}

TEST(KeyTaps, PendingPressesAreBoundedAndClearedWithTheFocus) {
  KeyTaps taps;
  for (int i = 0; i < 1000; ++i) {
    taps.press(kX);
    taps.release(kX);
  }
  int downs = 0;
  // At two frames a press, 200 frames can show at most 100 presses, so kMaxPending must not exceed
  // that here.
  for (int f = 0; f < 200; ++f) {
    uint8_t keys[256] = {};
    taps.read(keys);
    downs += keys[kX];
  }
  EXPECT_EQ(downs, KeyTaps::kMaxPending);

  taps.press(kX);
  taps.press(kX);
  taps.clear();
  uint8_t keys[256] = {};
  taps.read(keys);
  EXPECT_EQ(keys[kX], 0);
}

}  // namespace
}  // namespace kovalmi::platform::sdl
