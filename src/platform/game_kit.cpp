// The kit over its backends (game_kit.h names the parts it hands calls to).
//
// [SECTION] window and start-up: kitInit opens the devices, kitEnd closes them
// [SECTION] screen: a frame from clearScreen to flipScreen, and its screenshots
// [SECTION] keyboard, clock and random numbers
// [SECTION] text
// [SECTION] models and camera
// [SECTION] images and sounds
#include "platform/game_kit.h"

#include <cstring>

#include "platform/clocks.h"
#include "platform/quit_signals.h"
#include "platform/virtual_audio.h"

namespace kovalmi::platform {

GameKit::GameKit(KitOptions options, KitBackends backends)
    : options_(std::move(options)),
      backends_(std::move(backends)),
      log_(options_.log ? *options_.log : static_cast<assets::LogSink&>(nullLog_)),
      files_(&log_),
      random_(options_.seed),
      assets_(files_, log_),
      keys_(options_.keys),
      playerSettings_(options_.settingsPath, log_) {
  if (options_.headless) {
    clock_ = std::make_unique<VirtualClock>();
    audio_ = std::make_unique<VirtualAudio>(*clock_);
  } else {
    clock_ = backends_.clock ? backends_.clock() : nullptr;
    if (!clock_) clock_ = createRealClock();
  }
}

GameKit::~GameKit() { kitEnd(); }

void GameKit::logLine(const std::string& line) { log_.write(line + "\n"); }

// [SECTION] window and start-up

int GameKit::setWindowMode(int) { return 0; }

int GameKit::setWindowTitle(const char* title) {
  if (!title) return -1;
  title_ = title;
  return 0;
}

// The game switches the log off at start-up; a log asked for on the command
// line stays on regardless, and without one nothing is written either way.
int GameKit::setLogEnabled(int) { return 0; }

int GameKit::setWindowIconId(int resourceId) {
  iconId_ = resourceId;
  return 0;
}

int GameKit::kitInit() {
  if (initialised_) return 0;
  const bool wantVideo = !options_.headless || !options_.screenshots.empty();
  if (wantVideo) {
    video_ = backends_.video ? backends_.video(log_, options_.headless) : nullptr;
    if (!video_) {
      startupError_ = "cannot open the video device";
      return -1;
    }
    if (!video_->open(title_.c_str(), kScreenWidth, kScreenHeight, !options_.headless)) {
      startupError_ = "cannot open the window";
      video_.reset();
      return -1;
    }
    renderer_ = video_->renderer();
    if (!renderer_) {
      startupError_ = "the video device has no renderer";
      video_.reset();
      return -1;
    }
    if (!options_.headless && options_.iconResource && iconId_ >= 0) {
      const std::span<const uint8_t> png = options_.iconResource(iconId_);
      assets::Image icon;
      std::string error;
      if (!png.empty() && assets::decodeImage(png.data(), png.size(), icon, &error))
        video_->setIcon(icon);
      else if (!png.empty())
        logLine("icon " + std::to_string(iconId_) + ": " + error);
    }
  }
  if (!options_.headless) {
    audio_ = backends_.audio ? backends_.audio(log_) : nullptr;
    const bool silent = !audio_ || audio_->silent();
    if (!audio_) {
      logLine("audio: no device, running silent");
      audio_ = std::make_unique<VirtualAudio>(*clock_);
    }
    if (silent && video_) video_->showNotice("no sound device: playing silent", 5000);
    playerSettings_.load(options_.volume, options_.mute, options_.language);
    audio_->setVolume(playerSettings_.settings().effectiveVolume());
    if (video_) video_->setResolution(playerSettings_.settings().resolution);
    if (video_) video_->setCommandHandler([this](PlayerCommand c) { playerCommand(c); });
  }
  installQuitSignals();
  initialised_ = true;
  return 0;
}

int GameKit::setDrawTarget(int target) { return target == kDrawBackBuffer ? 0 : -1; }

int GameKit::setArchiveExtension(const char* extension) {
  return files_.setArchiveExtension(extension);
}

int GameKit::setTransparentColor(int r, int g, int b) {
  assets_.setTransparentColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                              static_cast<uint8_t>(b));
  return 0;
}

int GameKit::processMessages() {
  assets_.warnWhenNothingLoaded();
  if (quitSignalled()) return -1;
  // The first start of a new player: the help over the machine, once it is
  // seen (frame 3 is the first picture from the game's camera).
  if (video_ && !options_.headless && options_.firstStartHelp && frame_ >= 3 && !helpOffered_) {
    helpOffered_ = true;
    if (playerSettings_.firstStart()) video_->pause();
  }
  if (video_ && !options_.headless && video_->pumpEvents()) {
    windowLoss_ = video_->lossReason();
    return -1;
  }
  if (options_.frameLimit >= 0 && frame_ >= options_.frameLimit) return -1;
  return 0;
}

void GameKit::playerCommand(PlayerCommand command) {
  if (!audio_) return;
  if (command == PlayerCommand::PauseOn || command == PlayerCommand::PauseOff)
    paused_ = command == PlayerCommand::PauseOn;
  const std::string notice = playerSettings_.apply(command, *audio_);
  // The page is made when the pause begins (the figures as they are then)
  // and again in the other language.
  if (paused_ && (command == PlayerCommand::PauseOn || command == PlayerCommand::SwitchLanguage))
    setHelpPage();
  if (video_ && !notice.empty()) video_->showNotice(notice);
}

void GameKit::setHelpPage() {
  if (!video_) return;
  MachineFigures figures;
  if (figuresOf_) figures = MachineFigures::of(*figuresOf_);
  video_->setHelpPage(helpPage(textLanguage(), figuresOf_ ? &figures : nullptr));
}

Language GameKit::textLanguage() {
  if (options_.headless) return options_.language.value_or(Language::Japanese);
  return playerSettings_.language();
}

int GameKit::kitEnd() {
  const std::string pacing = pacing_.takeSummary();
  if (!pacing.empty()) logLine(pacing);
  if (audio_) {
    for (const AssetTables::SoundEntry& s : assets_.sounds()) SoundVoices::stop(s.voices, *audio_);
  }
  assets_.clear();
  texts_.clear();
  renderer_ = nullptr;
  video_.reset();
  if (!options_.headless) audio_.reset();
  files_.closeAll();
  initialised_ = false;
  drawing_ = false;
  return 0;
}

// [SECTION] screen

int GameKit::clearScreen() {
  ++frame_;
  texts_.clear();
  keys_.sample(frame_, options_.headless ? nullptr : video_.get());

  // Headless, the frames before the game sets its camera are drawn too: a
  // screenshot of one that draws models then shows the last picture made.
  drawing_ = renderer_ &&
             (!options_.headless || isScreenshotFrame(options_.screenshots, frame_) || !hasCamera_);
  if (drawing_) {
    renderer_->beginFrame();
    // The camera holds from frame to frame; this frame's models use the one
    // set last, also when earlier frames were not drawn. Before the first
    // one a frame that draws models is not shown (see Renderer::setCamera).
    if (hasCamera_)
      renderer_->setCamera(camera_[0], camera_[1], camera_[2], camera_[3], camera_[4], camera_[5]);
  }
  return 0;
}

int GameKit::flipScreen() {
  if (drawing_) {
    renderer_->endFrame();
    if (isScreenshotFrame(options_.screenshots, frame_) &&
        !writeScreenshots(*renderer_, options_.screenshots, frame_, log_))
      screenshotsFailed_ = true;
    if (!options_.headless) video_->present();
  }
  drawing_ = false;
  return 0;
}

// [SECTION] keyboard, clock and random numbers

int GameKit::getKeyStateAll(uint8_t keys[256]) {
  keys_.copyTo(keys);
  return 0;
}

int GameKit::nowMs() { return clock_->nowMs(); }

void GameKit::waitFrameEnd(int frameStartMs, int minMs) {
  if (drawing_) renderer_->submit();
  if (!options_.headless) pacing_.record(elapsedMs(clock_->nowMs(), frameStartMs), minMs);
  clock_->waitFrameEnd(frameStartMs, minMs);
}

int GameKit::randomUpTo(int n) { return random_.upTo(n); }

// [SECTION] text

int GameKit::setFontSize(int size) {
  fontSize_ = size;
  return 0;
}

int GameKit::drawText(int x, int y, const char* text, uint32_t color, uint32_t) {
  if (!text) return -1;
  texts_.push_back({x, y, text, color, fontSize_});
  if (drawing_) renderer_->drawText(x, y, text, color, fontSize_);
  return 0;
}

uint32_t GameKit::makeColor(int r, int g, int b) {
  return (static_cast<uint32_t>(r & 0xff) << 16) | (static_cast<uint32_t>(g & 0xff) << 8) |
         static_cast<uint32_t>(b & 0xff);
}

// [SECTION] models and camera

int GameKit::loadModel(const char* path) { return assets_.loadModel(path, backends_.model); }

int GameKit::duplicateModel(int handle) { return assets_.duplicateModel(handle); }

int GameKit::drawModel(int handle) {
  const ModelEntry* m = assets_.model(handle);
  if (!m) return -1;
  if (drawing_) renderer_->drawModel(m->data, -1, m->position, m->rotation, handle);
  return 0;
}

int GameKit::drawModelFrame(int handle, int frame) {
  const ModelEntry* m = assets_.model(handle);
  if (!m) return -1;
  const auto& frames = m->data->frames;
  if (frame < 0 || frame >= static_cast<int>(frames.size())) return -1;
  const assets::Frame& f = frames[static_cast<std::size_t>(frame)];
  if (f.mesh < 0) return -1;
  if (!f.effectiveVisible) return 0;
  if (drawing_) renderer_->drawModel(m->data, frame, m->position, m->rotation, handle);
  return 0;
}

int GameKit::setModelPosition(int handle, float x, float y, float z) {
  ModelEntry* m = assets_.model(handle);
  if (!m) return -1;
  m->position[0] = x;
  m->position[1] = y;
  m->position[2] = z;
  return 0;
}

int GameKit::setModelRotation(int handle, float rx, float ry, float rz) {
  ModelEntry* m = assets_.model(handle);
  if (!m) return -1;
  m->rotation[0] = rx;
  m->rotation[1] = ry;
  m->rotation[2] = rz;
  return 0;
}

int GameKit::setCameraPositionAndAngles(float x, float y, float z, float vertical, float horizontal,
                                        float twist) {
  const float values[6] = {x, y, z, vertical, horizontal, twist};
  std::memcpy(camera_, values, sizeof camera_);
  hasCamera_ = true;
  if (drawing_) renderer_->setCamera(x, y, z, vertical, horizontal, twist);
  return 0;
}

// [SECTION] images and sounds

int GameKit::loadImage(const char* path, int) { return assets_.loadImage(path); }

int GameKit::loadSound(const char* path, int playBuffers, int) {
  return assets_.loadSound(path, playBuffers, audio_.get(), voices_);
}

int GameKit::playSound(int handle, int playType, int) {
  AssetTables::SoundEntry* s = assets_.sound(handle);
  if (!s || !audio_) return -1;
  voices_.play(s->voices, *audio_, s->deviceSound, playType == kPlayLoop);
  return 0;
}

int GameKit::stopSound(int handle) {
  const AssetTables::SoundEntry* s = assets_.sound(handle);
  if (!s || !audio_) return -1;
  SoundVoices::stop(s->voices, *audio_);
  return 0;
}

int GameKit::isSoundPlaying(int handle) {
  const AssetTables::SoundEntry* s = assets_.sound(handle);
  if (!s || !audio_) return -1;
  return SoundVoices::isPlaying(s->voices, *audio_) ? 1 : 0;
}

}  // namespace kovalmi::platform
