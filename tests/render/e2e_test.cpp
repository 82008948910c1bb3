// The real game, headless, with the generated content: the pictures its
// screenshots show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/image.h"
#include "core/game_state.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kovalmi-render-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(KOVALMI_GAME_DIR, dir / "game", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Runs the game headless for `frames` frames with screenshots; the exit code.
  int run(int frames, const std::vector<int>& shots, const std::string& prefix = "",
          const std::string& mode = "--headless") {
    std::string command = prefix + " '" + KOVALMI_BINARY + "' " + mode + " --seed 7 -C '" +
                          (dir / "game").string() + "' --frames " + std::to_string(frames) +
                          " --log '" + (dir / "log.txt").string() + "'";
    for (int f : shots) {
      command += " --screenshot " + std::to_string(f) + ":'" + shotPath(f).string() + "'";
    }
    command += " 2>'" + (dir / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path shotPath(int frame) const { return dir / ("shot" + std::to_string(frame) + ".png"); }

  assets::Image load(int frame) {
    std::ifstream in(shotPath(frame), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    assets::Image image;
    std::string error;
    EXPECT_TRUE(assets::decodeImage(bytes.data(), bytes.size(), image, &error))
        << shotPath(frame) << ": " << error;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    return image;
  }

  // The saved machine in the copied game folder (from the factory file).
  GameState readFactory() {
    GameState s{};
    std::ifstream in(dir / "game/data/push1/Savedata2.dat", std::ios::binary);
    in.read(reinterpret_cast<char*>(&s), sizeof s);
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof s));
    return s;
  }
  void writeSave(const GameState& s) {
    std::ofstream out(dir / "game/data/Savedata.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&s), sizeof s);
  }
  std::string log() {
    std::ifstream in(dir / "log.txt");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  fs::path dir;
};

Rgb at(const assets::Image& image, int x, int y) {
  const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * 640 + x) * 4;
  return {p[0], p[1], p[2]};
}

int countColour(const assets::Image& image, Rgb c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = at(image, x, y);
      n += p.r == c.r && p.g == c.g && p.b == c.b;
    }
  return n;
}

// Where a world point appears from the game's normal view: the camera at
// (320, 0, 100) looking 30° down, vertical field of view 60°.
void project(float x, float y, float z, int& px, int& py) {
  const double s = 0.5, c = std::sqrt(3.0) / 2.0, d = 240.0 * std::sqrt(3.0);
  const double dx = x - 320.0, dy = y - 0.0, dz = z - 100.0;
  const double depth = -dy * s + dz * c;
  const double up = dy * c + dz * s;
  px = static_cast<int>(std::floor(320.0 + dx / depth * d));
  py = static_cast<int>(std::floor(240.0 - up / depth * d));
}

TEST_F(Screenshots, LoadingTextThenMachineCoinsAndHud) {
  ASSERT_EQ(run(40, {1, 40}), 0);
  const std::string text = log();
  int loaded = 0;
  for (size_t at = text.find("loaded "); at != std::string::npos; at = text.find("loaded ", at + 1))
    ++loaded;
  EXPECT_EQ(loaded, 16 + 8 + 12) << text;

  // Frame 1: only the red loading message, right of and below (10, 450).
  const assets::Image first = load(1);
  const Rgb red{255, 0, 0};
  const int message = countColour(first, red, 10, 450, 640, 480);
  EXPECT_GT(message, 300);
  EXPECT_GT(countColour(first, red, 10, 450, 60, 480), 20);  // starts at its place
  EXPECT_EQ(countColour(first, red, 0, 0, 640, 480), message);
  EXPECT_EQ(countColour(first, {0, 0, 0}, 0, 0, 640, 480) + message, 640 * 480);

  // Frame 40: the HUD counters in yellow at (385, 10) and (385, 35), the
  // frame rate in red at (550, 460), the machine all over the picture.
  const assets::Image later = load(40);
  const Rgb yellow{200, 200, 0};
  EXPECT_GT(countColour(later, yellow, 385, 10, 640, 35), 100);
  EXPECT_GT(countColour(later, yellow, 385, 35, 640, 60), 100);
  EXPECT_GT(countColour(later, red, 550, 460, 640, 480), 30);
  int black = countColour(later, {0, 0, 0}, 0, 0, 640, 480);
  EXPECT_LT(black, 640 * 480 / 4);
  // Many different colours, in every quarter of the picture.
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      std::vector<bool> seen(1 << 15);
      int distinct = 0;
      for (int y = qy * 240; y < qy * 240 + 240; ++y)
        for (int x = qx * 320; x < qx * 320 + 320; ++x) {
          const Rgb p = at(later, x, y);
          const int key = (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3);
          if (!seen[key]) seen[key] = true, ++distinct;
        }
      EXPECT_GT(distinct, 20) << "quarter " << qx << "," << qy;
    }
}

// The first game frame draws the machine before the game has set its
// camera; it is never shown: frame 2 is still the loading picture, byte for
// byte, frame 3 the machine (without the dark stripes of that camera).
TEST_F(Screenshots, NoPictureBeforeTheGameSetsItsCamera) {
  ASSERT_EQ(run(3, {1, 2, 3}), 0);
  const assets::Image loading = load(1), second = load(2), machine = load(3);
  EXPECT_EQ(second.rgba, loading.rgba);
  EXPECT_LT(countColour(machine, {0, 0, 0}, 0, 0, 640, 480), 640 * 480 / 4);
  EXPECT_GT(countColour(machine, {200, 200, 0}, 385, 10, 640, 60), 200);  // the HUD
}

// Three lone coins resting on the lower stage show at their places; the same
// run without them shows the bare stage there.
TEST_F(Screenshots, CoinsAreDrawnWhereTheyLie) {
  GameState s = readFactory();
  for (int i = 0; i < kMaxCoins; ++i) s.coins.state[i] = Free;
  GameState empty = s;
  struct Lone {
    int slot, kind;
    float x, z;
  } coins[] = {{3, 0, 200.0f, 450.0f}, {10, 0, 440.0f, 500.0f}, {600, 2, 320.0f, 420.0f}};
  for (const Lone& c : coins) {
    s.coins.state[c.slot] = LowerFront;
    s.coins.tier[c.slot] = 3;
    s.coins.kind[c.slot] = c.kind;
    s.coins.x[c.slot] = c.x;
    s.coins.y[c.slot] = -280.0f;
    s.coins.z[c.slot] = c.z;
  }
  writeSave(s);
  ASSERT_EQ(run(30, {30}), 0);
  const assets::Image withCoins = load(30);
  fs::rename(shotPath(30), dir / "with-coins.png");
  writeSave(empty);
  ASSERT_EQ(run(30, {30}), 0);
  const assets::Image without = load(30);

  auto differs = [&](int x, int y) {
    const Rgb a = at(withCoins, x, y), b = at(without, x, y);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
  };
  int centres[3][2];
  for (int k = 0; k < 3; ++k) {
    const Lone& c = coins[k];
    project(c.x, -277.5f, c.z, centres[k][0], centres[k][1]);  // mid-thickness
    int changed = 0;
    for (int y = centres[k][1] - 6; y <= centres[k][1] + 6; ++y)
      for (int x = centres[k][0] - 10; x <= centres[k][0] + 10; ++x) changed += differs(x, y);
    EXPECT_GT(changed, 100) << "coin in slot " << c.slot << " around pixel " << centres[k][0] << ","
                            << centres[k][1];
  }
  // Nothing changes away from the coins (a coin of radius 15 is under 30
  // pixels wide from this far).
  int stray = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (!differs(x, y)) continue;
      bool near = false;
      for (const auto& c : centres)
        near = near || (std::abs(x - c[0]) <= 30 && std::abs(y - c[1]) <= 30);
      stray += !near;
    }
  EXPECT_EQ(stray, 0);
}

// The windowed game on a bare X server (no window manager): it runs its
// frames on the real clock, shows the picture and quits on the frame limit.
double luminance(Rgb p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

// The picture is anti-aliased: the top inner edge of the left side wall of
// the pusher (x 160, y -193, from z 620 to 900) is a straight slanted line
// in the normal view. In the rows where its two sides differ clearly, the
// pixels across it pass through an intermediate shade (a stair-stepped edge
// jumps from one side's colour to the other's).
TEST_F(Screenshots, SlantedEdgesOfTheMachineAreSmoothed) {
  ASSERT_EQ(run(80, {80}), 0);
  const assets::Image shot = load(80);
  int x0, y0, x1, y1;
  project(160, -193, 620, x0, y0);
  project(160, -193, 900, x1, y1);
  ASSERT_GT(y0 - y1, 40) << "the edge spans rows " << y1 << ".." << y0;
  int rows = 0, smooth = 0;
  for (int y = y1 + 2; y < y0 - 1; ++y) {
    const double t = (y + 0.5 - y0) / static_cast<double>(y1 - y0);
    const int x = static_cast<int>(std::floor(x0 + t * (x1 - x0)));
    const double a = luminance(at(shot, x - 6, y)), b = luminance(at(shot, x + 6, y));
    if (std::fabs(a - b) < 30) continue;  // no clear edge in this row
    ++rows;
    const double lo = std::min(a, b), hi = std::max(a, b), margin = 0.15 * (hi - lo);
    bool between = false;
    for (int dx = -3; dx <= 3; ++dx) {
      const double v = luminance(at(shot, x + dx, y));
      between = between || (v > lo + margin && v < hi - margin);
    }
    smooth += between;
  }
  ASSERT_GE(rows, 15);
  EXPECT_GE(smooth * 10, rows * 7)
      << smooth << " of " << rows << " rows pass through a middle shade";
}

// WCAG contrast ratio of a pixel against the HUD's yellow (200, 200, 0).
double contrastWithYellow(Rgb p) {
  const auto linear = [](int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto lum = [&](Rgb q) {
    return 0.2126 * linear(q.r) + 0.7152 * linear(q.g) + 0.0722 * linear(q.b);
  };
  const double a = lum(p), y = lum({200, 200, 0});
  return (std::max(a, y) + 0.05) / (std::min(a, y) + 0.05);
}

// The HUD stands over calm, dark ground in both views and both languages: in
// every box the texts use, at least 95 % of the pixels that are not text have
// 3:1 contrast or more with the yellow counters.
TEST_F(Screenshots, HudTextsStandOverDarkGroundInBothViewsAndLanguages) {
  struct Box {
    const char* what;
    int x0, y0, x1, y1;
    bool bonusOnly;
  };
  const Box boxes[] = {{"payout and hand counters", 385, 10, 640, 60, false},
                       {"frame rate", 550, 460, 640, 480, false},
                       {"bonus time", 10, 10, 260, 35, true},
                       {"bonus coins to get", 10, 440, 160, 465, true}};
  for (const bool bonus : {false, true})
    for (const char* language : {"ja", "en"}) {
      SCOPED_TRACE(std::string(bonus ? "bonus view, " : "normal view, ") + language);
      GameState s = readFactory();
      if (bonus) {
        s.bonusView = 1;
        s.bonusPhase = BonusPhase::Running;
        s.bonusCoinsLeft = 25;
        s.bonusTimeLeft = 900000;
      }
      writeSave(s);
      ASSERT_EQ(run(60, {60}, "", std::string("--headless --lang ") + language), 0);
      const assets::Image shot = load(60);
      for (const Box& box : boxes) {
        if (box.bonusOnly && !bonus) continue;
        int ground = 0, calm = 0;
        for (int y = box.y0; y < box.y1; ++y)
          for (int x = box.x0; x < box.x1; ++x) {
            const Rgb p = at(shot, x, y);
            const bool text =
                (p.r == 200 && p.g == 200 && p.b == 0) || (p.r == 255 && p.g == 0 && p.b == 0);
            if (text) continue;
            ++ground;
            calm += contrastWithYellow(p) >= 3.0;
          }
        EXPECT_GE(calm * 100, ground * 95)
            << box.what << ": " << 100.0 * calm / ground << " % of the ground has 3:1 contrast";
      }
    }
}

TEST_F(Screenshots, WindowedUnderXvfb) {
  if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  // The test environment may pin SDL to its offscreen driver; a window needs X.
  ASSERT_EQ(run(12, {12}, "env -u SDL_VIDEODRIVER xvfb-run -a", ""), 0);
  const std::string text = log();
  EXPECT_EQ(text.find("video:"), std::string::npos) << text;
  const assets::Image picture = load(12);
  EXPECT_GT(countColour(picture, {200, 200, 0}, 385, 10, 640, 60), 200);
  EXPECT_LT(countColour(picture, {0, 0, 0}, 0, 0, 640, 480), 640 * 480 / 4);
}

}  // namespace
}  // namespace kovalmi
