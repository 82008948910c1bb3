// Sound decoding: RIFF WAVE (integer PCM, 8 or 16 bits, mono or stereo) and
// Ogg Vorbis (libvorbisfile reading from memory), both to interleaved signed
// 16-bit samples. Every size read from a file is checked against the bytes
// actually present before anything is allocated.
#include "assets/sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/little_endian.h"

namespace kovalmi::assets {
namespace {

// Decoded sounds longer than this are refused (about 50 minutes of 44.1 kHz
// stereo); the game's longest track is a few minutes.
constexpr std::size_t kMaxDecodedBytes = std::size_t{512} << 20;
constexpr uint32_t kMaxSampleRate = 384000;
// Passed to ov_read so that decoded samples arrive in the host's byte order and can be copied
// straight into int16_t.
constexpr int kHostBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// The result is false on every path, so a caller can report and fail in one expression; a null
// `error` just drops the message.
bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Walks the chunks from offset 12 and returns at the first data chunk, so the format chunk has to
// come earlier. The RIFF and WAVE marks were already matched by decodeSound.
bool decodeWav(const uint8_t* data, std::size_t size, Pcm& out, std::string* error) {
  if (size < 12) return fail(error, "WAV: truncated header");
  // The RIFF size is not trusted: many writers get it wrong. Chunks are read
  // up to the end of the data actually present.
  std::size_t pos = 12;
  bool haveFormat = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  // pos never passes size, because a skip longer than the bytes left ends the loop; the
  // subtraction for `available` therefore cannot wrap.
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    const uint32_t chunkSize = loadU32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16 || chunkSize > available) return fail(error, "WAV: damaged format chunk");
      const uint8_t* f = data + body;
      uint16_t tag = loadU16(f);
      channels = loadU16(f + 2);
      rate = loadU32(f + 4);
      const uint16_t blockAlign = loadU16(f + 12);
      bits = loadU16(f + 14);
      // The real tag is the first two bytes of the GUID at offset 24. A chunk under 40 bytes keeps
      // 0xFFFE and is refused by the next test.
      if (tag == 0xFFFE && chunkSize >= 40) tag = loadU16(f + 24);  // extensible: sub-format GUID
      if (tag != 1) return fail(error, "WAV: not integer PCM (compressed or float data)");
      if (channels != 1 && channels != 2)
        return fail(error, "WAV: only mono and stereo are supported");
      if (bits != 8 && bits != 16)
        return fail(error, "WAV: only 8- and 16-bit samples are supported");
      if (rate == 0 || rate > kMaxSampleRate) return fail(error, "WAV: bad sample rate");
      if (blockAlign != channels * (bits / 8)) return fail(error, "WAV: bad block alignment");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail(error, "WAV: data chunk before the format chunk");
      if (chunkSize > available) return fail(error, "WAV: truncated sample data");
      const std::size_t bytesPerSample = bits / 8;
      // Dividing and multiplying back drops an incomplete last frame: 11 bytes of 16-bit stereo
      // give 5 samples, then 2 frames, so count is 4.
      const std::size_t count = chunkSize / bytesPerSample / channels * channels;
      // The limit applies to the decoded size: 8-bit input doubles, so 300 MiB of it would need
      // 600 MiB and is refused.
      if (count * 2 > kMaxDecodedBytes) return fail(error, "WAV: too long");
      out.sampleRate = static_cast<int>(rate);
      out.channels = channels;
      out.samples.resize(count);
      const uint8_t* s = data + body;
      for (std::size_t i = 0; i < count; ++i) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        if (bits == 8)
          out.samples[i] = static_cast<int16_t>((static_cast<int>(s[i]) - 128) * 256);
        else
          out.samples[i] = static_cast<int16_t>(loadU16(s + 2 * i));
      }
      return true;
    }
    // Chunks are padded to an even size.
    const std::size_t skip = static_cast<std::size_t>(chunkSize) + (chunkSize & 1u);
    // Also taken when an odd-sized last chunk lacks its pad byte; no further chunk could follow it
    // anyway.
    if (skip > available) break;
    pos = body + skip;
  }
  return fail(error, haveFormat ? "WAV: no sample data" : "WAV: no format chunk");
}

// libvorbisfile reads the file through these callbacks from memory.
struct MemorySource {
  const uint8_t* data;
  std::size_t size;
  // Stays between 0 and size; memoryRead relies on this when it subtracts.
  std::size_t pos;
};

// Follows fread: only whole items are copied and counted, and 0 is returned at the end of the
// data.
size_t memoryRead(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<MemorySource*>(source);
  if (size == 0) return 0;
  const std::size_t items = std::min(count, (m->size - m->pos) / size);
  std::memcpy(ptr, m->data + m->pos, items * size);
  m->pos += items * size;
  return items;
}

// Follows fseek: 0 on success, -1 on a bad origin or a target outside the data, with the position
// left unchanged. Seeking exactly to the end is allowed.
int memorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemorySource*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<ogg_int64_t>(m->pos);
  else if (whence == SEEK_END)
    base = static_cast<ogg_int64_t>(m->size);
  else if (whence != SEEK_SET)
    return -1;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(m->size)) return -1;
  m->pos = static_cast<std::size_t>(target);
  return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

bool decodeVorbis(const uint8_t* data, std::size_t size, Pcm& out, std::string* error) {
  MemorySource source{data, size, 0};
  // There is no close callback, since the bytes belong to the caller and nothing has to be
  // released.
  const ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
  OggVorbis_File file;
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
    return fail(error, "Ogg Vorbis: damaged or not a Vorbis stream");

  // Once the stream is open, failures set `ok` instead of returning, so that ov_clear is reached
  // on every path.
  bool ok = false;
  const vorbis_info* info = ov_info(&file, -1);
  if (!info) {
    fail(error, "Ogg Vorbis: no stream information");
  } else if (info->channels != 1 && info->channels != 2) {
    fail(error, "Ogg Vorbis: only mono and stereo are supported");
  } else if (info->rate <= 0 || info->rate > static_cast<long>(kMaxSampleRate)) {
    fail(error, "Ogg Vorbis: bad sample rate");
  } else {
    const int channels = info->channels;
    const long rate = info->rate;
    std::vector<int16_t> samples;
    // The stated length only sizes the first reservation, never beyond the cap.
    const ogg_int64_t stated = ov_pcm_total(&file, -1);
    // A negative total is an error code; the vector then simply grows in the loop.
    if (stated > 0)
      samples.reserve(
          std::min<std::size_t>(static_cast<std::size_t>(stated) * channels, kMaxDecodedBytes / 2));
    char buffer[8192];
    ok = true;
    for (;;) {
      int section = 0;
      // Asks for signed 16-bit words. The result is a byte count, 0 at the end, or negative on an
      // error, which includes a gap in the data, so a file with a hole is refused.
      const long got = ov_read(&file, buffer, sizeof buffer, kHostBigEndian, 2, 1, &section);
      if (got == 0) break;
      if (got < 0) {
        ok = fail(error, "Ogg Vorbis: damaged stream data");
        break;
      }
      // An Ogg file may chain several streams, each with its own format, while Pcm holds a single
      // rate and channel count; `section` tells which stream this block came from.
      const vorbis_info* now = ov_info(&file, section);
      if (!now || now->channels != channels || now->rate != rate) {
        ok = fail(error, "Ogg Vorbis: the format changes inside the file");
        break;
      }
      // Tested before the resize, because the stated length may be wrong and cannot bound the real
      // output.
      if ((samples.size() + static_cast<std::size_t>(got) / 2) * 2 > kMaxDecodedBytes) {
        ok = fail(error, "Ogg Vorbis: too long");
        break;
      }
      const std::size_t start = samples.size();
      samples.resize(start + static_cast<std::size_t>(got) / 2);
      std::memcpy(samples.data() + start, buffer, static_cast<std::size_t>(got) / 2 * 2);
    }
    if (ok) {
      samples.resize(samples.size() / static_cast<std::size_t>(channels) *
                     static_cast<std::size_t>(channels));
      out.sampleRate = static_cast<int>(rate);
      out.channels = channels;
      out.samples = std::move(samples);
    }
  }
  ov_clear(&file);
  return ok;
}

}  // namespace

// Adding sampleRate - 1 rounds up: at 44100 Hz, 44100 frames give 1000 ms and 44101 give 1001. The
// early return keeps an empty Pcm from dividing by zero.
int64_t Pcm::lengthMs() const {
  if (sampleRate <= 0) return 0;
  return (static_cast<int64_t>(frames()) * 1000 + sampleRate - 1) / sampleRate;
}

// Chooses the decoder by the leading bytes. Decoding goes into a local Pcm that is moved to `out`
// only on success, so a failed call leaves the caller's sound as it was.
bool decodeSound(const uint8_t* data, std::size_t size, Pcm& out, std::string* error) {
  if (!data || size < 4) return fail(error, "not a sound file (too short)");
  Pcm decoded;
  bool ok = false;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
    ok = decodeWav(data, size, decoded, error);
  else if (std::memcmp(data, "OggS", 4) == 0)
    ok = decodeVorbis(data, size, decoded, error);
  else
    return fail(error, "not a WAV or Ogg Vorbis file");
  if (ok) out = std::move(decoded);
  return ok;
}

}  // namespace kovalmi::assets
