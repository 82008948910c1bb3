// Sound effects and music, synthesised at 44.1 kHz (the mixer's own rate, so
// nothing is resampled): 16-bit PCM WAV, and the background music as Ogg
// Vorbis. Coins are modelled as struck thin metal discs (the free plate's
// inharmonic modes, each decaying at its own rate, slightly detuned from coin
// to coin). Music is mixed into a circular buffer, so every note tail that
// runs past the end sounds again at the start and the loop joins without a
// click. Every sound is brought to a set loudness: the effects to one level,
// the music 6 dB below them.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "content.h"
#include "core/little_endian.h"

namespace kovalmi::content {

namespace {

constexpr int kRate = 44100;
static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xffffff) / 8388607.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

enum class Wave { Sine, Square, Saw, Triangle };

// Saw and square are band-limited with polyBLEP: the jump of each cycle is
// smoothed over one sample on either side, so there is no aliasing hiss.
float polyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

float waveAt(Wave wave, float phase, float hz) {
  const float p = phase - std::floor(phase);
  const float dt = std::min(0.5f, hz / kRate);
  switch (wave) {
    case Wave::Sine:
      return std::sin(2 * std::numbers::pi_v<float> * p);
    case Wave::Triangle:
      return p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
    case Wave::Saw:
      return 0.8f * (2 * p - 1 - polyBlep(p, dt));
    case Wave::Square: {
      const float q = p + 0.5f - std::floor(p + 0.5f);
      return 0.7f * ((p < 0.5f ? 1.0f : -1.0f) + polyBlep(p, dt) - polyBlep(q, dt));
    }
  }
  return 0;
}

struct Envelope {
  float attack = 0.005f, decay = 0.1f, sustain = 0.6f, release = 0.08f;
  float at(float t, float held) const {
    float level;
    if (t < attack)
      level = t / attack;
    else if (t < attack + decay)
      level = 1 - (1 - sustain) * (t - attack) / decay;
    else
      level = sustain;
    if (t > held) level *= std::max(0.0f, 1 - (t - held) / release);
    return level;
  }
  float length(float held) const { return held + release; }
};

// Loudness: the RMS level, in dB of full scale, of the loudest 300 ms of the
// sound (all of it when shorter), so a short knock and a long chord that
// sound equally loud measure alike.
float loudnessDb(const std::vector<float>& samples) {
  const std::size_t window = std::min<std::size_t>(samples.size(), kRate * 3 / 10);
  if (window == 0) return -120.0f;
  double sum = 0, best = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
    if (i >= window) sum -= static_cast<double>(samples[i - window]) * samples[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  return static_cast<float>(10.0 * std::log10(std::max(best / static_cast<double>(window), 1e-12)));
}

constexpr float kEffectDb = -16.0f;  // every effect
constexpr float kMusicDb = -22.0f;   // the music, under the effects

// A mono buffer; with `circular` every write wraps around its end.
class Track {
 public:
  Track(float seconds, bool circular)
      : samples_(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f),
        circular_(circular) {}

  void add(std::size_t i, float v) {
    if (circular_) i %= samples_.size();
    if (i < samples_.size()) samples_[i] += v;
  }

  // One note: a waveform with vibrato and an envelope, optionally darkened
  // by a one-pole low-pass whose cutoff follows the envelope ("brass").
  void note(float start, float held, float midi, Wave wave, float amp, Envelope env,
            float vibrato = 0.0f, float brightness = 1.0f) {
    const float hz = midiHz(midi);
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    const std::size_t count = static_cast<std::size_t>(env.length(held) * kRate);
    float phase = 0, low = 0;
    for (std::size_t n = 0; n < count; ++n) {
      const float t = static_cast<float>(n) / kRate;
      const float f = hz * (1 + vibrato * std::sin(2 * std::numbers::pi_v<float> * 5.5f * t) *
                                    std::min(1.0f, t * 3));
      phase += f / kRate;
      phase -= std::floor(phase);
      const float e = env.at(t, held);
      float v = waveAt(wave, phase, f);
      if (brightness < 1.0f) {
        const float cutoff = std::min(0.99f, brightness * (0.3f + 0.7f * e));
        low += cutoff * (v - low);
        v = low;
      }
      add(first + n, v * e * amp);
    }
  }

  // Struck metal: inharmonic partials, each dying away at its own rate.
  void strike(float start, float hz, float amp, float decay,
              const std::vector<float>& ratios = {1.0f, 2.76f, 5.40f, 8.93f}) {
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    const std::size_t count = static_cast<std::size_t>(decay * 6 * kRate);
    for (std::size_t k = 0; k < ratios.size(); ++k) {
      const float f = hz * ratios[k];
      if (f >= kRate / 2.0f) continue;
      const float partialDecay = decay / (1.0f + 0.8f * static_cast<float>(k));
      const float level = amp / (1.0f + static_cast<float>(k) * 0.7f);
      for (std::size_t n = 0; n < count; ++n) {
        const float t = static_cast<float>(n) / kRate;
        const float attack = std::min(1.0f, t / 0.001f);
        add(first + n, level * attack * std::exp(-t / partialDecay) *
                           std::sin(2 * std::numbers::pi_v<float> * f * t));
      }
    }
  }

  // A coin struck: the modes of a free thin disc (ratios to the lowest), the
  // higher ones quieter and shorter, each detuned a little by `variant` (no
  // two coins ring alike), over a click of bright noise at the contact.
  void coin(float start, float hz, float amp, float decay, uint32_t variant) {
    static const float kModes[] = {1.0f, 1.73f, 2.33f, 3.91f, 4.11f, 6.30f, 6.71f};
    static const float kLevels[] = {1.0f, 0.55f, 0.8f, 0.35f, 0.45f, 0.2f, 0.25f};
    Noise detune(variant * 31u + 5u);
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    for (std::size_t k = 0; k < std::size(kModes); ++k) {
      const float f = hz * kModes[k] * (1.0f + 0.012f * detune.next());
      if (f >= kRate * 0.45f) continue;
      const float partialDecay = decay / (1.0f + 0.45f * static_cast<float>(k));
      const float level = amp * kLevels[k] * (0.75f + 0.25f * detune.next());
      const float phase0 = 0.5f + 0.5f * detune.next();
      const std::size_t count = static_cast<std::size_t>(partialDecay * 7 * kRate);
      for (std::size_t n = 0; n < count; ++n) {
        const float t = static_cast<float>(n) / kRate;
        const float attack = std::min(1.0f, t / 0.0005f);
        add(first + n, level * attack * std::exp(-t / partialDecay) *
                           std::sin(2 * std::numbers::pi_v<float> * (f * t + phase0)));
      }
    }
    hiss(start, 0.003f, amp * 0.6f, 0.95f, variant + 1000u, 0.001f);
  }

  // A dull knock of the stamped steel tray or a mechanism: a low resonance
  // that dies within tens of milliseconds, and dark noise.
  void knock(float start, float hz, float amp, float decay, uint32_t seed) {
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    const std::size_t count = static_cast<std::size_t>(decay * 7 * kRate);
    for (std::size_t n = 0; n < count; ++n) {
      const float t = static_cast<float>(n) / kRate;
      const float e = std::min(1.0f, t / 0.001f) * std::exp(-t / decay);
      add(first + n, amp * e *
                         (std::sin(2 * std::numbers::pi_v<float> * hz * t) +
                          0.4f * std::sin(2 * std::numbers::pi_v<float> * hz * 2.3f * t)));
    }
    hiss(start, decay * 3, amp * 0.5f, 0.15f, seed, decay);
  }

  // Noise burst through a one-pole low-pass (`tone` 0..1, 1 = bright).
  void hiss(float start, float length, float amp, float tone, uint32_t seed, float decay = 0.0f) {
    Noise noise(seed);
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    const std::size_t count = static_cast<std::size_t>(length * kRate);
    float low = 0;
    for (std::size_t n = 0; n < count; ++n) {
      const float t = static_cast<float>(n) / kRate;
      low += tone * (noise.next() - low);
      float e = std::min(1.0f, t / 0.001f) * std::min(1.0f, (length - t) / 0.004f);
      if (decay > 0) e *= std::exp(-t / decay);
      add(first + n, low * e * amp);
    }
  }

  // Sine whose pitch glides exponentially from `fromHz` to `toHz`.
  void sweep(float start, float length, float fromHz, float toHz, float amp, float decay) {
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    const std::size_t count = static_cast<std::size_t>(length * kRate);
    float phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
      const float t = static_cast<float>(n) / kRate;
      const float f = fromHz * std::pow(toHz / fromHz, t / length);
      phase += f / kRate;
      const float e =
          std::min(1.0f, t / 0.003f) * std::exp(-t / decay) * std::min(1.0f, (length - t) / 0.005f);
      add(first + n, e * amp * std::sin(2 * std::numbers::pi_v<float> * phase));
    }
  }

  // Kick drum: a sine dropping from 150 to 50 Hz.
  void kick(float start, float amp) {
    const std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
    float phase = 0;
    for (std::size_t n = 0; n < static_cast<std::size_t>(0.25f * kRate); ++n) {
      const float t = static_cast<float>(n) / kRate;
      phase += (50.0f + 100.0f * std::exp(-t / 0.03f)) / kRate;
      add(first + n, amp * std::min(1.0f, t / 0.002f) * std::exp(-t / 0.07f) *
                         std::sin(2 * std::numbers::pi_v<float> * phase));
    }
  }

  // Scales to the loudness `db` (dB of full scale, see loudnessDb), rounds
  // off the few peaks above 0.9 so nothing clips, and, for one-shot sounds,
  // fades the last 10 ms.
  std::vector<float> finish(float db) {
    for (int pass = 0; pass < 3; ++pass) {
      const float gain = std::pow(10.0f, (db - loudnessDb(samples_)) / 20.0f);
      for (float& v : samples_) {
        v *= gain;
        const float a = std::fabs(v);
        if (a > 0.9f) v = std::copysign(0.9f + 0.08f * std::tanh((a - 0.9f) / 0.08f), v);
      }
    }
    if (!circular_) {
      const std::size_t fade = std::min<std::size_t>(samples_.size(), kRate / 100);
      for (std::size_t i = 0; i < fade; ++i)
        samples_[samples_.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    return samples_;
  }

 private:
  std::vector<float> samples_;
  bool circular_;
};

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.resize(out.size() + 2);
  storeU16(out.data() + out.size() - 2, v);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  storeU32(out.data() + out.size() - 4, v);
}

int16_t toPcm(float v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

std::vector<uint8_t> wav(const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  for (float v : samples) put16(out, static_cast<uint16_t>(toPcm(v)));
  return out;
}

std::vector<uint8_t> oggVorbis(const std::vector<float>& samples) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("Vorbis encoder refused 44100 Hz mono");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", "Kovalmi background");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x4b4f5641);  // fixed serial: the file is the same every build

  std::vector<uint8_t> out;
  const auto writePage = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  constexpr std::size_t kChunk = 1024;
  std::size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const std::size_t n = std::min(kChunk, samples.size() - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      std::memcpy(buffer[0], samples.data() + pos, n * sizeof(float));
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
          writePage(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// --- effects ---------------------------------------------------------------

// The launcher: the spring's click, the coin's whir along the rail, its ring.
std::vector<float> launch() {
  Track t(0.30f, false);
  t.knock(0, 900, 0.35f, 0.006f, 1);
  t.hiss(0.004f, 0.14f, 0.18f, 0.35f, 2, 0.05f);
  t.sweep(0.004f, 0.16f, 380, 1100, 0.15f, 0.07f);
  t.coin(0.012f, 1850, 0.45f, 0.08f, 1);
  return t.finish(kEffectDb);
}

// A coin into the tray: it hits the steel, bounces a few times, each bounce
// shorter and softer, and settles against another coin.
std::vector<float> trayCoin() {
  Track t(0.55f, false);
  const float starts[] = {0.0f, 0.085f, 0.15f, 0.198f, 0.232f, 0.256f};
  const float levels[] = {0.6f, 0.42f, 0.3f, 0.2f, 0.13f, 0.08f};
  for (int i = 0; i < 6; ++i) {
    const float pitch = 2400.0f + 90.0f * static_cast<float>((i * 5) % 3);
    t.coin(starts[i], pitch, levels[i], 0.07f, 10u + static_cast<uint32_t>(i));
    t.knock(starts[i], 210, levels[i] * 0.5f, 0.012f, 20u + static_cast<uint32_t>(i));
  }
  t.coin(0.3f, 2100, 0.12f, 0.05f, 30);  // against a coin already there
  return t.finish(kEffectDb);
}

// The dispenser: the pusher arm's thump, the coin dropping onto the heap.
std::vector<float> dispenserDrop() {
  Track t(0.35f, false);
  t.knock(0, 120, 0.6f, 0.03f, 3);
  t.sweep(0, 0.1f, 170, 90, 0.3f, 0.03f);
  t.coin(0.05f, 2250, 0.45f, 0.05f, 4);
  t.coin(0.09f, 2050, 0.2f, 0.04f, 5);
  t.knock(0.05f, 300, 0.15f, 0.01f, 6);
  return t.finish(kEffectDb);
}

std::vector<float> specialDrop() {
  Track t(0.85f, false);
  const float notes[] = {84, 88, 91, 96};
  for (int i = 0; i < 4; ++i)
    t.strike(0.07f * static_cast<float>(i), midiHz(notes[i]), 0.5f, 0.16f, {1.0f, 2.0f, 3.01f});
  t.coin(0.3f, 2300, 0.3f, 0.08f, 7);
  t.hiss(0, 0.3f, 0.05f, 0.8f, 5, 0.1f);
  return t.finish(kEffectDb);
}

std::vector<float> specialTray() {
  Track t(1.1f, false);
  const float notes[] = {79, 84, 88, 91, 96};
  for (int i = 0; i < 5; ++i)
    t.strike(0.06f * static_cast<float>(i), midiHz(notes[i]), 0.4f, 0.2f, {1.0f, 2.0f, 3.01f});
  Envelope pad{0.02f, 0.2f, 0.5f, 0.3f};
  for (float n : {72.0f, 76.0f, 79.0f}) t.note(0.3f, 0.45f, n, Wave::Triangle, 0.18f, pad, 0.006f);
  t.coin(0.0f, 2450, 0.3f, 0.07f, 8);
  t.knock(0.0f, 210, 0.15f, 0.012f, 9);
  return t.finish(kEffectDb);
}

std::vector<float> pocketCatch() {
  Track t(0.55f, false);
  Envelope chip{0.002f, 0.12f, 0.3f, 0.06f};
  t.note(0.0f, 0.09f, 83, Wave::Square, 0.35f, chip);
  t.note(0.1f, 0.3f, 88, Wave::Square, 0.35f, chip, 0.01f);
  t.strike(0.1f, midiHz(100), 0.15f, 0.12f, {1.0f, 2.0f});
  t.coin(0.0f, 2600, 0.25f, 0.05f, 11);
  return t.finish(kEffectDb);
}

// Exactly 2 s: the reels spin for as long as this plays. The drums' motor
// hums, the reel strip ticks past its detent, and a chip arpeggio runs over it.
std::vector<float> reelSpin() {
  Track t(2.0f, false);
  Envelope blip{0.002f, 0.03f, 0.5f, 0.02f};
  const float pattern[] = {0, 4, 7, 12, 7, 4};
  const float step = 1.0f / 16.0f;
  for (int i = 0; i * step < 1.95f; ++i) {
    const float root = 72.0f + static_cast<float>((i / 12) % 4) * 2.0f;
    t.note(static_cast<float>(i) * step, step * 0.6f, root + pattern[i % 6], Wave::Square, 0.16f,
           blip);
    t.knock(static_cast<float>(i) * step, 1300, 0.12f, 0.004f, 40u + static_cast<uint32_t>(i));
    t.knock(static_cast<float>(i) * step + step / 2, 1100, 0.07f, 0.003f,
            400u + static_cast<uint32_t>(i));
  }
  Envelope bed{0.05f, 0.3f, 0.7f, 0.05f};
  t.note(0, 1.9f, 48, Wave::Triangle, 0.22f, bed);
  t.note(0, 1.9f, 36, Wave::Saw, 0.1f, bed, 0.002f, 0.05f);  // the motor
  return t.finish(kEffectDb);
}

// A reel stops: the detent's clunk and the latch's metal click.
std::vector<float> reelStop() {
  Track t(0.3f, false);
  Envelope thud{0.001f, 0.06f, 0.0f, 0.02f};
  t.note(0, 0.07f, 42, Wave::Square, 0.4f, thud, 0, 0.2f);
  t.knock(0, 160, 0.5f, 0.025f, 9);
  t.strike(0.01f, 1400, 0.2f, 0.04f, {1.0f, 2.3f, 3.7f});
  return t.finish(kEffectDb);
}

std::vector<float> fanfare() {
  Track t(1.75f, false);
  Envelope brass{0.02f, 0.08f, 0.8f, 0.12f};
  const float notes[] = {67, 72, 76};
  for (int i = 0; i < 3; ++i)
    t.note(0.13f * static_cast<float>(i), 0.1f, notes[i], Wave::Saw, 0.3f, brass, 0, 0.35f);
  t.note(0.39f, 0.25f, 79, Wave::Saw, 0.3f, brass, 0, 0.35f);
  for (float n : {72.0f, 76.0f, 79.0f, 84.0f})
    t.note(0.7f, 0.85f, n, Wave::Saw, 0.2f, brass, 0.008f, 0.3f);
  t.note(0.7f, 0.85f, 48, Wave::Triangle, 0.35f, brass);
  for (int i = 0; i < 6; ++i)
    t.strike(0.7f + 0.05f * static_cast<float>(i), midiHz(96 + (i % 3) * 4), 0.1f, 0.1f);
  return t.finish(kEffectDb);
}

// Exactly 2 s: the camera shakes for as long as this plays.
std::vector<float> timeUp() {
  Track t(2.0f, false);
  Envelope wah{0.03f, 0.15f, 0.7f, 0.08f};
  const float notes[] = {55, 54, 53};
  for (int i = 0; i < 3; ++i)
    t.note(0.38f * static_cast<float>(i), 0.28f, notes[i], Wave::Saw, 0.4f, wah, 0.0f, 0.18f);
  Envelope last{0.03f, 0.2f, 0.8f, 0.25f};
  t.note(1.14f, 0.6f, 52, Wave::Saw, 0.4f, last, 0.025f, 0.18f);
  t.note(1.14f, 0.6f, 40, Wave::Triangle, 0.25f, last);
  return t.finish(kEffectDb);
}

// --- music -----------------------------------------------------------------

struct Chord {
  float root;  // MIDI note of the bass
  float third, fifth;
};

// The bonus tune: 160 BPM, 16 bars, lead in square wave over bass and drums.
std::vector<float> bonusMusic() {
  constexpr float kBeat = 60.0f / 160.0f;
  constexpr int kBars = 16;
  Track t(kBeat * 4 * kBars, true);
  const Chord chords[4] = {{48, 4, 7}, {45, 3, 7}, {41, 4, 7}, {43, 4, 7}};  // C Am F G
  Envelope pluck{0.003f, 0.08f, 0.5f, 0.05f};
  Envelope lead{0.005f, 0.1f, 0.7f, 0.06f};
  Noise pick(77);
  int melody = 0;  // scale step of the lead
  const float scale[] = {0, 2, 4, 5, 7, 9, 11};
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = chords[bar % 4];
    const float t0 = static_cast<float>(bar) * 4 * kBeat;
    for (int e = 0; e < 8; ++e) {  // bass in eighths: root, fifth, octave
      const float n = c.root + (e % 4 == 2 ? c.fifth : (e % 4 == 3 ? 12.0f : 0.0f));
      t.note(t0 + static_cast<float>(e) * kBeat / 2, kBeat * 0.35f, n, Wave::Triangle, 0.45f,
             pluck);
    }
    for (int b = 0; b < 4; ++b) {
      if (b % 2 == 0) t.kick(t0 + static_cast<float>(b) * kBeat, 0.5f);
      if (b % 2 == 1)
        t.hiss(t0 + static_cast<float>(b) * kBeat, 0.12f, 0.25f, 0.6f,
               100u + static_cast<uint32_t>(bar * 4 + b), 0.04f);
      for (int h = 0; h < 2; ++h)
        t.hiss(t0 + (static_cast<float>(b) + 0.5f * static_cast<float>(h)) * kBeat, 0.03f, 0.08f,
               1.0f, 500u + static_cast<uint32_t>(bar * 8 + b * 2 + h), 0.01f);
    }
    // Off-beat chord stabs.
    for (int b = 0; b < 4; ++b)
      for (float n : {c.root + 24 + c.third, c.root + 24 + c.fifth, c.root + 36})
        t.note(t0 + (static_cast<float>(b) + 0.5f) * kBeat, kBeat * 0.2f, n, Wave::Square, 0.06f,
               pluck);
    // Lead: eighth-note walk that leans on the chord; every fourth bar a long note.
    if (bar % 4 == 3) {
      t.note(t0, kBeat * 3.5f, c.root + 36 + c.fifth, Wave::Square, 0.16f, lead, 0.01f, 0.5f);
      continue;
    }
    for (int e = 0; e < 8; ++e) {
      const int move = static_cast<int>(std::lround(pick.next() * 2.0f));
      melody = std::clamp(melody + (move == 0 ? 1 : move), 0, 11);
      const float n = 72.0f + scale[melody % 7] + 12.0f * static_cast<float>(melody / 7);
      t.note(t0 + static_cast<float>(e) * kBeat / 2, kBeat * 0.4f, n, Wave::Square, 0.15f, lead,
             0.0f, 0.6f);
    }
  }
  return t.finish(kMusicDb);
}

// The background tune: 112 BPM, 16 bars, soft pads, a bell melody and bass.
std::vector<float> backgroundMusic() {
  constexpr float kBeat = 60.0f / 112.0f;
  constexpr int kBars = 16;
  Track t(kBeat * 4 * kBars, true);
  const Chord chords[8] = {{41, 4, 7}, {43, 4, 7}, {40, 3, 7}, {45, 3, 7},
                           {38, 3, 7}, {43, 4, 7}, {36, 4, 7}, {43, 4, 7}};  // F G Em Am Dm G C G
  Envelope pad{0.25f, 0.5f, 0.7f, 0.4f};
  Envelope bass{0.01f, 0.2f, 0.6f, 0.1f};
  Envelope soft{0.002f, 0.05f, 0.0f, 0.02f};
  Noise pick(91);
  const float scale[] = {0, 2, 4, 5, 7, 9, 11};
  int melody = 4;
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = chords[bar % 8];
    const float t0 = static_cast<float>(bar) * 4 * kBeat;
    for (float n : {c.root + 12, c.root + 24 + c.third, c.root + 24 + c.fifth})
      t.note(t0, kBeat * 3.6f, n, Wave::Saw, 0.08f, pad, 0.004f, 0.12f);
    t.note(t0, kBeat * 1.5f, c.root, Wave::Triangle, 0.4f, bass);
    t.note(t0 + 2 * kBeat, kBeat * 0.8f, c.root + 7, Wave::Triangle, 0.35f, bass);
    t.note(t0 + 3 * kBeat, kBeat * 0.8f, c.root + 12, Wave::Triangle, 0.3f, bass);
    for (int b = 0; b < 4; ++b) {
      if (b == 0 || b == 2) t.kick(t0 + static_cast<float>(b) * kBeat, 0.35f);
      t.hiss(t0 + (static_cast<float>(b) + 0.5f) * kBeat, 0.03f, 0.06f, 1.0f,
             900u + static_cast<uint32_t>(bar * 4 + b), 0.012f);
    }
    // Arpeggio in eighths, quiet.
    for (int e = 0; e < 8; ++e) {
      const float tones[] = {0, c.third, c.fifth, 12};
      t.note(t0 + static_cast<float>(e) * kBeat / 2, kBeat * 0.3f, c.root + 36 + tones[e % 4],
             Wave::Sine, 0.07f, soft);
    }
    // Bell melody: quarter notes with a rest now and then.
    for (int b = 0; b < 4; ++b) {
      if ((bar + b) % 5 == 4) continue;
      const int move = static_cast<int>(std::lround(pick.next() * 1.6f));
      melody = std::clamp(melody + move, 0, 9);
      const float n = 72.0f + scale[melody % 7] + 12.0f * static_cast<float>(melody / 7);
      t.strike(t0 + static_cast<float>(b) * kBeat, midiHz(n), 0.22f, 0.35f,
               {1.0f, 2.0f, 3.0f, 4.07f});
    }
  }
  return t.finish(kMusicDb);
}

}  // namespace

void addSounds(Files& files) {
  const std::vector<float> effects[10] = {
      launch(),      trayCoin(), dispenserDrop(), specialDrop(), specialTray(),
      pocketCatch(), reelSpin(), reelStop(),      fanfare(),     timeUp()};
  for (int i = 0; i < 10; ++i)
    files.push_back({"image/Sound/kouka" + std::to_string(i + 1) + ".wav", wav(effects[i])});
  files.push_back({"image/Sound/midi1.wav", wav(bonusMusic())});
  files.push_back({"image/Sound/midi2.ogg", oggVorbis(backgroundMusic())});
}

}  // namespace kovalmi::content
