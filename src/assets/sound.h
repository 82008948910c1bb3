// Decoded sounds: interleaved signed 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovalmi::assets {

struct Pcm {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // frames * channels
  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
  // ceil(frames * 1000 / sampleRate)
  int64_t lengthMs() const;
};

// RIFF WAVE (PCM 8/16-bit, mono or stereo) or Ogg Vorbis; anything else, or a
// damaged or truncated file, fails with `error` saying why.
bool decodeSound(const uint8_t* data, std::size_t size, Pcm& out, std::string* error = nullptr);

}  // namespace kovalmi::assets
