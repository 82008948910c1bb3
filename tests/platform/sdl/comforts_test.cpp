// The player's comforts in the SDL backends: key presses latched until a
// frame reads them, the platform's own keys (pause, mute, volume) kept from
// the game, gamepads through SDL's virtual joysticks (no hardware), and the
// mixer's volume and pause on the dummy audio driver.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "gl_support.h"
#include "platform/game_kit.h"
#include "platform/sdl/gamepad.h"

namespace kovalmi::testing {
namespace {

namespace fs = std::filesystem;
using platform::PlayerCommand;
using Action = platform::sdl::Gamepads::Action;

void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

std::vector<int> downKeys(platform::Video& video) {
  uint8_t keys[256];
  video.keyboard(keys);
  std::vector<int> down;
  for (int k = 0; k < 256; ++k)
    if (keys[k]) down.push_back(k);
  return down;
}

TEST(Comforts, EveryPressReadsAsDownForOneFrameAndPlatformKeysNeverReachTheGame) {
  CaptureLog log;
  auto video = platform::createSdlVideo(log, /*offscreen=*/true);
  ASSERT_NE(video, nullptr) << log.text;
  std::vector<PlayerCommand> commands;
  video->setCommandHandler([&](PlayerCommand c) { commands.push_back(c); });
  using V = std::vector<int>;

  // A tap of X inside one frame: down in the next frame, up in the one after.
  pushKey(SDL_SCANCODE_X, true);
  pushKey(SDL_SCANCODE_X, false);
  EXPECT_FALSE(video->pumpEvents());
  EXPECT_EQ(downKeys(*video), V{45});
  EXPECT_FALSE(video->pumpEvents());
  EXPECT_EQ(downKeys(*video), V{});

  // Held: down in every frame, key repeats change nothing; released: up.
  pushKey(SDL_SCANCODE_LEFT, true);
  video->pumpEvents();
  EXPECT_EQ(downKeys(*video), V{203});
  pushKey(SDL_SCANCODE_LEFT, true, /*repeat=*/true);
  video->pumpEvents();
  EXPECT_EQ(downKeys(*video), V{203});
  // Released and pressed again inside one frame: a new press, so one frame
  // up between the two, then down while it is held.
  pushKey(SDL_SCANCODE_LEFT, false);
  pushKey(SDL_SCANCODE_LEFT, true);
  video->pumpEvents();
  EXPECT_EQ(downKeys(*video), V{});
  video->pumpEvents();
  EXPECT_EQ(downKeys(*video), V{203});
  pushKey(SDL_SCANCODE_LEFT, false);
  video->pumpEvents();
  EXPECT_EQ(downKeys(*video), V{});

  // Three taps inside one frame: each one frame down and one up, in turn.
  for (int i = 0; i < 3; ++i) {
    pushKey(SDL_SCANCODE_X, true);
    pushKey(SDL_SCANCODE_X, false);
  }
  std::string frames;
  for (int f = 0; f < 7; ++f) {
    video->pumpEvents();
    frames += downKeys(*video) == V{45} ? '1' : '0';
  }
  EXPECT_EQ(frames, "1010100");

  // P, M, - and + are the platform's: commands, never keys of the game.
  const SDL_Scancode platformKeys[] = {
      SDL_SCANCODE_P,      SDL_SCANCODE_M,       SDL_SCANCODE_MINUS, SDL_SCANCODE_KP_MINUS,
      SDL_SCANCODE_EQUALS, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_P};
  for (SDL_Scancode s : platformKeys) {
    pushKey(s, true);
    pushKey(s, true, /*repeat=*/true);
    pushKey(s, false);
  }
  EXPECT_FALSE(video->pumpEvents());
  EXPECT_EQ(downKeys(*video), V{});
  EXPECT_EQ(commands,
            (std::vector<PlayerCommand>{PlayerCommand::PauseOn, PlayerCommand::ToggleMute,
                                        PlayerCommand::VolumeDown, PlayerCommand::VolumeDown,
                                        PlayerCommand::VolumeUp, PlayerCommand::VolumeUp,
                                        PlayerCommand::PauseOff}));
}

// H pauses as P does and L switches the language: the platform's too. While
// paused, a key the game does not read ends the pause and is not passed on,
// the game's keys are not kept for later, and ESC ends the pause and reaches
// the game (it saves and quits as ever).
TEST(Comforts, ThePauseScreenClosesOnAnyKeyTheGameDoesNotRead) {
  CaptureLog log;
  auto video = platform::createSdlVideo(log, /*offscreen=*/true);
  ASSERT_NE(video, nullptr) << log.text;
  std::vector<PlayerCommand> commands;
  video->setCommandHandler([&](PlayerCommand c) { commands.push_back(c); });
  using V = std::vector<int>;
  using C = std::vector<PlayerCommand>;
  const auto tap = [](SDL_Scancode s) {
    pushKey(s, true);
    pushKey(s, false);
  };
  struct Case {
    const char* what;
    SDL_Scancode opens, closes;
    V gameSees;  // in the frame after the closing key
  };
  const Case cases[] = {
      {"H, then Space", SDL_SCANCODE_H, SDL_SCANCODE_SPACE, V{}},
      {"P, then Return", SDL_SCANCODE_P, SDL_SCANCODE_RETURN, V{}},
      {"P, then H", SDL_SCANCODE_P, SDL_SCANCODE_H, V{}},
      {"H, then a letter", SDL_SCANCODE_H, SDL_SCANCODE_Q, V{}},
      {"P, then ESC", SDL_SCANCODE_P, SDL_SCANCODE_ESCAPE, V{1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands.clear();
    tap(c.opens);
    video->pumpEvents();
    EXPECT_EQ(commands, C{PlayerCommand::PauseOn});
    // The game's keys, a modifier and the platform's L while paused: the
    // pause holds and the game gets none of them, then or later.
    for (SDL_Scancode s : {SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_LEFT, SDL_SCANCODE_F1,
                           SDL_SCANCODE_LSHIFT, SDL_SCANCODE_L})
      tap(s);
    video->pumpEvents();
    EXPECT_EQ(commands, (C{PlayerCommand::PauseOn, PlayerCommand::SwitchLanguage}));
    tap(c.closes);
    video->pumpEvents();
    EXPECT_EQ(commands,
              (C{PlayerCommand::PauseOn, PlayerCommand::SwitchLanguage, PlayerCommand::PauseOff}));
    EXPECT_EQ(downKeys(*video), c.gameSees);
    video->pumpEvents();
    EXPECT_EQ(downKeys(*video), V{});
  }
}

// --- gamepads ---------------------------------------------------------------------

class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL drops controller input while none of its windows has the focus, and
    // the other tests' offscreen window never gets it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    pump();  // nothing connected yet
    ASSERT_EQ(pads.connected(), 0);
    // Connected after start-up: hot-plugging.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kovalmi test pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    pump();
    ASSERT_EQ(pads.connected(), 1);
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  std::vector<Action> pump() {
    SDL_JoystickUpdate();
    SDL_Event event;
    std::vector<Action> actions;
    while (SDL_PollEvent(&event)) {
      const Action a = pads.handleEvent(event, now);
      if (a != Action::None) actions.push_back(a);
    }
    return actions;
  }
  std::vector<Action> button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    return pump();
  }
  void axis(SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(value));
    pump();
  }
  std::vector<int> frame() {
    uint8_t keys[256] = {};
    pads.addKeys(keys);
    std::vector<int> down;
    for (int k = 0; k < 256; ++k)
      if (keys[k]) down.push_back(k);
    return down;
  }

  platform::sdl::Gamepads pads;
  int index = -1;
  SDL_Joystick* joystick = nullptr;
  uint32_t now = 10000;
};

using V = std::vector<int>;

TEST_F(Gamepad, ButtonsAndStickMapOntoTheGamesKeys) {
  // A: X; a tap between two frames still launches once.
  button(SDL_CONTROLLER_BUTTON_A, true);
  button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(frame(), V{45});
  EXPECT_EQ(frame(), V{});
  // B held or the right trigger: Z.
  button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(frame(), V{44});
  EXPECT_EQ(frame(), V{44});
  button(SDL_CONTROLLER_BUTTON_B, false);
  EXPECT_EQ(frame(), V{});
  // A virtual joystick's trigger spans the whole axis: -32768 is let go.
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_EQ(frame(), V{44});
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  EXPECT_EQ(frame(), V{});
  // D-pad and left stick: Left and Right, the stick with a margin against flicker.
  button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(frame(), V{203});
  button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(frame(), V{205});
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_EQ(frame(), V{});
  axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_EQ(frame(), V{203});
  axis(SDL_CONTROLLER_AXIS_LEFTX, 10000);
  EXPECT_EQ(frame(), V{});
  axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  EXPECT_EQ(frame(), V{205});
  axis(SDL_CONTROLLER_AXIS_LEFTX, 14000);  // between let-go and pushed: still pushed
  EXPECT_EQ(frame(), V{205});
  axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_EQ(frame(), V{});
  // No button makes a debug key; Start, the shoulders and Back are the platform's.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    if (b == SDL_CONTROLLER_BUTTON_BACK) continue;
    button(static_cast<SDL_GameControllerButton>(b), true);
    const V held = frame();
    for (int k : held) EXPECT_TRUE(k == 44 || k == 45 || k == 203 || k == 205) << b << " " << k;
    button(static_cast<SDL_GameControllerButton>(b), false);
    frame();
  }
}

TEST_F(Gamepad, StartPausesShouldersStepTheVolume) {
  EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_START, true), std::vector<Action>{Action::TogglePause});
  EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_START, false).empty());
  EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true),
            std::vector<Action>{Action::VolumeDown});
  button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
  EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true),
            std::vector<Action>{Action::VolumeUp});
  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  EXPECT_EQ(frame(), V{});
}

TEST_F(Gamepad, BackQuitsOnlyOnASecondPressWithinTwoSeconds) {
  auto back = [&] {
    auto a = button(SDL_CONTROLLER_BUTTON_BACK, true);
    button(SDL_CONTROLLER_BUTTON_BACK, false);
    return a;
  };
  EXPECT_EQ(back(), std::vector<Action>{Action::ConfirmQuit});
  EXPECT_EQ(frame(), V{});
  now += 2500;  // too late: asks again
  EXPECT_EQ(back(), std::vector<Action>{Action::ConfirmQuit});
  EXPECT_EQ(frame(), V{});
  now += 1900;
  EXPECT_TRUE(back().empty());
  EXPECT_EQ(frame(), V{1});  // ESC, for one frame
  EXPECT_EQ(frame(), V{});
}

TEST_F(Gamepad, UnpluggingReleasesItsButtons) {
  button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(frame(), V{44});
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  pump();
  EXPECT_EQ(pads.connected(), 0);
  EXPECT_EQ(frame(), V{});
}

// --- volume, mute and pause on the mixer ------------------------------------------

std::vector<int> channelVolumes() {
  std::vector<int> v;
  const int channels = Mix_AllocateChannels(-1);
  for (int c = 0; c < channels; ++c) v.push_back(Mix_Volume(c, -1));
  return v;
}

bool all(const std::vector<int>& v, int value) {
  for (int x : v)
    if (x != value) return false;
  return !v.empty();
}

std::shared_ptr<assets::Pcm> silence(int ms) {
  auto pcm = std::make_shared<assets::Pcm>();
  pcm->sampleRate = 44100;
  pcm->channels = 2;
  pcm->samples.assign(static_cast<size_t>(44100 * ms / 1000) * 2, 0);
  return pcm;
}

TEST(MixerComforts, VolumeReachesEveryChannelAlsoOnesAddedLaterAndPauseHoldsVoices) {
  CaptureLog log;
  auto audio = platform::createMixerAudio(log);
  ASSERT_NE(audio, nullptr) << log.text;
  audio->setVolume(0);
  EXPECT_TRUE(all(channelVolumes(), 0));
  const int sound = audio->addSound(silence(400));
  ASSERT_GE(sound, 0);
  audio->play(200, sound, false);  // a voice beyond the channels allocated so far
  EXPECT_GT(Mix_AllocateChannels(-1), 200);
  EXPECT_TRUE(all(channelVolumes(), 0));
  audio->setVolume(70);
  EXPECT_TRUE(all(channelVolumes(), 70 * MIX_MAX_VOLUME / 100));

  audio->play(0, sound, false);
  audio->setPaused(true);
  EXPECT_EQ(Mix_Paused(0), 1);
  SDL_Delay(600);  // longer than the sound: a held voice still plays afterwards
  EXPECT_TRUE(audio->isPlaying(0));
  audio->setPaused(false);
  EXPECT_EQ(Mix_Paused(0), 0);
  EXPECT_TRUE(audio->isPlaying(0));
}

class KitComforts : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kovalmi-comforts-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::unique_ptr<platform::GameKit> windowedKit(platform::KitOptions options) {
    options.settingsPath = (dir / "kovalmi/settings").string();
    platform::KitBackends backends;
    backends.video = [](assets::LogSink& log, bool) { return platform::createSdlVideo(log, true); };
    backends.audio = platform::createMixerAudio;
    auto kit = std::make_unique<platform::GameKit>(std::move(options), std::move(backends));
    EXPECT_EQ(kit->kitInit(), 0) << kit->startupError();
    return kit;
  }
  std::string settingsText() {
    std::ifstream in(dir / "kovalmi/settings");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
};

TEST_F(KitComforts, MuteForOneRunSilencesEveryChannelAndKeysChangeAndKeepTheSetting) {
  {
    platform::KitOptions options;
    options.mute = true;
    auto kit = windowedKit(std::move(options));
    EXPECT_TRUE(all(channelVolumes(), 0));
    EXPECT_FALSE(fs::exists(dir / "kovalmi/settings"));  // a one-run choice is not kept
    kit->playerCommand(PlayerCommand::ToggleMute);
    EXPECT_TRUE(all(channelVolumes(), MIX_MAX_VOLUME));
    kit->playerCommand(PlayerCommand::VolumeDown);
    kit->playerCommand(PlayerCommand::VolumeDown);
    EXPECT_TRUE(all(channelVolumes(), 80 * MIX_MAX_VOLUME / 100));
    EXPECT_EQ(settingsText(), "# kovalmi settings\nvolume = 80\nmute = 0\n");
    kit->playerCommand(PlayerCommand::ToggleMute);
    EXPECT_TRUE(all(channelVolumes(), 0));
    kit->kitEnd();
  }
  {
    // The next run starts where the last one left the setting.
    auto kit = windowedKit({});
    EXPECT_TRUE(kit->settings().mute);
    EXPECT_EQ(kit->settings().volume, 80);
    EXPECT_TRUE(all(channelVolumes(), 0));
    kit->kitEnd();
  }
  {
    platform::KitOptions options;
    options.volume = 30;
    auto kit = windowedKit(std::move(options));
    EXPECT_TRUE(all(channelVolumes(), 30 * MIX_MAX_VOLUME / 100));
    kit->kitEnd();
  }
}

}  // namespace
}  // namespace kovalmi::testing
