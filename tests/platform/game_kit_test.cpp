/*
 * Drives GameKit through spy backends that turn renderer, video and audio calls into short
 * strings, so a test can compare a run's call order with an expected list. The fixture owns those
 * logs and a temporary working folder, and the factories from spyBackends() write into them. A
 * typical test fills KitOptions, builds a kit, calls kitInit, then goes through clearScreen, draw
 * calls and flipScreen for each frame. Sound timing runs on VirtualClock, which the tests move
 * with waitFrameEnd, and the last test uses VirtualAudio directly without a kit.
 */
#include "platform/game_kit.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/clocks.h"
#include "platform/virtual_audio.h"
#include "support/temp_dir.h"
#include "support/test_sounds.h"

namespace kovalmi::platform {
namespace {

namespace fs = std::filesystem;

// --- doubles ------------------------------------------------------------------

struct RendererLog {
  // One list takes both renderer and video calls, so the order between them, such as "end" before
  // "present", can be checked.
  std::vector<std::string> calls;
  int drawnModels = 0;
  std::vector<std::string> notices;  // "text ms"
  // Kept apart from calls, as are the notices, so the expected call lists need not mention them.
  std::vector<Resolution> resolutions;
};

// Coordinates are cut to whole numbers in the log: a model at 100.0f is written as "at 100".
// Values that differ by a fraction look the same here.
class SpyRenderer final : public Renderer {
 public:
  explicit SpyRenderer(RendererLog& log) : log_(log) {}
  void beginFrame() override { log_.calls.push_back("begin"); }
  // Logs x alone, so a test that wants to tell two cameras apart has to give them different x
  // values.
  void setCamera(float x, float, float, float, float, float) override {
    log_.calls.push_back("camera " + std::to_string(static_cast<int>(x)));
  }
  void setDefaultCamera() override { log_.calls.push_back("default camera"); }
  // The frame number is logged as it arrives. A whole model drawn with drawModel shows up as -1,
  // as the screenshot test expects.
  void drawModel(const std::shared_ptr<const assets::ModelData>&, int frame,
                 const float position[3], const float[3], int) override {
    log_.calls.push_back("model " + std::to_string(frame) + " at " +
                         std::to_string(static_cast<int>(position[0])));
    ++log_.drawnModels;
  }
  void drawText(int x, int y, std::string_view utf8, uint32_t, int size) override {
    log_.calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " +
                         std::string(utf8) + " @" + std::to_string(size));
  }
  void endFrame() override { log_.calls.push_back("end"); }
  // Fills every byte, alpha included, with 200 and reports success, which gives the screenshot
  // path a picture whose size matches its buffer. The cast comes first so that the whole product
  // is computed in size_t.
  bool readPixels(assets::Image& out) override {
    log_.calls.push_back("read");
    out.width = kScreenWidth;
    out.height = kScreenHeight;
    out.rgba.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 200);
    return true;
  }

 private:
  RendererLog& log_;
};

// Holds its own SpyRenderer on the same log, which is what interleaves "open" and "present" with
// the drawing calls.
class SpyVideo final : public Video {
 public:
  // Both pointers may be null. They are kept and read at each call, so a test can press a key or
  // ask to quit after kitInit, and the pointed-to data must outlive the kit.
  SpyVideo(RendererLog& log, bool* quit, const uint8_t* keys)
      : renderer_(log), log_(log), quit_(quit), keys_(keys) {}
  bool open(const char* title, int w, int h, bool visible) override {
    log_.calls.push_back(std::string("open ") + title + " " + std::to_string(w) + "x" +
                         std::to_string(h) + (visible ? " visible" : " hidden"));
    return true;
  }
  bool pumpEvents() override { return quit_ && *quit_; }
  // Writes all 256 entries, with zeros when there is no key source, so nothing from the caller's
  // buffer is left over.
  void keyboard(uint8_t keys[256]) override {
    for (int k = 0; k < 256; ++k) keys[k] = keys_ ? keys_[k] : 0;
  }
  Renderer* renderer() override { return &renderer_; }
  void present() override { log_.calls.push_back("present"); }
  void showNotice(const std::string& text, int ms) override {
    log_.notices.push_back(text + " " + std::to_string(ms));
  }
  void setResolution(Resolution r) override { log_.resolutions.push_back(r); }
  // The byte count is logged beside the size, so lost pixel data would show: a 3x2 RGBA icon gives
  // "icon 3x2 24".
  void setIcon(const assets::Image& icon) override {
    log_.calls.push_back("icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height) +
                         " " + std::to_string(icon.rgba.size()));
  }

 private:
  // Declared before log_ and so constructed first; the constructor passes it the parameter, not
  // the member, which is not bound yet at that point.
  SpyRenderer renderer_;
  RendererLog& log_;
  bool* quit_;
  const uint8_t* keys_;
};

// An audio device whose voices play exactly while the test says so.
struct AudioLog {
  std::vector<std::string> calls;
  // A voice stays here until stop() or until the test erases it, which stands for a sound that has
  // run out.
  std::set<int> playing;
  bool silent = false;  // the device plays into nothing
};

// Sound numbers count from 0 for each device, so the first sound loaded into a kit appears as s0
// and the second as s1.
class SpyAudio final : public AudioDevice {
 public:
  explicit SpyAudio(AudioLog& log) : log_(log) {}
  int addSound(std::shared_ptr<const assets::Pcm>) override { return next_++; }
  void play(int voice, int sound, bool loop) override {
    log_.calls.push_back("play v" + std::to_string(voice) + " s" + std::to_string(sound) +
                         (loop ? " loop" : ""));
    // Restarting a busy voice leaves the set as it was; the restart can be seen in calls alone.
    log_.playing.insert(voice);
  }
  void stop(int voice) override {
    log_.calls.push_back("stop v" + std::to_string(voice));
    log_.playing.erase(voice);
  }
  bool isPlaying(int voice) override { return log_.playing.count(voice) > 0; }
  bool silent() const override { return log_.silent; }

 private:
  AudioLog& log_;
  int next_ = 0;
};

// Gives three frames, one for each result of drawModelFrame: frame 0 can be drawn, frame 1 has no
// mesh, and frame 2 has a mesh but is hidden.
std::shared_ptr<const assets::ModelData> twoFrameModel() {
  auto data = std::make_shared<assets::ModelData>();
  data->frames.resize(3);
  data->frames[0].mesh = 0;
  data->frames[1].mesh = -1;  // a frame without a mesh
  data->frames[2].mesh = 1;
  // The hidden frame keeps a valid mesh, so its result of 0 must come from visibility and not from
  // a missing mesh.
  data->frames[2].effectiveVisible = false;
  data->meshes.resize(2);
  return data;
}

// Runs each test in a fresh folder, which is where the asset layer looks.
class GameKitTest : public ::testing::Test {
 protected:
  // The working folder belongs to the whole process, so the old one is saved first. The snd folder
  // has to exist before writeFile("snd/a.wav"), because an ofstream does not create folders.
  void SetUp() override {
    start_ = fs::current_path();
    dir_ = temp_.path();
    fs::create_directories(dir_ / "snd");
    fs::current_path(dir_);
  }
  // Runs before temp_ is destroyed, so the process has left the folder by the time it is removed.
  void TearDown() override { fs::current_path(start_); }

  // The stream is a temporary, closed at the end of the statement, so a kit can read the complete
  // file right after this returns.
  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // The video and audio factories capture the fixture, and the video factory also copies the two
  // pointers. A kit built from them must not outlive the fixture or the quit and keys variables of
  // the test.
  KitBackends spyBackends(bool* quit = nullptr, const uint8_t* keys = nullptr) {
    KitBackends b;
    b.video = [this, quit, keys](assets::LogSink&, bool) {
      return std::make_unique<SpyVideo>(video_, quit, keys);
    };
    b.audio = [this](assets::LogSink&) { return std::make_unique<SpyAudio>(audio_); };
    // A virtual clock is used for windowed kits too, so those tests do not depend on real time.
    b.clock = [] { return std::make_unique<VirtualClock>(); };
    // Model files are not read: any path but "missing.mqo" gives a new three-frame model.
    b.model = [](assets::AssetFileLayer&, const std::string& path, assets::LogSink&) {
      return path == "missing.mqo" ? nullptr : twoFrameModel();
    };
    return b;
  }

  kovalmi::testing::TempDir temp_{"kit"};  // removed when the test ends
  fs::path start_, dir_;
  // Shared by all kits a test makes, so a test that loops over several kits has to clear the logs
  // between them.
  RendererLog video_;
  AudioLog audio_;
};

// --- tests --------------------------------------------------------------------

TEST_F(GameKitTest, InvalidHandlesDoNothingInBothModes) {
  writeFile("snd/a.wav", testsounds::makeWav(8000, 1, 16, 80));
  for (bool headless : {true, false}) {
    KitOptions o;
    o.headless = headless;
    GameKit kit(o, spyBackends());
    ASSERT_EQ(kit.kitInit(), 0);
    const int model = kit.loadModel("m.mqo");
    // The backslash path must find the file written above as snd/a.wav. The 3 asks for three play
    // buffers, so three voices.
    const int sound = kit.loadSound("snd\\a.wav", 3, -1);
    ASSERT_GE(model, 0);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(kit.loadModel("missing.mqo"), -1);
    EXPECT_EQ(kit.loadSound("snd/none.wav", 3, -1), -1);
    EXPECT_EQ(kit.loadImage("none.png", 0), -1);
    EXPECT_EQ(kit.duplicateModel(-1), -1);
    // Opens a frame, so the drawing calls below are refused for their handles and not for being
    // made outside a frame.
    kit.clearScreen();
    // -1, a never-issued handle and a handle of another kind are all "not loaded".
    for (int bad : {-1, 999, sound}) {
      EXPECT_EQ(kit.drawModel(bad), -1) << bad;
      EXPECT_EQ(kit.drawModelFrame(bad, 0), -1) << bad;
      EXPECT_EQ(kit.setModelPosition(bad, 1, 2, 3), -1) << bad;
      EXPECT_EQ(kit.duplicateModel(bad), -1) << bad;
    }
    // The same check with the kinds swapped. If models and sounds were each numbered from 0 on
    // their own, both handles here would be 0 and these calls would succeed.
    for (int bad : {-1, 999, model}) {
      EXPECT_EQ(kit.playSound(bad, 1, 1), -1) << bad;
      EXPECT_EQ(kit.stopSound(bad), -1) << bad;
      EXPECT_EQ(kit.isSoundPlaying(bad), -1) << bad;
    }
    // A loaded sound that was not played gives 0, which callers can tell from the -1 of a bad
    // handle.
    EXPECT_EQ(kit.isSoundPlaying(sound), 0);
    // Frame rules of drawModelFrame: outside the model or without a mesh -1, hidden 0.
    EXPECT_EQ(kit.drawModelFrame(model, 0), 0);
    EXPECT_EQ(kit.drawModelFrame(model, 1), -1);
    EXPECT_EQ(kit.drawModelFrame(model, 2), 0);
    EXPECT_EQ(kit.drawModelFrame(model, 3), -1);
    EXPECT_EQ(kit.drawModelFrame(model, -1), -1);
    kit.flipScreen();
  }
}

TEST_F(GameKitTest, DuplicatesShareTheModelAndCostAFewDozenBytes) {
  KitOptions o;
  o.headless = true;
  GameKit kit(o, spyBackends());
  const int coin = kit.loadModel("coin.mqo");
  ASSERT_GE(coin, 0);
  // The source gets a position other than zero, so the check below can tell a duplicate's fresh
  // position from a copied one.
  kit.setModelPosition(coin, 5, 6, 7);
  // Taken as a baseline because the count also includes references held elsewhere; the test looks
  // at the growth alone.
  const long useBefore = kit.model(coin)->data.use_count();
  // Measured before the handles vector reserves its memory, so those 1000 ints, 4 bytes each where
  // int is 32 bits, are part of the per-duplicate figure.
  const std::size_t heapBefore = mallinfo2().uordblks;
  std::vector<int> handles;
  handles.reserve(1000);
  for (int i = 0; i < 1000; ++i) handles.push_back(kit.duplicateModel(coin));
  const std::size_t heapAfter = mallinfo2().uordblks;

  // Every duplicate holds one more reference to the same data, nothing else:
  // its entry is a shared pointer, a position and a rotation.
  EXPECT_EQ(kit.model(coin)->data.use_count(), useBefore + 1000);
  EXPECT_LE(sizeof(GameKit::ModelEntry), 48u);
  const std::size_t perDuplicate = (heapAfter - heapBefore) / 1000;
  std::printf("1000 duplicates: %zu heap bytes each (entry %zu bytes)\n", perDuplicate,
              sizeof(GameKit::ModelEntry));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator does not report to mallinfo
  EXPECT_LE(perDuplicate, 96u);     // the entry plus the handle table's spare room
#endif
  const auto* source = kit.model(coin);
  // The set drops repeats, so 1000 entries mean 1000 different handles. Failed calls that each
  // returned -1 would collapse into one entry and show here.
  std::set<int> distinct(handles.begin(), handles.end());
  EXPECT_EQ(distinct.size(), 1000u);
  const auto* last = kit.model(handles.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->data.get(), source->data.get());
  EXPECT_EQ(last->position[0], 0.0f);  // a duplicate has its own position
  kit.setModelPosition(handles.back(), 1, 1, 1);
  EXPECT_EQ(kit.model(coin)->position[0], 5.0f);
}

TEST_F(GameKitTest, HeadlessDrawsOnlyScreenshotFramesAndWritesThePng) {
  KitOptions o;
  o.headless = true;
  // Asks for a picture of frame 2. The frame before it is expected to be drawn as well, while
  // frame 3 is not.
  o.screenshots = {{2, (dir_ / "shot.png").string()}};
  GameKit kit(o, spyBackends());
  ASSERT_EQ(kit.kitInit(), 0);
  const int m = kit.loadModel("m.mqo");
  for (int frame = 1; frame <= 3; ++frame) {
    kit.clearScreen();
    kit.setModelPosition(m, static_cast<float>(frame * 100), 0, 0);
    kit.drawModel(m);
    // The camera moves after the model is drawn, so the model of frame 2 is seen through "camera
    // 1", and "camera 2" applies to what follows it.
    kit.setCameraPositionAndAngles(static_cast<float>(frame), 0, 0, 0, 0, 0);
    kit.setFontSize(25);
    kit.drawText(10, 20, "払い出し0枚", 0xff0000, 0);
    // Holds in frame 3 too, which is not rendered: texts are recorded without drawing, and the
    // count staying at 1 shows the list starts again each frame.
    EXPECT_EQ(kit.frameTexts().size(), 1u);
    kit.flipScreen();
  }
  // Frame 1 comes before any camera: drawn with none, so that the renderer
  // keeps the last picture (a screenshot of it would show that). Frame 2 uses
  // the camera frame 1 left; frame 3 draws nothing; no present headless.
  const std::vector<std::string> expected = {"open Kovalmi 640x480 hidden",
                                             "begin",
                                             "model -1 at 100",
                                             "camera 1",
                                             "text 10,20 払い出し0枚 @25",
                                             "end",
                                             "begin",
                                             "camera 1",
                                             "model -1 at 200",
                                             "camera 2",
                                             "text 10,20 払い出し0枚 @25",
                                             "end",
                                             "read"};
  EXPECT_EQ(video_.calls, expected);
  // Read while the kit is still alive, so the file must be complete once flipScreen has returned.
  // A PNG starts with a non-ASCII byte followed by the letters "PNG", hence magic + 1. If the file
  // is missing, magic stays zero and the comparison fails.
  std::ifstream png(dir_ / "shot.png", std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(GameKitTest, HeadlessWithoutScreenshotsOpensNoVideo) {
  KitOptions o;
  o.headless = true;
  KitBackends b = spyBackends();
  // A factory that fails the test when it is called, so the failure points at the unwanted video
  // and not just at kitInit.
  b.video = [](assets::LogSink&, bool) -> std::unique_ptr<Video> {
    ADD_FAILURE();
    return nullptr;
  };
  GameKit kit(o, b);
  EXPECT_EQ(kit.kitInit(), 0);
}

TEST_F(GameKitTest, WindowedDrawsAndPresentsEveryFrameWithTheRealKeyboard) {
  uint8_t keys[256] = {};
  bool quit = false;
  KitOptions o;
  GameKit kit(o, spyBackends(&quit, keys));
  ASSERT_EQ(kit.kitInit(), 0);
  keys[45] = 1;
  kit.clearScreen();
  keys[45] = 0;  // released after the frame's sample: the frame still sees it down
  uint8_t seen[256] = {};
  kit.getKeyStateAll(seen);
  EXPECT_EQ(seen[45], 1);
  // No font size was set, and the text reaches the renderer at size 16.
  kit.drawText(1, 2, "x", 0, 0);
  kit.flipScreen();
  EXPECT_EQ(kit.processMessages(), 0);
  // The next clearScreen takes a new keyboard sample, and this one sees the key released.
  kit.clearScreen();
  kit.getKeyStateAll(seen);
  EXPECT_EQ(seen[45], 0);
  kit.flipScreen();
  // The spy reads this flag through its pointer, so the next processMessages returns non-zero and
  // the game loop can end.
  quit = true;
  EXPECT_NE(kit.processMessages(), 0);
  // No camera is set before the game sets one.
  const std::vector<std::string> expected = {"open Kovalmi 640x480 visible",
                                             "begin",
                                             "text 1,2 x @16",
                                             "end",
                                             "present",
                                             "begin",
                                             "end",
                                             "present"};
  EXPECT_EQ(video_.calls, expected);
}

// The player is told for a few seconds when nothing can be heard, and the
// window draws at the size the settings file chose.
TEST_F(GameKitTest, WithoutASoundDeviceTheWindowSaysSoAndGetsTheResolutionSetting) {
  fs::create_directories(dir_ / "config");
  std::ofstream(dir_ / "config/settings") << "resolution = window\n";
  const struct {
    const char* name;
    bool noDevice;  // the audio factory gives none
    bool silent;    // it gives one that plays into nothing
    bool notice;
  } cases[] = {{"a sound device", false, false, false},
               {"only a silent device", false, true, true},
               {"no device at all", true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both logs outlive the kit of each round; without the reset, notices and resolutions from the
    // round before would break the exact comparisons.
    video_ = {};
    audio_ = {};
    // Has to come after the reset, which sets silent back to false, and before the kit asks for
    // its device.
    audio_.silent = c.silent;
    KitOptions o;
    o.settingsPath = (dir_ / "config/settings").string();
    KitBackends b = spyBackends();
    if (c.noDevice)
      b.audio = [](assets::LogSink&) -> std::unique_ptr<AudioDevice> { return nullptr; };
    GameKit kit(o, b);
    // A missing sound device does not make kitInit fail, while a missing video does, as
    // KitInitFailsWithoutVideo shows.
    ASSERT_EQ(kit.kitInit(), 0);
    // Compares the whole list, so a second notice or a time other than 5000 ms fails as well.
    EXPECT_EQ(video_.notices, c.notice
                                  ? std::vector<std::string>{"no sound device: playing silent 5000"}
                                  : std::vector<std::string>{});
    EXPECT_EQ(video_.resolutions, std::vector<Resolution>{Resolution::Window});
    kit.kitEnd();
  }
}

// The window takes icon 101 of the program's resources, asked for before kitInit.
TEST_F(GameKitTest, WindowIconComesFromTheProgramsIconResource) {
  assets::Image picture;
  picture.width = 3;
  picture.height = 2;
  picture.rgba.assign(3 * 2 * 4, 200);
  std::vector<uint8_t> png;
  ASSERT_TRUE(assets::encodePng(picture, png));
  // Three bytes that are no PNG, for a resource that exists but cannot be decoded.
  const std::vector<uint8_t> garbage = {1, 2, 3};
  struct StringLog final : assets::LogSink {
    std::string text;
    void write(std::string_view t) override { text += t; }
  };
  struct Case {
    const char* name;
    bool headless;
    int askedId;  // -1: setWindowIconId not called
    const std::vector<uint8_t>* resource;
    bool expectIcon;
    bool expectLog;
  } cases[] = {
      {"windowed, icon 101", false, 101, &png, true, false},
      {"no icon asked for", false, -1, &png, false, false},
      {"an id the program lacks", false, 7, &png, false, false},
      {"headless screenshots", true, 101, &png, false, false},
      {"a damaged resource", false, 101, &garbage, false, true},
  };
  for (const Case& c : cases) {
    video_.calls.clear();
    // Declared before the kit, so it is destroyed after it and the pointer in the options stays
    // valid for the kit's whole life.
    StringLog log;
    KitOptions o;
    o.headless = c.headless;
    o.log = &log;
    // A requested screenshot makes the headless kit open a hidden video, so the missing icon is
    // due to the mode and not to the lack of a window. Frame 5 is not reached, so no picture is
    // written.
    if (c.headless) o.screenshots.push_back({5, "shot.png"});
    // An empty span stands for an id the program does not have. That case is expected to leave no
    // "icon 101" in the log, unlike the damaged resource.
    o.iconResource = [&c](int id) {
      return id == 101 ? std::span<const uint8_t>(*c.resource) : std::span<const uint8_t>();
    };
    GameKit kit(o, spyBackends());
    if (c.askedId >= 0) kit.setWindowIconId(c.askedId);
    ASSERT_EQ(kit.kitInit(), 0) << c.name;
    const std::vector<std::string> withIcon = {"open Kovalmi 640x480 visible", "icon 3x2 24"};
    // With an icon the list must match exactly, the icon right after the open. Otherwise no call
    // may begin with "icon"; rfind with position 0 matches at the start of the string alone.
    if (c.expectIcon)
      EXPECT_EQ(video_.calls, withIcon) << c.name;
    else
      for (const std::string& call : video_.calls)
        EXPECT_EQ(call.rfind("icon", 0), std::string::npos) << c.name;
    EXPECT_EQ(log.text.find("icon 101") != std::string::npos, c.expectLog)
        << c.name << ": " << log.text;
  }
}

TEST_F(GameKitTest, KitInitFailsWithoutVideo) {
  KitOptions o;
  KitBackends b = spyBackends();
  b.video = [](assets::LogSink&, bool) -> std::unique_ptr<Video> { return nullptr; };
  GameKit kit(o, b);
  EXPECT_EQ(kit.kitInit(), -1);
  EXPECT_FALSE(kit.startupError().empty());
}

TEST_F(GameKitTest, PlayBuffersTakeTheFirstIdleOrElseTheEarliestStarted) {
  writeFile("snd/a.wav", testsounds::makeWav(8000, 1, 16, 80));
  KitOptions o;
  GameKit kit(o, spyBackends());
  ASSERT_EQ(kit.kitInit(), 0);
  const int a = kit.loadSound("snd/a.wav", 3, -1);  // voices 0..2
  const int b = kit.loadSound("snd/a.wav", 3, -1);  // voices 3..5
  ASSERT_GE(b, 0);
  kit.playSound(a, 1, 1);
  kit.playSound(a, 1, 1);
  kit.playSound(a, 3, 1);
  audio_.playing.erase(1);  // buffer 1 finished
  kit.playSound(a, 1, 1);   // takes buffer 1 again
  kit.playSound(a, 1, 1);   // all busy: buffer 0, started earliest
  kit.playSound(a, 1, 1);   // then buffer 2
  kit.playSound(b, 1, 1);
  // Voices start as 0, 1, 2, and the reuse of voice 1 makes the order 0, 2, 1, so the next two
  // plays restart 0 and then 2. Sound b uses voice 3 although all of a's are busy. Restarts appear
  // without a stop before them, and the 3 passed to playSound is what gives "loop".
  const std::vector<std::string> expected = {"play v0 s0", "play v1 s0", "play v2 s0 loop",
                                             "play v1 s0", "play v0 s0", "play v2 s0",
                                             "play v3 s1"};
  EXPECT_EQ(audio_.calls, expected);
  EXPECT_EQ(kit.isSoundPlaying(a), 1);
  audio_.calls.clear();
  kit.stopSound(a);
  // Stopping a sound stops each voice in its range, not just the one started last.
  EXPECT_EQ(audio_.calls, (std::vector<std::string>{"stop v0", "stop v1", "stop v2"}));
  EXPECT_EQ(kit.isSoundPlaying(a), 0);
  EXPECT_EQ(kit.isSoundPlaying(b), 1);
}

TEST_F(GameKitTest, HeadlessSoundFollowsTheVirtualClock) {
  writeFile("snd/a.wav", testsounds::makeWav(8000, 1, 16, 801));  // 100.125 ms -> 101
  KitOptions o;
  o.headless = true;
  // Built without the spies, so the kit's own headless clock and sound are tested here.
  GameKit kit(o);
  ASSERT_EQ(kit.kitInit(), 0);
  const int once = kit.loadSound("snd/a.wav", 3, -1);
  const int loop = kit.loadSound("snd/a.wav", 3, -1);
  ASSERT_GE(once, 0);
  const int t0 = kit.nowMs();
  EXPECT_EQ(t0, 1000000);
  kit.playSound(once, 1, 1);
  kit.playSound(loop, 3, 1);
  kit.waitFrameEnd(t0, 100);
  EXPECT_EQ(kit.isSoundPlaying(once), 1);  // 100 < 101
  kit.waitFrameEnd(t0, 101);
  EXPECT_EQ(kit.isSoundPlaying(once), 0);
  // About 990 lengths of the sound, so a loop that gave up after some repeats would be noticed.
  kit.waitFrameEnd(t0, 100000);
  EXPECT_EQ(kit.isSoundPlaying(loop), 1);
  kit.stopSound(loop);
  EXPECT_EQ(kit.isSoundPlaying(loop), 0);
}

TEST_F(GameKitTest, WindowedWithoutAudioDeviceRunsSilentWithTheSameRules) {
  writeFile("snd/a.wav", testsounds::makeWav(8000, 1, 16, 400));  // 50 ms
  KitOptions o;
  KitBackends b = spyBackends();
  b.audio = [](assets::LogSink&) -> std::unique_ptr<AudioDevice> { return nullptr; };
  GameKit kit(o, b);
  ASSERT_EQ(kit.kitInit(), 0);
  const int s = kit.loadSound("snd/a.wav", 3, -1);
  ASSERT_GE(s, 0);
  const int t0 = kit.nowMs();
  kit.playSound(s, 1, 1);
  EXPECT_EQ(kit.isSoundPlaying(s), 1);
  // The end is exclusive: 400 samples at 8000 Hz last 50 ms, and at exactly 50 ms the sound has
  // stopped.
  kit.waitFrameEnd(t0, 50);
  EXPECT_EQ(kit.isSoundPlaying(s), 0);
}

TEST_F(GameKitTest, FramesKeysAndTheFrameLimit) {
  KeyScript script;
  std::string error;
  // Each line is first frame, last frame and key code, both frames included: key 1 is down in
  // frames 2 and 3, key 205 in frame 3.
  ASSERT_TRUE(KeyScript::parse("2 3 1\n3 3 205\n", "k", script, error));
  uint8_t realKeys[256] = {};
  realKeys[44] = 1;  // ignored: the script replaces the keyboard
  KitOptions o;
  o.keys = &script;
  o.frameLimit = 3;
  GameKit kit(o, spyBackends(nullptr, realKeys));
  ASSERT_EQ(kit.kitInit(), 0);
  EXPECT_EQ(kit.processMessages(), 0);
  // Left uninitialised, so the checks rely on getKeyStateAll writing the entries that are read.
  uint8_t keys[256];
  std::vector<int> esc, right;
  for (int frame = 1; frame <= 3; ++frame) {
    kit.clearScreen();
    // Frames count from 1, and the number has already moved on when clearScreen returns.
    EXPECT_EQ(kit.frame(), frame);
    kit.getKeyStateAll(keys);
    esc.push_back(keys[1]);
    right.push_back(keys[205]);
    EXPECT_EQ(keys[44], 0);
    kit.flipScreen();
    // The spy video has no quit flag here, so the non-zero result after the third flip comes from
    // the frame limit.
    EXPECT_EQ(kit.processMessages() != 0, frame == 3) << frame;
  }
  EXPECT_EQ(esc, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(right, (std::vector<int>{0, 0, 1}));
}

TEST_F(GameKitTest, ImagesGetTheTransparentColourKey) {
  assets::Image picture;
  picture.width = 3;
  picture.height = 1;
  // Three opaque pixels: the key colour itself, one that differs by 1 in blue, and black. The
  // alpha bytes checked below are at 3, 7 and 11.
  picture.rgba = {86, 56, 56, 255, 86, 56, 57, 255, 0, 0, 0, 255};
  std::vector<uint8_t> png;
  ASSERT_TRUE(assets::encodePng(picture, png));
  writeFile("img.png", png);
  KitOptions o;
  o.headless = true;
  GameKit kit(o);
  ASSERT_EQ(kit.kitInit(), 0);
  kit.setTransparentColor(86, 56, 56);
  // The file was written as img.png, so the lookup must ignore case even where the file system
  // does not.
  const int h = kit.loadImage("IMG.png", 0);
  ASSERT_GE(h, 0);
  const assets::Image* loaded = kit.image(h);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->rgba[3], 0);    // exactly the key
  EXPECT_EQ(loaded->rgba[7], 255);  // one off
  EXPECT_EQ(loaded->rgba[11], 255);
}

TEST_F(GameKitTest, RandomNumbersComeFromTheSeededGenerator) {
  KitOptions o;
  o.headless = true;
  o.seed = 1234;
  GameKit kit(o);
  Random reference(1234);
  // Both generators draw in the same order, so one draw too many or too few in the kit would shift
  // the later numbers. The list includes 0 and 2147483646, the largest value for which n + 1 still
  // fits a 32-bit int.
  for (int n : {3, 0, 99, 1000, 2147483646}) EXPECT_EQ(kit.randomUpTo(n), reference.upTo(n));
}

TEST(VirtualAudio, OnceSoundsEndAfterTheirLengthLoopsWhenStopped) {
  VirtualClock clock;
  // The audio takes its time from this clock, which is declared first and so outlives it.
  VirtualAudio audio(clock);
  auto pcm = std::make_shared<assets::Pcm>();
  pcm->sampleRate = 1000;
  pcm->channels = 1;
  pcm->samples.resize(30);  // 30 ms
  const int s = audio.addSound(pcm);
  const int start = clock.nowMs();
  audio.play(0, s, false);
  audio.play(1, s, true);
  // Asking about a voice that was not used gives false and needs no play before it.
  EXPECT_FALSE(audio.isPlaying(2));
  clock.waitFrameEnd(start, 29);
  EXPECT_TRUE(audio.isPlaying(0));
  clock.waitFrameEnd(start, 30);
  EXPECT_FALSE(audio.isPlaying(0));
  EXPECT_TRUE(audio.isPlaying(1));
  audio.play(0, s, false);  // restarted from the beginning
  EXPECT_TRUE(audio.isPlaying(0));
  audio.stop(1);
  EXPECT_FALSE(audio.isPlaying(1));
  // Sound 99 was not added. The play is ignored, and voice 3 stays idle.
  audio.play(3, 99, false);  // unknown sound: nothing plays
  EXPECT_FALSE(audio.isPlaying(3));
}

}  // namespace
}  // namespace kovalmi::platform
