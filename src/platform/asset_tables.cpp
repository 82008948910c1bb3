/*
 * Loads models, images and sounds into three append-only vectors and turns integer handles back
 * into entries. A load reads and decodes first and appends only on success, so a failed load
 * leaves no gap and a handle is just the entry's index plus its kind's base. The loads share two
 * counters, attempts and successes, which the final warning compares. Emptying the tables makes
 * later loads hand out the same handles again.
 */
#include "platform/asset_tables.h"

#include <cstdio>

namespace kovalmi::platform {

// --- models -----------------------------------------------------------------------

AssetTables::ModelEntry* AssetTables::model(int handle) {
  if (handle < 1 || handle > static_cast<int>(models_.size())) return nullptr;
  // Points into the vector, so a later load or duplicate may reallocate it and leave the pointer
  // dangling; look the handle up again instead of keeping it.
  return &models_[static_cast<std::size_t>(handle - 1)];
}

const AssetTables::ModelEntry* AssetTables::model(int handle) const {
  // The cast is sound because the non-const overload changes nothing itself.
  return const_cast<AssetTables*>(this)->model(handle);
}

int AssetTables::loadModel(const char* path, const ModelLoader& loader) {
  ++loads_;
  if (!path || !loader) return -1;
  auto data = loader(files_, path, log_);
  if (!data) return -1;
  models_.push_back(ModelEntry{std::move(data), {}, {}});
  ++loaded_;
  logLine(std::string("loaded model ") + path);
  // The size after the append is the 1-based handle: the first model gets 1 and sits at index 0.
  return static_cast<int>(models_.size());
}

int AssetTables::duplicateModel(int handle) {
  const ModelEntry* source = model(handle);
  if (!source) return -1;
  // The shared data is copied out before the append, since push_back may move the entry that
  // source points to. Duplicates leave both load counters alone.
  ModelEntry copy{source->data, {}, {}};
  models_.push_back(std::move(copy));
  return static_cast<int>(models_.size());
}

// --- images -----------------------------------------------------------------------

void AssetTables::setTransparentColor(uint8_t r, uint8_t g, uint8_t b) {
  colorKeySet_ = true;
  colorKey_[0] = r;
  colorKey_[1] = g;
  colorKey_[2] = b;
}

const assets::Image* AssetTables::image(int handle) const {
  const int i = handle - kImageBase;
  if (i < 0 || i >= static_cast<int>(images_.size())) return nullptr;
  return images_[static_cast<std::size_t>(i)].get();
}

bool AssetTables::readAsset(const char* path, const char* what, std::vector<uint8_t>& bytes) {
  if (assets::readWholeAssetFile(files_, path, bytes)) return true;
  logLine(std::string(path) + ": cannot open the " + what);
  return false;
}

int AssetTables::loadImage(const char* path) {
  ++loads_;
  if (!path) return -1;
  std::vector<uint8_t> bytes;
  if (!readAsset(path, "image", bytes)) return -1;
  auto picture = std::make_shared<assets::Image>();
  std::string error;
  if (!assets::decodeImage(bytes.data(), bytes.size(), *picture, &error)) {
    logLine(std::string(path) + ": " + error);
    return -1;
  }
  if (colorKeySet_) {
    // The i + 3 bound skips an incomplete last pixel. Only alpha is cleared; the colour bytes
    // stay.
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4) {
      uint8_t* p = &picture->rgba[i];
      if (p[0] == colorKey_[0] && p[1] == colorKey_[1] && p[2] == colorKey_[2]) p[3] = 0;
    }
  }
  images_.push_back(std::move(picture));
  ++loaded_;
  logLine(std::string("loaded image ") + path);
  // With one image stored this gives 0x100000 + 1 - 1 = 0x100000, which image() maps back to index
  // 0.
  return kImageBase + static_cast<int>(images_.size()) - 1;
}

// --- sounds -----------------------------------------------------------------------

AssetTables::SoundEntry* AssetTables::sound(int handle) {
  const int i = handle - kSoundBase;
  if (i < 0 || i >= static_cast<int>(sounds_.size())) return nullptr;
  return &sounds_[static_cast<std::size_t>(i)];
}

int AssetTables::loadSound(const char* path, int playBuffers, AudioDevice* audio,
                           SoundVoices& voices) {
  ++loads_;
  if (!path || !audio) return -1;
  std::vector<uint8_t> bytes;
  if (!readAsset(path, "sound", bytes)) return -1;
  auto pcm = std::make_shared<assets::Pcm>();
  std::string error;
  if (!assets::decodeSound(bytes.data(), bytes.size(), *pcm, &error)) {
    logLine(std::string(path) + ": " + error);
    return -1;
  }
  const int deviceSound = audio->addSound(pcm);
  if (deviceSound < 0) {
    logLine(std::string(path) + ": the audio device refused the sound");
    return -1;
  }
  // Voices are allocated only once the device has accepted the sound, so a failed load takes none.
  sounds_.push_back(SoundEntry{std::move(pcm), deviceSound, voices.allocate(playBuffers)});
  ++loaded_;
  logLine(std::string("loaded sound ") + path);
  return kSoundBase + static_cast<int>(sounds_.size()) - 1;
}

// --- all --------------------------------------------------------------------------

void AssetTables::clear() {
  sounds_.clear();
  images_.clear();
  models_.clear();
}

void AssetTables::warnWhenNothingLoaded() {
  // One success ever, even before clear(), keeps this silent.
  if (warnedNothingLoaded_ || loads_ == 0 || loaded_ != 0) return;
  warnedNothingLoaded_ = true;
  std::fprintf(stderr,
               "kovalmi: none of the %d models, images and sounds could be loaded; "
               "is the game folder complete? (--log - names each failure)\n",
               loads_);
  logLine("none of the " + std::to_string(loads_) + " models, images and sounds could be loaded");
}

}  // namespace kovalmi::platform
