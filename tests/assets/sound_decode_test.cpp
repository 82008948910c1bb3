/*
 * Builds WAV and Ogg Vorbis files in memory, runs them through decodeSound and compares the
 * resulting Pcm or error text with what the input calls for. Rejections are recognised by a piece
 * of the error message, so rewording those messages breaks tests here. The last test feeds in
 * shortened and altered copies, where either outcome is accepted as long as a failure gives a
 * reason.
 */
#include <gtest/gtest.h>

#include "assets/sound.h"
#include "support/test_sounds.h"

namespace kovalmi::assets {
namespace {

using testsounds::makeOgg;
using testsounds::makeWav;

TEST(DecodeSound, WavPcmOfEveryAcceptedShape) {
  struct Case {
    int rate, channels, bits, frames;
  };
  for (const Case c : {Case{8000, 1, 8, 800}, Case{22050, 2, 8, 100}, Case{44100, 1, 16, 441},
                       Case{44100, 2, 16, 1000}}) {
    const auto file = makeWav(c.rate, c.channels, c.bits, c.frames);
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decodeSound(file.data(), file.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.sampleRate, c.rate);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.frames(), static_cast<std::size_t>(c.frames));
    // 8-bit samples are unsigned around 128; 16-bit ones signed little-endian.
    const int i = 3;
    // The expected values take sample i as i * 7 in 8-bit files and i * 301 in 16-bit ones. For i
    // = 3 the 8-bit value 21 becomes (21 - 128) * 256 = -27392, while the 16-bit value stays 903.
    const int16_t expected = c.bits == 8
                                 ? static_cast<int16_t>((static_cast<uint8_t>(i * 7) - 128) * 256)
                                 : static_cast<int16_t>(static_cast<uint16_t>(i * 301));
    EXPECT_EQ(pcm.samples[i], expected);
  }
}

TEST(DecodeSound, LengthIsRoundedUpToWholeMilliseconds) {
  Pcm pcm;
  pcm.sampleRate = 44100;
  pcm.channels = 1;
  pcm.samples.resize(44101);
  // 44101 frames at 44100 Hz last just over 1000 ms, so the result is 1001; 441 frames are exactly
  // 10 ms and gain nothing.
  EXPECT_EQ(pcm.lengthMs(), 1001);
  pcm.samples.resize(441);
  EXPECT_EQ(pcm.lengthMs(), 10);
  pcm.samples.clear();
  EXPECT_EQ(pcm.lengthMs(), 0);
}

TEST(DecodeSound, RejectsUnsupportedWavFormats) {
  struct Case {
    std::vector<uint8_t> file;
    const char* why;
  };
  // Each row leaves the accepted formats in one field: format tag, channel count, sample width or
  // rate.
  const Case cases[] = {
      {makeWav(8000, 1, 16, 10, 3), "not integer PCM"},  // IEEE float
      {makeWav(8000, 3, 16, 10), "mono and stereo"},
      {makeWav(8000, 1, 24, 10), "8- and 16-bit"},
      {makeWav(0, 1, 16, 10), "sample rate"},
  };
  for (const Case& c : cases) {
    Pcm pcm;
    std::string error;
    EXPECT_FALSE(decodeSound(c.file.data(), c.file.size(), pcm, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(DecodeSound, OggVorbisFromMemory) {
  const auto file = makeOgg(22050, 2, 11025);
  Pcm pcm;
  std::string error;
  ASSERT_TRUE(decodeSound(file.data(), file.size(), pcm, &error)) << error;
  EXPECT_EQ(pcm.sampleRate, 22050);
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.frames(), 11025u);
  EXPECT_EQ(pcm.lengthMs(), 500);
}

// Every truncation and a spread of single-byte damages either decode or fail
// with a reason; none may crash (the sanitizer build checks the memory side).
TEST(DecodeSound, DamagedAndTruncatedFilesFailCleanly) {
  const std::vector<std::vector<uint8_t>> originals = {makeWav(8000, 2, 16, 300),
                                                       makeOgg(8000, 1, 4000)};
  for (const auto& original : originals) {
    // Lengths below 200 are tried one by one, longer ones in steps of 97.
    for (std::size_t size = 0; size < original.size(); size += (size < 200 ? 1 : 97)) {
      Pcm pcm;
      std::string error;
      if (!decodeSound(original.data(), size, pcm, &error)) {
        EXPECT_FALSE(error.empty()) << size;
      }
    }
    for (std::size_t at = 0; at < original.size(); at += 13) {
      auto damaged = original;
      // The XOR flips four bits, so the byte is sure to change. Damage to sample data alone may
      // still decode, hence no check on success.
      damaged[at] ^= 0xA5;
      Pcm pcm;
      std::string error;
      if (!decodeSound(damaged.data(), damaged.size(), pcm, &error)) {
        EXPECT_FALSE(error.empty());
      }
    }
  }
  // A WAV whose data chunk claims more bytes than the file has is truncated.
  auto wav = makeWav(8000, 1, 16, 100);
  wav.resize(wav.size() - 10);
  Pcm pcm;
  std::string error;
  EXPECT_FALSE(decodeSound(wav.data(), wav.size(), pcm, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  // A huge claimed chunk size allocates nothing.
  auto huge = makeWav(8000, 1, 16, 4);
  // The four 16-bit mono samples fill the last 8 bytes, so this loop sets the bytes from size - 9
  // down to size - 12.
  for (int i = 1; i <= 4; ++i) huge[huge.size() - 8 - i] = 0xff;  // data size 0xffffffff
  EXPECT_FALSE(decodeSound(huge.data(), huge.size(), pcm, &error));
  const uint8_t junk[] = "MThd\0\0\0\6";
  EXPECT_FALSE(decodeSound(junk, sizeof junk, pcm, &error));
  EXPECT_NE(error.find("not a WAV or Ogg Vorbis"), std::string::npos);
}

}  // namespace
}  // namespace kovalmi::assets
