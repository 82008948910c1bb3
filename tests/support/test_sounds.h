// Small sound files made in memory for tests: RIFF WAVE and Ogg Vorbis.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kovalmi::testsounds {

// Appends the low 16 bits of x with the low byte first, the order that RIFF files use. Higher bits
// are dropped, so 0x12345 is stored as 45 23.
inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Sends the low half before the high half, so the four bytes come out little-endian: 0x01020304
// becomes 04 03 02 01.
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}
// Copies exactly four bytes and does not look for a terminator, so the tag needs at least three
// characters. With three, the string's closing NUL becomes the fourth byte.
inline void putTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// A WAV whose sample i (interleaved) is `sample(i)`, stored with `bits` bits.
inline std::vector<uint8_t> makeWav(int rate, int channels, int bits, int frames,
                                    int formatTag = 1) {
  std::vector<uint8_t> data;
  const int count = frames * channels;
  // Sample values are a ramp that wraps. In 8 bits, sample 37 is 259 and is stored as 3; in 16
  // bits, sample 109 is 32809 and reads back as -32727.
  for (int i = 0; i < count; ++i) {
    if (bits == 8)
      data.push_back(static_cast<uint8_t>(i * 7));
    else
      put16(data, static_cast<uint16_t>(i * 301));
  }
  std::vector<uint8_t> w;
  putTag(w, "RIFF");
  // The RIFF size counts everything after this field: WAVE (4), the LIST chunk (8 + 4), the fmt
  // chunk (8 + 16) and the data header (8), 48 in all, plus the samples. Change it together with
  // the chunks below.
  put32(w, static_cast<uint32_t>(4 + 8 + 16 + 8 + 8 + 4 + data.size()));
  putTag(w, "WAVE");
  putTag(w, "LIST");  // an unknown chunk first, odd-sized to test padding
  put32(w, 3);
  putTag(w, "abc");  // three bytes and the pad byte
  putTag(w, "fmt ");
  put32(w, 16);
  put16(w, static_cast<uint32_t>(formatTag));
  put16(w, static_cast<uint32_t>(channels));
  put32(w, static_cast<uint32_t>(rate));
  put32(w, static_cast<uint32_t>(rate * channels * bits / 8));
  put16(w, static_cast<uint32_t>(channels * bits / 8));
  put16(w, static_cast<uint32_t>(bits));
  putTag(w, "data");
  put32(w, static_cast<uint32_t>(data.size()));
  for (uint8_t b : data) w.push_back(b);
  return w;
}

// An Ogg Vorbis file of a sine tone, `frames` sample frames long.
inline std::vector<uint8_t> makeOgg(int rate, int channels, int frames) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  // Copies the page out at once, because its pointers lead into the stream's own buffers, which
  // the next libogg call may reuse.
  auto emit = [&] {
    for (long i = 0; i < page.header_len; ++i) out.push_back(page.header[i]);
    for (long i = 0; i < page.body_len; ++i) out.push_back(page.body[i]);
  };
  while (ogg_stream_flush(&os, &page) != 0) emit();

  int done = 0;
  bool eos = false;
  while (!eos) {
    const int chunk = std::min(1024, frames - done);
    if (chunk > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, chunk);
      for (int i = 0; i < chunk; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] =
              0.5f * std::sin(static_cast<float>(done + i) * 0.05f * static_cast<float>(c + 1));
      vorbis_analysis_wrote(&vd, chunk);
      // The sine phase runs on from this count, so the tone has no break between chunks.
      done += chunk;
    } else {
      // Writing zero samples marks the end of the input. The encoder then flags its last packet,
      // which is what ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          emit();
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  // Teardown runs against the order of setup, with the vorbis_info last because the encoder state
  // refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace kovalmi::testsounds
