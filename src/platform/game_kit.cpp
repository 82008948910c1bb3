#include "platform/game_kit.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "assets/printable.h"
#include "platform/clocks.h"
#include "platform/virtual_audio.h"

namespace kovalmi::platform {
namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal the game was started from was
// closed) end the game as closing the window does: the next
// processMessages answers "quit" and the game saves on its way out. A signal
// handler can only set a flag, so this one flag is process-wide. A handler
// that was there before (SDL's, which turns the signal into a quit event and
// so also ends the wait of an inactive window) is still called.
volatile std::sig_atomic_t quitSignal = 0;
struct sigaction previousInt, previousTerm, previousHup;

extern "C" void onQuitSignal(int signal) {
  quitSignal = 1;
  const struct sigaction& previous = signal == SIGINT   ? previousInt
                                     : signal == SIGHUP ? previousHup
                                                        : previousTerm;
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN && previous.sa_handler != onQuitSignal)
    previous.sa_handler(signal);
}

// Several kits may start at once on threads (the report runs machines in
// parallel); the handlers and the saved previous ones are process-wide, so
// one kit at a time looks at them and puts them in place.
std::mutex quitSignalsMutex;

void installQuitSignals() {
  std::lock_guard<std::mutex> lock(quitSignalsMutex);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler != onQuitSignal)
    sigaction(SIGINT, &action, &previousInt);
  if (sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler != onQuitSignal)
    sigaction(SIGTERM, &action, &previousTerm);
  // A hang-up that was ignored on purpose (nohup) stays ignored.
  if (sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != onQuitSignal &&
      current.sa_handler != SIG_IGN)
    sigaction(SIGHUP, &action, &previousHup);
}

}  // namespace

GameKit::GameKit(KitOptions options, KitBackends backends)
    : options_(std::move(options)),
      backends_(std::move(backends)),
      log_(options_.log ? *options_.log : static_cast<assets::LogSink&>(nullLog_)),
      files_(&log_),
      random_(options_.seed) {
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

// --- window and start-up ------------------------------------------------------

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
    settings_ = loadSettings(options_.settingsPath, log_);
    if (options_.volume) {
      settings_.volume = *options_.volume;
      settings_.mute = false;
    }
    if (options_.mute) settings_.mute = true;
    audio_->setVolume(settings_.effectiveVolume());
    if (video_) video_->setResolution(settings_.resolution);
    if (video_) video_->setCommandHandler([this](PlayerCommand c) { playerCommand(c); });
  }
  installQuitSignals();
  initialised_ = true;
  return 0;
}

int GameKit::setDrawTarget(int target) { return target == -2 ? 0 : -1; }

int GameKit::setArchiveExtension(const char* extension) {
  return files_.setArchiveExtension(extension);
}

int GameKit::setTransparentColor(int r, int g, int b) {
  colorKeySet_ = true;
  colorKey_[0] = static_cast<uint8_t>(r);
  colorKey_[1] = static_cast<uint8_t>(g);
  colorKey_[2] = static_cast<uint8_t>(b);
  return 0;
}

int GameKit::processMessages() {
  warnWhenNothingLoaded();
  if (quitSignal) return -1;
  if (video_ && !options_.headless && video_->pumpEvents()) return -1;
  if (options_.frameLimit >= 0 && frame_ >= options_.frameLimit) return -1;
  return 0;
}

// The player's comforts: they change the sound and the window, never the game.
// A volume or mute change is kept in the settings file as it now stands.
void GameKit::playerCommand(PlayerCommand command) {
  if (!audio_) return;
  switch (command) {
    case PlayerCommand::PauseOn:
    case PlayerCommand::PauseOff:
      audio_->setPaused(command == PlayerCommand::PauseOn);
      return;
    case PlayerCommand::ToggleMute:
      settings_.mute = !settings_.mute;
      break;
    case PlayerCommand::VolumeDown:
      settings_.stepVolume(-1);
      break;
    case PlayerCommand::VolumeUp:
      settings_.stepVolume(1);
      break;
  }
  audio_->setVolume(settings_.effectiveVolume());
  if (!options_.settingsPath.empty() && !saveSettings(options_.settingsPath, settings_))
    logLine("settings: cannot write " + options_.settingsPath);
  if (video_)
    video_->showNotice(settings_.mute ? "MUTE"
                                      : "VOLUME " + std::to_string(settings_.volume) + "%");
}

int GameKit::kitEnd() {
  if (pacing_.frames > 0) {
    logLine("frame pacing: " + std::to_string(pacing_.frames) + " frames, " +
            std::to_string(pacing_.late) + " late (past their time before the wait), longest " +
            std::to_string(pacing_.longestMs) + " ms");
    pacing_ = {};
  }
  if (audio_) {
    for (const SoundEntry& s : sounds_)
      for (int b = 0; b < s.buffers; ++b) audio_->stop(s.firstVoice + b);
  }
  sounds_.clear();
  images_.clear();
  models_.clear();
  texts_.clear();
  renderer_ = nullptr;
  video_.reset();
  if (!options_.headless) audio_.reset();
  files_.closeAll();
  initialised_ = false;
  drawing_ = false;
  return 0;
}

// --- screen -------------------------------------------------------------------

bool GameKit::screenshotAt(int64_t frame) const {
  return std::any_of(options_.screenshots.begin(), options_.screenshots.end(),
                     [frame](const Screenshot& s) { return s.frame == frame; });
}

int GameKit::clearScreen() {
  ++frame_;
  texts_.clear();
  if (options_.keys)
    options_.keys->keysForFrame(frame_, keys_);
  else if (video_ && !options_.headless)
    video_->keyboard(keys_);
  else
    std::memset(keys_, 0, sizeof keys_);

  // Headless, the frames before the game sets its camera are drawn too: a
  // screenshot of one that draws models then shows the last picture made.
  drawing_ = renderer_ && (!options_.headless || screenshotAt(frame_) || !hasCamera_);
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

void GameKit::writeScreenshots() {
  assets::Image picture;
  if (!renderer_->readPixels(picture)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot read the picture for a screenshot\n",
                 static_cast<long long>(frame_));
    return;
  }
  std::vector<uint8_t> png;
  if (!assets::encodePng(picture, png)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot encode the screenshot\n",
                 static_cast<long long>(frame_));
    return;
  }
  for (const Screenshot& s : options_.screenshots) {
    if (s.frame != frame_) continue;
    std::FILE* f = std::fopen(s.path.c_str(), "wb");
    const bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!ok || !f)
      std::fprintf(stderr, "kovalmi: cannot write the screenshot %s\n",
                   assets::escapeControls(s.path).c_str());
    else
      logLine("screenshot " + s.path);
  }
}

int GameKit::flipScreen() {
  if (drawing_) {
    renderer_->endFrame();
    if (screenshotAt(frame_)) writeScreenshots();
    if (!options_.headless) video_->present();
  }
  drawing_ = false;
  return 0;
}

// Loads that fail one by one go to the log only; when not a single model,
// image or sound of the game loads, the folder or its archives are broken,
// and that is said on standard error once.
void GameKit::warnWhenNothingLoaded() {
  if (warnedNothingLoaded_ || assetLoads_ == 0 || assetsLoaded_ != 0) return;
  warnedNothingLoaded_ = true;
  std::fprintf(stderr,
               "kovalmi: none of the %d models, images and sounds could be loaded; "
               "is the game folder complete? (--log - names each failure)\n",
               assetLoads_);
  logLine("none of the " + std::to_string(assetLoads_) +
          " models, images and sounds could be loaded");
}

// --- keyboard -------------------------------------------------------------------

int GameKit::getKeyStateAll(uint8_t keys[256]) {
  std::memcpy(keys, keys_, sizeof keys_);
  return 0;
}

int GameKit::isKeyDown(int code) {
  if (code < 0 || code > 255) return 0;
  return keys_[code] ? 1 : 0;
}

// --- clock and random numbers ------------------------------------------------------

int GameKit::nowMs() { return clock_->nowMs(); }
void GameKit::waitFrameEnd(int frameStartMs, int minMs) {
  if (drawing_) renderer_->submit();
  if (!options_.headless) {
    const int used = elapsedMs(clock_->nowMs(), frameStartMs);
    ++pacing_.frames;
    if (used > minMs) ++pacing_.late;
    pacing_.longestMs = std::max(pacing_.longestMs, used);
  }
  clock_->waitFrameEnd(frameStartMs, minMs);
}
int GameKit::randomUpTo(int n) { return random_.upTo(n); }

// --- text -------------------------------------------------------------------------------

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

// --- models and camera --------------------------------------------------------------------

GameKit::ModelEntry* GameKit::modelAt(int handle) {
  if (handle < 1 || handle > static_cast<int>(models_.size())) return nullptr;
  return &models_[static_cast<std::size_t>(handle - 1)];
}

const GameKit::ModelEntry* GameKit::model(int handle) const {
  return const_cast<GameKit*>(this)->modelAt(handle);
}

int GameKit::loadModel(const char* path) {
  ++assetLoads_;
  if (!path || !backends_.model) return -1;
  auto data = backends_.model(files_, path, log_);
  if (!data) return -1;
  models_.push_back(ModelEntry{std::move(data), {}, {}});
  ++assetsLoaded_;
  logLine(std::string("loaded model ") + path);
  return static_cast<int>(models_.size());
}

int GameKit::duplicateModel(int handle) {
  const ModelEntry* source = modelAt(handle);
  if (!source) return -1;
  ModelEntry copy{source->data, {}, {}};
  models_.push_back(std::move(copy));
  return static_cast<int>(models_.size());
}

int GameKit::drawModel(int handle) {
  const ModelEntry* m = modelAt(handle);
  if (!m) return -1;
  if (drawing_) renderer_->drawModel(m->data, -1, m->position, m->rotation, handle);
  return 0;
}

int GameKit::drawModelFrame(int handle, int frame) {
  const ModelEntry* m = modelAt(handle);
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
  ModelEntry* m = modelAt(handle);
  if (!m) return -1;
  m->position[0] = x;
  m->position[1] = y;
  m->position[2] = z;
  return 0;
}

int GameKit::setModelRotation(int handle, float rx, float ry, float rz) {
  ModelEntry* m = modelAt(handle);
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

// --- images and sounds -----------------------------------------------------------------

const assets::Image* GameKit::image(int handle) const {
  const int i = handle - kImageBase;
  if (i < 0 || i >= static_cast<int>(images_.size())) return nullptr;
  return images_[static_cast<std::size_t>(i)].get();
}

int GameKit::loadImage(const char* path, int) {
  ++assetLoads_;
  if (!path) return -1;
  std::vector<uint8_t> bytes;
  if (!assets::readWholeAssetFile(files_, path, bytes)) {
    logLine(std::string(path) + ": cannot open the image");
    return -1;
  }
  auto picture = std::make_shared<assets::Image>();
  std::string error;
  if (!assets::decodeImage(bytes.data(), bytes.size(), *picture, &error)) {
    logLine(std::string(path) + ": " + error);
    return -1;
  }
  // Pixels of exactly the transparent colour become fully transparent.
  if (colorKeySet_) {
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4) {
      uint8_t* p = &picture->rgba[i];
      if (p[0] == colorKey_[0] && p[1] == colorKey_[1] && p[2] == colorKey_[2]) p[3] = 0;
    }
  }
  images_.push_back(std::move(picture));
  ++assetsLoaded_;
  logLine(std::string("loaded image ") + path);
  return kImageBase + static_cast<int>(images_.size()) - 1;
}

GameKit::SoundEntry* GameKit::soundAt(int handle) {
  const int i = handle - kSoundBase;
  if (i < 0 || i >= static_cast<int>(sounds_.size())) return nullptr;
  return &sounds_[static_cast<std::size_t>(i)];
}

int GameKit::loadSound(const char* path, int playBuffers, int) {
  ++assetLoads_;
  if (!path || !audio_) return -1;
  std::vector<uint8_t> bytes;
  if (!assets::readWholeAssetFile(files_, path, bytes)) {
    logLine(std::string(path) + ": cannot open the sound");
    return -1;
  }
  auto pcm = std::make_shared<assets::Pcm>();
  std::string error;
  if (!assets::decodeSound(bytes.data(), bytes.size(), *pcm, &error)) {
    logLine(std::string(path) + ": " + error);
    return -1;
  }
  const int deviceSound = audio_->addSound(pcm);
  if (deviceSound < 0) {
    logLine(std::string(path) + ": the audio device refused the sound");
    return -1;
  }
  SoundEntry entry;
  entry.pcm = std::move(pcm);
  entry.deviceSound = deviceSound;
  entry.buffers = std::clamp(playBuffers, 1, kMaxPlayBuffers);
  entry.firstVoice = nextVoice_;
  entry.startOrder.assign(static_cast<std::size_t>(entry.buffers), 0);
  nextVoice_ += entry.buffers;
  sounds_.push_back(std::move(entry));
  ++assetsLoaded_;
  logLine(std::string("loaded sound ") + path);
  return kSoundBase + static_cast<int>(sounds_.size()) - 1;
}

// Starts the first play buffer that is not playing or, when every buffer
// plays, the one started earliest.
int GameKit::playSound(int handle, int playType, int) {
  SoundEntry* s = soundAt(handle);
  if (!s || !audio_) return -1;
  int chosen = -1;
  for (int b = 0; b < s->buffers && chosen < 0; ++b)
    if (!audio_->isPlaying(s->firstVoice + b)) chosen = b;
  if (chosen < 0) {
    chosen = 0;
    for (int b = 1; b < s->buffers; ++b)
      if (s->startOrder[static_cast<std::size_t>(b)] <
          s->startOrder[static_cast<std::size_t>(chosen)])
        chosen = b;
  }
  s->startOrder[static_cast<std::size_t>(chosen)] = ++startCounter_;
  audio_->play(s->firstVoice + chosen, s->deviceSound, playType == kPlayLoop);
  return 0;
}

int GameKit::stopSound(int handle) {
  SoundEntry* s = soundAt(handle);
  if (!s || !audio_) return -1;
  for (int b = 0; b < s->buffers; ++b) audio_->stop(s->firstVoice + b);
  return 0;
}

int GameKit::isSoundPlaying(int handle) {
  SoundEntry* s = soundAt(handle);
  if (!s || !audio_) return -1;
  for (int b = 0; b < s->buffers; ++b)
    if (audio_->isPlaying(s->firstVoice + b)) return 1;
  return 0;
}

}  // namespace kovalmi::platform
