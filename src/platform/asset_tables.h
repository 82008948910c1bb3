// The tables of loaded models, images and sounds behind the kit's handles.
//
// Handles: models from 1, images from kImageBase, sounds from kSoundBase, so a
// handle of one kind is never mistaken for another; -1 and every unknown
// handle find nothing. Every load, failed or not, is counted: when not a
// single one of the game's loads succeeded, the folder or its archives are
// broken, and warnWhenNothingLoaded says so once on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_file.h"
#include "assets/image.h"
#include "assets/log.h"
#include "assets/model_data.h"
#include "assets/sound.h"
#include "platform/backends.h"
#include "platform/sound_voices.h"

namespace kovalmi::platform {

class AssetTables {
 public:
  static constexpr int kImageBase = 0x100000;
  static constexpr int kSoundBase = 0x200000;

  struct ModelEntry {
    std::shared_ptr<const assets::ModelData> data;  // shared by every duplicate
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
  };
  struct SoundEntry {
    std::shared_ptr<const assets::Pcm> pcm;
    int deviceSound = -1;  // the audio device's id of the sound
    SoundVoices::Range voices;
  };
  using ModelLoader = std::function<std::shared_ptr<const assets::ModelData>(
      assets::AssetFileLayer&, const std::string&, assets::LogSink&)>;

  // Files are read through `files`; each load and each failure is a line in `log`.
  AssetTables(assets::AssetFileLayer& files, assets::LogSink& log) : files_(files), log_(log) {}

  // Each load answers the new handle, or -1.
  int loadModel(const char* path, const ModelLoader& loader);
  int duplicateModel(int handle);  // shares the data, position and rotation start at zero
  ModelEntry* model(int handle);
  const ModelEntry* model(int handle) const;
  std::size_t modelCount() const { return models_.size(); }

  // Pixels of exactly this colour in images loaded after it become fully transparent.
  void setTransparentColor(uint8_t r, uint8_t g, uint8_t b);
  int loadImage(const char* path);
  const assets::Image* image(int handle) const;

  // `audio` nullptr: no device, the load fails. The sound gets `playBuffers`
  // voices from `voices`.
  int loadSound(const char* path, int playBuffers, AudioDevice* audio, SoundVoices& voices);
  SoundEntry* sound(int handle);
  const std::vector<SoundEntry>& sounds() const { return sounds_; }

  void clear();  // every handle becomes unknown; the load counts stay
  void warnWhenNothingLoaded();

 private:
  void logLine(const std::string& line) { log_.write(line + "\n"); }
  // The whole asset file at `path`; false, with a line naming `what` it was, when it cannot be
  // read.
  bool readAsset(const char* path, const char* what, std::vector<uint8_t>& bytes);

  assets::AssetFileLayer& files_;
  assets::LogSink& log_;
  std::vector<ModelEntry> models_;
  std::vector<std::shared_ptr<const assets::Image>> images_;
  std::vector<SoundEntry> sounds_;
  bool colorKeySet_ = false;
  uint8_t colorKey_[3] = {};
  int loads_ = 0, loaded_ = 0;
  bool warnedNothingLoaded_ = false;
};

}  // namespace kovalmi::platform
