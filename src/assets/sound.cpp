// Placeholder; the WAV / Ogg Vorbis decoder replaces this file.
#include "assets/sound.h"

namespace kovalmi::assets {

int64_t Pcm::lengthMs() const {
  if (sampleRate <= 0) return 0;
  return (static_cast<int64_t>(frames()) * 1000 + sampleRate - 1) / sampleRate;
}

bool decodeSound(const uint8_t*, std::size_t, Pcm&, std::string* error) {
  if (error) *error = "sound decoding not built";
  return false;
}

}  // namespace kovalmi::assets
