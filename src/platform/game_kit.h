// The kit the game runs on, assembled from the backends of backends.h.
//
// Windowed: an SDL2/OpenGL window, SDL2_mixer (or, without an audio device,
// silent voices that keep the same durations) and the real clock. Headless:
// the virtual clock and virtual sound, and an offscreen renderer only when a
// screenshot is asked for. The tables of models, images and sounds, the key
// source, the random generator, the asset file layer, frame counting and
// screenshots are the same in both.
//
// GameKit itself starts and ends the devices, counts frames and passes the
// draw calls on; each other job is a part of its own:
//   asset_tables.h     handles of models, images and sounds, and their loading
//   sound_voices.h     which voice a sound's play starts
//   key_source.h       the keys of a frame (key script, window or none)
//   screenshots.h      the PNG of a frame asked for
//   player_settings.h  pause, mute and volume, kept between runs
//   frame_pacing.h     late frames on the real clock, summed up in the log
//   quit_signals.h     SIGINT, SIGTERM and SIGHUP as a quit
// -1 and every unknown handle do nothing (isSoundPlaying answers -1).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_file.h"
#include "assets/image.h"
#include "assets/log.h"
#include "assets/model_data.h"
#include "assets/sound.h"
#include "core/game_state.h"
#include "core/kit.h"
#include "platform/asset_tables.h"
#include "platform/backends.h"
#include "platform/frame_pacing.h"
#include "platform/key_script.h"
#include "platform/key_source.h"
#include "platform/player_settings.h"
#include "platform/random.h"
#include "platform/screenshots.h"
#include "platform/settings.h"
#include "platform/sound_voices.h"

namespace kovalmi::platform {

struct KitOptions {
  bool headless = false;
  const KeyScript* keys = nullptr;  // scripted keyboard; the real one is then ignored
  uint32_t seed = 5489u;
  int64_t frameLimit = -1;  // processMessages quits once this frame ended; -1 none
  std::vector<Screenshot> screenshots;
  assets::LogSink* log = nullptr;  // the log the user asked for; nullptr writes none
  // The program's icon resources: the PNG bytes of icon `id`, empty when the
  // program has none. setWindowIconId picks the window's icon from them.
  std::function<std::span<const uint8_t>(int id)> iconResource;
  // Windowed only: the player's volume and mute, kept in this file between
  // runs ("" = not kept), and the command line's choice for this one run.
  std::string settingsPath;
  std::optional<int> volume;  // percent
  bool mute = false;
  // The texts' language in this run; unset: the settings' in a window,
  // Japanese headless.
  std::optional<Language> language;
  // Windowed only: the first start of a new player opens the pause screen's
  // help once, as soon as the machine is seen (remembered in the settings).
  bool firstStartHelp = false;
};

// Where the kit gets its devices. The program puts in the SDL ones
// (createSdlVideo, createMixerAudio), tests put in doubles; without a video
// factory kitInit fails wherever a window or a screenshot is needed.
struct KitBackends {
  std::function<std::unique_ptr<Video>(assets::LogSink&, bool offscreen)> video;
  std::function<std::unique_ptr<AudioDevice>(assets::LogSink&)> audio;
  std::function<std::unique_ptr<Clock>()> clock = createRealClock;
  std::function<std::shared_ptr<const assets::ModelData>(assets::AssetFileLayer&,
                                                         const std::string&, assets::LogSink&)>
      model = assets::loadModelFile;
};

class GameKit final : public Kit {
 public:
  static constexpr int kImageBase = AssetTables::kImageBase;
  static constexpr int kSoundBase = AssetTables::kSoundBase;
  static constexpr int kMaxPlayBuffers = SoundVoices::kMaxPlayBuffers;
  using ModelEntry = AssetTables::ModelEntry;

  struct DrawnText {
    int x = 0, y = 0;
    std::string text;  // UTF-8
    uint32_t color = 0;
    int fontSize = 0;
  };

  explicit GameKit(KitOptions options, KitBackends backends = {});
  ~GameKit() override;
  GameKit(const GameKit&) = delete;
  GameKit& operator=(const GameKit&) = delete;

  // --- Kit
  int setWindowMode(int windowed) override;
  int setWindowTitle(const char* title) override;
  int setLogEnabled(int enabled) override;
  int setWindowIconId(int resourceId) override;
  int kitInit() override;
  int setDrawTarget(int target) override;
  int setArchiveExtension(const char* extension) override;
  int setTransparentColor(int r, int g, int b) override;
  int processMessages() override;
  int kitEnd() override;
  int clearScreen() override;
  int flipScreen() override;
  int getKeyStateAll(uint8_t keys[256]) override;
  int nowMs() override;
  void waitFrameEnd(int frameStartMs, int minMs) override;
  int randomUpTo(int n) override;
  int setFontSize(int size) override;
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edgeColor) override;
  uint32_t makeColor(int r, int g, int b) override;
  Language textLanguage() override;
  int loadModel(const char* path) override;
  int duplicateModel(int model) override;
  int drawModel(int model) override;
  int drawModelFrame(int model, int frame) override;
  int setModelPosition(int model, float x, float y, float z) override;
  int setModelRotation(int model, float rx, float ry, float rz) override;
  int setCameraPositionAndAngles(float x, float y, float z, float vertical, float horizontal,
                                 float twist) override;
  int loadImage(const char* path, int flags) override;
  int loadSound(const char* path, int playBuffers, int unionHandle) override;
  int playSound(int sound, int playType, int fromStart) override;
  int stopSound(int sound) override;
  int isSoundPlaying(int sound) override;

  // --- for the program and for tests
  int64_t frame() const { return frame_; }  // 1 = the loading-text frame
  const std::vector<DrawnText>& frameTexts() const { return texts_; }
  const std::string& startupError() const { return startupError_; }
  // A screenshot could not be made or written (each said on standard error).
  bool screenshotsFailed() const { return screenshotsFailed_; }
  // Why the window ended from outside, when it did (Video::lossReason); "" otherwise.
  const std::string& windowLoss() const { return windowLoss_; }
  const ModelEntry* model(int handle) const { return assets_.model(handle); }
  const assets::Image* image(int handle) const { return assets_.image(handle); }
  std::size_t modelCount() const { return assets_.modelCount(); }
  assets::AssetFileLayer& files() { return files_; }
  const Settings& settings() const { return playerSettings_.settings(); }
  // What the window's P, H, M, -, +, L and the gamepad's Start and shoulders do.
  void playerCommand(PlayerCommand command);
  // The machine whose figures the pause screen shows (read while paused,
  // between frames); nullptr: none.
  void showFiguresOf(const GameState* state) { figuresOf_ = state; }

 private:
  void logLine(const std::string& line);

  KitOptions options_;
  KitBackends backends_;
  assets::NullLog nullLog_;
  assets::LogSink& log_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<AudioDevice> audio_;
  std::unique_ptr<Video> video_;
  Renderer* renderer_ = nullptr;
  assets::AssetFileLayer files_;
  Random random_;
  AssetTables assets_;
  SoundVoices voices_;
  KeySource keys_;
  PlayerSettings playerSettings_;
  FramePacing pacing_;  // windowed only

  std::string title_ = "Kovalmi";
  int iconId_ = -1;  // setWindowIconId; -1: none asked for
  bool initialised_ = false;
  bool drawing_ = false;  // this frame's draw calls go to the renderer
  int64_t frame_ = 0;
  int fontSize_ = 16;
  bool hasCamera_ = false;
  float camera_[6] = {};
  std::vector<DrawnText> texts_;
  std::string startupError_;
  bool screenshotsFailed_ = false;
  std::string windowLoss_;
  const GameState* figuresOf_ = nullptr;
  bool paused_ = false;
  bool helpOffered_ = false;  // the first start's help was looked into
  void setHelpPage();
};

}  // namespace kovalmi::platform
