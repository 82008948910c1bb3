// The generated game folder: every file of the asset manifest, models that
// the game's reader loads with the right frames where the game logic expects
// them, sounds of the right lengths, and the factory save.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "assets/asset_file.h"
#include "assets/model_data.h"
#include "assets/sound.h"
#include "content_test_support.h"
#include "core/game_state.h"

namespace kovalmi::content_test {
namespace {

namespace fs = std::filesystem;

// File name stems, without folder or extension. The manifest and the line-end test both build
// their paths from this list, so a model added here is checked by both.
const char* const kModels[] = {"dai",  "push", "wa",   "ber",  "ll",    "winer", "susumu", "dooll",
                               "hosi", "loo",  "ranp", "coin", "coin1", "coin2", "coin3",  "coin4"};

// Lists 37 paths relative to the game folder: 16 models, the save, 8 images and 12 sounds. They
// use forward slashes so that they can be compared with generic_string().
std::vector<std::string> manifest() {
  std::vector<std::string> files;
  for (const char* m : kModels) files.push_back(std::string("data/push1/") + m + ".mqo");
  files.push_back("data/push1/Savedata2.dat");
  for (int i = 1; i <= 8; ++i) files.push_back("image/image/loo0" + std::to_string(i) + ".png");
  for (int i = 1; i <= 10; ++i) files.push_back("image/Sound/kouka" + std::to_string(i) + ".wav");
  files.push_back("image/Sound/midi1.wav");
  files.push_back("image/Sound/midi2.ogg");
  return files;
}

TEST(ContentFolder, HoldsEveryManifestFileAndOnlyModelsTexturesAndTheFactorySave) {
  for (const std::string& f : manifest()) EXPECT_TRUE(fs::is_regular_file(kGameDir / f)) << f;
  std::set<std::string> expected;
  for (const std::string& f : manifest()) expected.insert(f);
  // The two image folders are closed: a file outside the manifest fails the test. Only the files
  // directly inside are looked at.
  for (const char* folder : {"image/image", "image/Sound"})
    for (const auto& e : fs::directory_iterator(kGameDir / folder))
      EXPECT_TRUE(expected.count(fs::relative(e.path(), kGameDir).generic_string()))
          << "unexpected " << e.path();
  // This folder is looser, since the textures that the models use have no manifest entry. Any PNG
  // or model may be here, but of other files only the save.
  for (const auto& e : fs::directory_iterator(kGameDir / "data/push1")) {
    const std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext == ".mqo" || ext == ".png" || e.path().filename() == "Savedata2.dat")
        << "unexpected " << e.path();
  }
}

TEST(ContentFolder, ModelsAreMetasequoiaTextWithCrLfLineEnds) {
  for (const char* m : kModels) {
    const std::vector<uint8_t> bytes =
        readBytes(kGameDir / "data/push1" / (std::string(m) + ".mqo"));
    const std::string text(bytes.begin(), bytes.end());
    // rfind with position 0 tests only the start of the text, so this means "begins with".
    ASSERT_EQ(text.rfind("Metasequoia Document\r\nFormat Text Ver 1.0\r\n", 0), 0u) << m;
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        ++lf;
        // The test of i keeps a line feed at the very start from reading before the text. It then
        // counts as a bare one and the totals differ.
        crlf += i > 0 && text[i - 1] == '\r';
      }
    EXPECT_EQ(lf, crlf) << m << ": every line ends in CR LF";
    // Vertex lines are plain decimals: the reader knows no exponent form.
    bool inVertices = false;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end - start);
      // A last line without a line end moves start to the end of the text, which finishes the
      // loop.
      start = end == std::string::npos ? text.size() : end + 2;
      // The header line only switches the check on and is not checked itself, as its letters would
      // fail. The closing brace at one tab switches it off again.
      if (line.rfind("\tvertex ", 0) == 0) {
        inVertices = true;
      } else if (line == "\t}") {
        inVertices = false;
      } else if (inVertices) {
        // A coordinate written as 1e-05 fails here because of its "e".
        EXPECT_EQ(line.find_first_not_of("\t -.0123456789"), std::string::npos)
            << m << ": " << line;
      }
    }
  }
}

// Loads through the game's own reader with the game folder as the working
// directory, exactly as the game finds its files.
class GameFolderModels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is put back in TearDown, which
    // runs even when a test stops at a failed ASSERT.
    saved_ = fs::current_path();
    fs::current_path(kGameDir);
  }
  void TearDown() override { fs::current_path(saved_); }

  std::shared_ptr<const assets::ModelData> load(const std::string& name) {
    assets::AssetFileLayer files;
    // Collects everything the loader logs, so that a problem it only reports, while still
    // returning a model, fails the test as well.
    struct : assets::LogSink {
      void write(std::string_view line) override { text += line; }
      std::string text;
    } log;
    auto model = assets::loadModelFile(files, "data\\push1\\" + name + ".mqo", log);
    // This is an EXPECT, so the model is returned in any case and each caller has to check it for
    // null.
    EXPECT_EQ(log.text.find("Error"), std::string::npos) << name << ": " << log.text;
    return model;
  }

 private:
  fs::path saved_;
};

// Starts inside out, so the first point sets both ends. With no points lo stays above hi, and most
// range checks on it then fail.
struct Bounds {
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  float centre(int axis) const { return (lo[axis] + hi[axis]) / 2; }
};

// World bounds of one frame (or all frames with frame -1), drawn at `origin`,
// turned by pi about y when `turned`, as the scene drawing places the models.
Bounds worldBounds(const assets::ModelData& model, int frame, const float origin[3], bool turned) {
  Bounds b;
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    if (frame >= 0 && static_cast<int>(f) != frame) continue;
    // Frames without a mesh have nothing to measure, and their negative index must not reach the
    // mesh list.
    if (model.frames[f].mesh < 0) continue;
    for (const auto& v : model.meshes[static_cast<std::size_t>(model.frames[f].mesh)].vertices) {
      // Half a turn about y negates x and z and leaves y alone. A vertex at x 145 drawn at the
      // machine's x of 320 therefore lands at 175.
      const float p[3] = {turned ? -v.position[0] : v.position[0], v.position[1],
                          turned ? -v.position[2] : v.position[2]};
      for (int a = 0; a < 3; ++a) {
        b.lo[a] = std::min(b.lo[a], p[a] + origin[a]);
        b.hi[a] = std::max(b.hi[a], p[a] + origin[a]);
      }
    }
  }
  return b;
}

// The world position at which the machine's fixed parts are drawn. The limits in the tests below
// are world coordinates, so they hold only together with this origin.
const float kMachine[3] = {320, -300, 600};
const float kOrigin[3] = {0, 0, 0};

TEST_F(GameFolderModels, EveryModelLoadsWithItsFramesMeshesAndTextures) {
  const struct {
    const char* name;
    std::size_t frames;  // 0 = any number
  } table[] = {{"dai", 0},     {"push", 0},  {"wa", 0},    {"ber", 0},  {"ll", 0},   {"winer", 11},
               {"susumu", 13}, {"dooll", 0}, {"hosi", 6},  {"loo", 8},  {"ranp", 8}, {"coin", 0},
               {"coin1", 0},   {"coin2", 0}, {"coin3", 0}, {"coin4", 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const auto model = load(row.name);
    ASSERT_NE(model, nullptr);
    // Only models with a fixed number of frames are counted. For the others the loop below checks
    // whatever frames they have.
    if (row.frames) {
      EXPECT_EQ(model->frames.size(), row.frames);
    }
    for (const auto& frame : model->frames) {
      EXPECT_TRUE(frame.effectiveVisible) << frame.name;
      EXPECT_GE(frame.mesh, 0) << frame.name << " has no mesh";
    }
    for (const auto& t : model->textures) {
      EXPECT_FALSE(t.colorPath.empty());
      EXPECT_GT(t.image.width, 8) << t.colorPath << " fell back to the white stand-in";
    }
  }
}

TEST_F(GameFolderModels, MovingPartsMeetTheCoinFieldsEdges) {
  const auto push = load("push");
  ASSERT_NE(push, nullptr);
  // Frame -1 takes all frames together. The front edge at z 565 is model z 35, since the turn
  // makes it 600 - 35.
  const Bounds table = worldBounds(*push, -1, kMachine, true);
  EXPECT_NEAR(table.hi[1], -256.0f, 0.01f) << "tier 1 coins ride on the table top";
  EXPECT_LE(table.lo[1], -280.0f) << "the face reaches the stage floor";
  EXPECT_NEAR(table.lo[2], 565.0f, 0.01f) << "front edge at pusherOffset + 565";
  EXPECT_GE(table.hi[2], 880.0f + 146.0f) << "still under the back wall at full stroke";
  EXPECT_GE(table.lo[0], 160.0f);
  EXPECT_LE(table.hi[0], 480.0f);

  const auto bar = load("ber");
  ASSERT_NE(bar, nullptr);
  const Bounds b = worldBounds(*bar, -1, kMachine, true);
  EXPECT_NEAR(b.lo[0], 175.0f, 0.01f) << "paid coins leave at barOffset + 175";
  // Taking the 12 high lip off the top gives the chute surface, so the bar's top is at y -163. The
  // marker's arrow is tested against that same height further down.
  EXPECT_NEAR(b.hi[1] - 12.0f, -175.0f, 0.01f) << "chute surface at y -175 under a 12 high lip";

  const auto pocket = load("ll");
  ASSERT_NE(pocket, nullptr);
  const Bounds p = worldBounds(*pocket, -1, kMachine, true);
  // The limits follow from the mouth and its walls: 50 - 8 = 42 on the left and 85 + 8 = 93 on the
  // right.
  EXPECT_NEAR(p.lo[0], 42.0f, 0.01f);
  EXPECT_NEAR(p.hi[0], 93.0f, 0.01f) << "walls 8 thick around the mouth 50..85";
  EXPECT_NEAR(p.hi[1], -336.0f, 0.01f) << "mouth rim at about y -340";
  EXPECT_LT(p.lo[2], 330.0f) << "under the front edge, where coins fall";

  const auto marker = load("wa");
  ASSERT_NE(marker, nullptr);
  // The marker is drawn at the launcher and not at the machine's origin, so it is measured from
  // there. Its ring lies half a unit above this y.
  const float launcher[3] = {320, -216, 880};
  const Bounds w = worldBounds(*marker, -1, launcher, true);
  EXPECT_NEAR(w.centre(0), 320.0f, 0.5f) << "centred on launcherX";
  EXPECT_NEAR(w.centre(2), 880.0f, 1.0f) << "over the drop point";
  EXPECT_NEAR(w.lo[1], -215.5f, 0.01f) << "ring at the launch height";
  EXPECT_GT(w.hi[1], -163.0f) << "arrow shows above the dispenser bar";
}

TEST_F(GameFolderModels, DisplaysAndLampsKeepTheirPlaceAcrossFrames) {
  const auto reel = load("loo");
  ASSERT_NE(reel, nullptr);
  // Each digit frame is measured alone, because one frame off centre would make the reel jump when
  // the digit changes. A width of 80 on a spacing of 90 leaves a gap of 10.
  for (int f = 0; f < 8; ++f) {
    const Bounds r = worldBounds(*reel, f, kMachine, true);
    EXPECT_NEAR(r.centre(0), 320.0f, 0.01f) << "reels are drawn at 230, 320 and 410";
    EXPECT_LE(r.hi[0] - r.lo[0], 80.0f) << "reels 90 apart must not overlap";
    EXPECT_GT(r.lo[2], 880.0f) << "in front of the panel, behind the chute";
  }
  // The number is how many lamps the model has, half its frames: the unlit ones come first and the
  // lit ones follow in the same order.
  for (const auto& [name, lamps] : {std::pair<const char*, int>{"hosi", 3}, {"ranp", 4}}) {
    SCOPED_TRACE(name);
    const auto model = load(name);
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < lamps; ++i) {
      const Bounds unlit = worldBounds(*model, i, kMachine, true);
      // For the model with 3 lamps, unlit frame 0 is compared with lit frame 3. Equal centres mean
      // that a lamp stays in place when it lights up.
      const Bounds lit = worldBounds(*model, i + lamps, kMachine, true);
      EXPECT_NEAR(unlit.centre(0), lit.centre(0), 0.01f);
      EXPECT_NEAR(unlit.centre(1), lit.centre(1), 0.01f);
      if (i > 0) {
        const Bounds left = worldBounds(*model, i - 1, kMachine, true);
        // Also fixes the order: lamp numbers must rise with world x, which is falling x in the
        // model because of the turn.
        EXPECT_GT(unlit.lo[0], left.hi[0]) << "lamps side by side, not overlapping";
      }
    }
  }
}

// World position of a vertex of a model drawn at the machine's origin, turned.
std::array<float, 3> machineWorld(const assets::MeshVertex& v) {
  // The same placing as worldBounds with turned set, but for a single vertex, for tests that need
  // triangles or corners instead of a whole frame.
  return {kMachine[0] - v.position[0], kMachine[1] + v.position[1], kMachine[2] - v.position[2]};
}

// Glass is drawn translucent over the playfield: no pane may cut into the
// pusher table's walls (x 140..160 and 480..500, up to their caps at y -193,
// z 575..1250), or the wall would show through it doubled. Both sides have
// glass.
TEST_F(GameFolderModels, GlassStandsClearOfThePusherTablesWalls) {
  const auto dai = load("dai");
  ASSERT_NE(dai, nullptr);
  const float walls[2][2] = {{140, 160}, {480, 500}};
  int left = 0, right = 0;
  for (const auto& mesh : dai->meshes)
    for (const auto& part : mesh.parts) {
      // Opaque parts may touch or enter the walls, so only materials with an alpha below 1 are
      // looked at.
      if (dai->materials[static_cast<std::size_t>(part.material)].diffuse.a >= 1.0f) continue;
      // Every three indices make one triangle, and each gets a box of its own. A box around the
      // whole part would span both sides of the machine and seem to cut through the walls.
      for (uint32_t t = 0; t < part.indexCount; t += 3) {
        Bounds b;
        for (uint32_t k = 0; k < 3; ++k) {
          const auto w = machineWorld(mesh.vertices[mesh.indices[part.firstIndex + t + k]]);
          for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], w[a]);
            b.hi[a] = std::max(b.hi[a], w[a]);
          }
        }
        // Counts the triangles that lie wholly outside the outer face of each wall. The two checks
        // after the loops need these.
        left += b.hi[0] < 140.0f;
        right += b.lo[0] > 500.0f;
        for (const auto& wall : walls) {
          // Boxes overlap only when they do so on all three axes, and the strict comparisons let
          // glass touch a wall. A slanted triangle can fail through its box alone, so the test is
          // stricter than the true shape.
          const bool overlaps = b.lo[0] < wall[1] && b.hi[0] > wall[0] && b.lo[1] < -193.0f &&
                                b.hi[1] > -300.0f && b.lo[2] < 1250.0f && b.hi[2] > 575.0f;
          EXPECT_FALSE(overlaps) << "a translucent triangle at x " << b.lo[0] << ".." << b.hi[0]
                                 << ", y " << b.lo[1] << ".." << b.hi[1] << ", z " << b.lo[2]
                                 << ".." << b.hi[2] << " cuts into the wall at x " << wall[0];
        }
      }
    }
  // Without these two checks a cabinet with no glass at all would pass, since the loop would find
  // nothing to test.
  EXPECT_GT(left, 0) << "no glass beside the left wall";
  EXPECT_GT(right, 0) << "no glass beside the right wall";
}

// The stage floor's painted shade: grey vertex colours (alpha 1, so the
// floor stays solid), full light on the open floor in front of the pusher,
// clearly darker against the cabinet's sides, the decks' front faces and
// under the back panel.
TEST_F(GameFolderModels, StageFloorIsShadedTowardItsWalls) {
  const auto dai = load("dai");
  ASSERT_NE(dai, nullptr);
  const assets::Mesh* stage = nullptr;
  for (const auto& frame : dai->frames)
    if (frame.name == "stage" && frame.mesh >= 0)
      stage = &dai->meshes[static_cast<std::size_t>(frame.mesh)];
  ASSERT_NE(stage, nullptr);
  // The colours read below mean something only when the file gave the mesh some, so the test stops
  // here otherwise.
  ASSERT_TRUE(stage->hasVertexColors);
  // The open floor has to stay first in this list, because its brightness is the measure for all
  // the other places.
  const struct {
    const char* where;
    float x, z;
    float lo, hi;  // light left, as a share of the open floor's
  } places[] = {{"open floor in front of the pusher", 320, 330, 0.99f, 1.01f},
                {"against the left side", 45, 330, 0.3f, 0.65f},
                {"against the right side", 600, 560, 0.3f, 0.65f},
                {"at the left deck's front", 65, 590, 0.2f, 0.6f},
                {"under the back panel", 320, 1250, 0.3f, 0.5f}};
  float open = -1.0f;
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    bool found = false;
    for (const auto& v : stage->vertices) {
      const auto w = machineWorld(v);
      // Picks floor vertices by their place at y -280. The normal must point up, which leaves out
      // the walls that share the same corner.
      if (std::fabs(w[0] - place.x) > 0.01f || std::fabs(w[1] + 280.0f) > 0.01f ||
          std::fabs(w[2] - place.z) > 0.01f || v.normal[1] < 0.99f)
        continue;
      found = true;
      EXPECT_FLOAT_EQ(v.color[0], v.color[1]);
      EXPECT_FLOAT_EQ(v.color[1], v.color[2]);
      EXPECT_FLOAT_EQ(v.color[3], 1.0f);
      // Set once, by the first vertex found. If the open floor has a grey of 0.8, the left side
      // must then lie between 0.24 and 0.52.
      if (open < 0) open = v.color[0];
      EXPECT_GE(v.color[0], place.lo * open);
      EXPECT_LE(v.color[0], place.hi * open);
    }
    // A place with no matching vertex would otherwise pass without one colour being checked. The x
    // and z values must therefore be real corners of the floor mesh.
    EXPECT_TRUE(found) << "no floor corner at x " << place.x << ", z " << place.z;
  }
}

TEST_F(GameFolderModels, CoinsAreThirtyAcrossAndRestOnTheirY) {
  for (const char* name : {"coin", "coin1", "coin2", "coin3", "coin4"}) {
    SCOPED_TRACE(name);
    const auto coin = load(name);
    ASSERT_NE(coin, nullptr);
    const bool turned = std::strcmp(name, "coin") != 0;  // only special coins are turned
    // Drawn at the zero origin, so the bounds are the model's own: the underside at y 0 and the
    // top at 5. A coin's y is therefore the height of its lower face.
    const Bounds c = worldBounds(*coin, -1, kOrigin, turned);
    EXPECT_NEAR(c.lo[1], 0.0f, 0.01f);
    EXPECT_NEAR(c.hi[1], 5.0f, 0.01f);
    EXPECT_NEAR(c.hi[0] - c.lo[0], 30.0f, 0.1f);
    // The depth gets a wider tolerance than the width.
    EXPECT_NEAR(c.hi[2] - c.lo[2], 30.0f, 0.2f);
    EXPECT_NEAR(c.centre(0), 0.0f, 0.1f);
  }
}

// --- sounds -------------------------------------------------------------------

assets::Pcm decode(const std::string& name) {
  const std::vector<uint8_t> bytes = readBytes(kGameDir / "image/Sound" / name);
  assets::Pcm pcm;
  std::string error;
  // A failed decode is reported here but does not stop the caller. Callers that index into the
  // samples check the number of frames first.
  EXPECT_TRUE(assets::decodeSound(bytes.data(), bytes.size(), pcm, &error))
      << name << ": " << error;
  return pcm;
}

// The level over all samples of all channels, as a share of full scale: a constant 3277 gives
// about 0.1. An empty sound gives 0 because the divisor is at least 1.
double rms(const assets::Pcm& pcm) {
  double sum = 0;
  for (int16_t s : pcm.samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / std::max<std::size_t>(1, pcm.samples.size())) / 32768.0;
}

// The RMS level in dB of full scale of the loudest 300 ms (all of a shorter
// sound): how loud a sound is heard, whatever its length.
double loudnessDb(const assets::Pcm& pcm) {
  const std::size_t n = pcm.frames();
  // At 44.1 kHz the window is 13230 frames. A shorter sound uses its own length, so it is measured
  // once, as a whole.
  const std::size_t window =
      std::min<std::size_t>(n, static_cast<std::size_t>(pcm.sampleRate) * 3 / 10);
  double sum = 0, best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the first channel is measured.
    const double v = pcm.samples[i * static_cast<std::size_t>(pcm.channels)] / 32768.0;
    sum += v * v;
    // Once the window is full, the frame that leaves it is taken off the sum. This gives every
    // window's total in one pass instead of adding each one up afresh.
    if (i >= window) {
      const double old =
          pcm.samples[(i - window) * static_cast<std::size_t>(pcm.channels)] / 32768.0;
      sum -= old * old;
    }
    // Sums of a window that is not yet full are left out, as they cover less time than the divisor
    // says.
    if (i + 1 >= window) best = std::max(best, sum);
  }
  // The sum holds squares, so the factor is 10 and not 20: a steady half of full scale has a mean
  // square of 0.25, about -6 dB. The lower limit turns silence into -120 dB instead of the
  // logarithm of zero.
  return 10.0 *
         std::log10(std::max(best / static_cast<double>(std::max<std::size_t>(window, 1)), 1e-12));
}

// Every sound at the mixer's 44.1 kHz (nothing resampled); the effects as
// loud as each other within 3 dB of their mean; the music below the
// quietest effect.
TEST(ContentSounds, RateAndLevelsAreBalanced) {
  double effects[10];
  double sum = 0;
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "kouka" + std::to_string(i) + ".wav";
    const assets::Pcm pcm = decode(name);
    EXPECT_EQ(pcm.sampleRate, 44100) << name;
    // Levels are stored first and compared in a second loop, because the mean is known only after
    // all ten.
    effects[i - 1] = loudnessDb(pcm);
    sum += effects[i - 1];
  }
  const double mean = sum / 10;
  double quietest = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(effects[i], mean, 3.0) << "kouka" << i + 1 << " against the effects' mean";
    // The first effect sets the starting value, so the result is always one of the measured
    // levels.
    quietest = i ? std::min(quietest, effects[i]) : effects[i];
  }
  for (const char* name : {"midi1.wav", "midi2.ogg"}) {
    const assets::Pcm pcm = decode(name);
    EXPECT_EQ(pcm.sampleRate, 44100) << name;
    // The music has to stay a further 2 dB down: with the quietest effect at -20 dB it must be
    // under -22.
    EXPECT_LT(loudnessDb(pcm), quietest - 2.0) << name << " is not under the effects";
  }
}

TEST(ContentSounds, EffectsHaveTheirLengthsAndAreAudibleWithoutClipping) {
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "kouka" + std::to_string(i) + ".wav";
    SCOPED_TRACE(name);
    const assets::Pcm pcm = decode(name);
    ASSERT_GT(pcm.frames(), 0u);
    const int64_t ms = pcm.lengthMs();
    // These two are checked to the exact frame, 88200 at 44.1 kHz, while the others only need to
    // fall within a range.
    if (i == 7 || i == 10) {
      // The reels spin, and the camera shakes, for as long as these play:
      // another length would change what the machine does.
      EXPECT_EQ(pcm.frames(), static_cast<std::size_t>(2 * pcm.sampleRate));
      EXPECT_EQ(ms, 2000);
    } else {
      EXPECT_GE(ms, 150);
      EXPECT_LE(ms, 2000);
    }
    int peak = 0;
    // Widened to int before abs, because the size of -32768 does not fit in 16 bits.
    for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 8000);
    // Stays below the 16-bit limit of 32767, so a waveform cut off at full scale fails. The lower
    // bound catches a sound that is nearly silent.
    EXPECT_LT(peak, 32000);
    EXPECT_GT(rms(pcm), 0.03);
    // back() is safe to read because the ASSERT above made sure that the sound has frames.
    EXPECT_LT(std::abs(pcm.samples.back()), 200) << "ends in silence, no click";
  }
}

TEST(ContentSounds, MusicLoopsHaveTheirLengthsAndJoinWithoutAJump) {
  const struct {
    const char* name;
    int minMs, maxMs;
  } table[] = {{"midi1.wav", 15000, 30000}, {"midi2.ogg", 30000, 60000}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const assets::Pcm pcm = decode(row.name);
    // Stops the test on a failed or tiny decode, since the code below takes a percentile and reads
    // both ends of the samples.
    ASSERT_GT(pcm.frames(), 1000u);
    EXPECT_GE(pcm.lengthMs(), row.minMs);
    EXPECT_LE(pcm.lengthMs(), row.maxMs);
    EXPECT_GT(rms(pcm), 0.05);
    // The step from the last sample back to the first must look like any
    // step inside the music: no larger than what the music itself does 99%
    // of the time.
    const int ch = pcm.channels;
    // Steps are taken from frame to frame in the first channel. Neighbouring samples of a stereo
    // sound belong to different channels and would give false jumps.
    std::vector<int> steps;
    for (std::size_t i = ch; i < pcm.samples.size(); i += ch)
      steps.push_back(std::abs(pcm.samples[i] - pcm.samples[i - ch]));
    std::sort(steps.begin(), steps.end());
    // After sorting, this is the step that about 99% of the others do not exceed: with 1000 steps
    // it is the one at index 990.
    const int typical = steps[steps.size() * 99 / 100];
    // Each channel is joined to itself. In stereo, channel 0 pairs with the second to last sample
    // and channel 1 with the last.
    for (int c = 0; c < ch; ++c) {
      const int seam = std::abs(pcm.samples[static_cast<std::size_t>(c)] -
                                pcm.samples[pcm.samples.size() - static_cast<std::size_t>(ch - c)]);
      EXPECT_LE(seam, typical) << "loop seam jumps by " << seam;
    }
  }
}

// --- the factory save -----------------------------------------------------------

GameState readSave(const fs::path& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  GameState s{};
  EXPECT_EQ(bytes.size(), sizeof(GameState));
  // The bytes are copied only when the size fits exactly. Otherwise the state stays zeroed, and
  // the EXPECT above has already marked the test as failed.
  if (bytes.size() == sizeof(GameState)) std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

TEST(ContentFactorySave, IsAFreshMachineCoveredWithSettledCoins) {
  const GameState s = readSave(kGameDir / "data/push1/Savedata2.dat");
  int onTable = 0, onStage = 0;
  for (int i = 0; i < kMaxCoins; ++i) {
    const int st = s.coins.state[i];
    // Relies on the order of the enum: every state that a settled coin may have lies from OnPusher
    // to LowerFront. An ASSERT is used because the sorting below would be wrong for any other
    // state.
    ASSERT_TRUE(st == Free || (st >= OnPusher && st <= LowerFront))
        << "slot " << i << " state " << st;
    if (st == Free) continue;
    EXPECT_EQ(s.coins.kind[i], 0);
    // Coins falling from the pusher count as table coins, so they must keep within the table's
    // limits too.
    if (st == OnPusher || st == FallingFromPusher) {
      ++onTable;
      // The table's walls have their inner faces at x 160 and 480, and coins are 30 across. A
      // centre must therefore stay between 160 + 15 and 480 - 15.
      EXPECT_GE(s.coins.x[i], 175.0f);
      EXPECT_LE(s.coins.x[i], 465.0f);
      EXPECT_LE(s.coins.z[i], 880.0f);
    } else {
      // All other occupied slots belong to the lower stage, with its wider limits. These are
      // strict, so a centre exactly on an edge fails.
      ++onStage;
      EXPECT_GT(s.coins.x[i], 45.0f);
      EXPECT_LT(s.coins.x[i], 600.0f);
      EXPECT_GT(s.coins.z[i], 330.0f);
    }
  }
  EXPECT_GE(onTable, 40) << "the pusher table is covered";
  EXPECT_GE(onStage, 150) << "the lower stage is covered";
  // Upper limit for both areas together, which leaves at least 200 of the 1000 slots free for
  // coins that play adds.
  EXPECT_LE(onTable + onStage, 800);
  EXPECT_EQ(s.handCoins, 500);
  EXPECT_EQ(s.payoutPending, 0);
  EXPECT_EQ(s.spinStock, 0);
  EXPECT_EQ(s.bonusPhase, BonusPhase::None);
  EXPECT_EQ(s.bonusView, 0);
  EXPECT_EQ(s.starCount, 0);
  EXPECT_EQ(s.winDisplay, 0);
  EXPECT_EQ(s.lostCount + s.returnedCount + s.launchedCount + s.dispensedCount, 0);
  for (int32_t k : s.specialQueue) EXPECT_EQ(k, 0);
  // Either direction is accepted, as the save may catch the pusher on its way out or back.
  EXPECT_TRUE(s.pusherDirection == 0 || s.pusherDirection == 1);
}

TEST(ContentGenerator, MakesTheSameFilesEveryTime) {
  // The second run writes to a folder of its own, so the game folder that the other tests read is
  // left untouched.
  ScratchDir out("regen");
  ASSERT_EQ(std::system((kGenerator.string() + " " + out.path().string()).c_str()), 0);
  std::size_t compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(out.path())) {
    // The recursive walk also returns the folders themselves, which have no bytes to compare.
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), out.path());
    // The relative path finds the partner file in the game folder. Whole contents are compared, so
    // a time stamp or an unseeded random value in the output would show up here.
    EXPECT_EQ(readBytes(e.path()), readBytes(kGameDir / rel)) << rel;
    ++compared;
  }
  // A run that wrote nothing would pass the loop without a single comparison. More files than the
  // manifest lists are fine, since textures are generated too.
  EXPECT_GE(compared, manifest().size());
}

TEST(ContentGenerator, RefusesAMissingOutputFolderArgument) {
  // Only a non-zero status is asked for, not a particular one. The error text is expected here, so
  // it is kept out of the test's output.
  EXPECT_NE(std::system((kGenerator.string() + " 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace kovalmi::content_test
