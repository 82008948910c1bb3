// Sound playback through SDL2_mixer: one mixer channel per voice, each sound
// converted to the device's format once when it is added. What the sound
// libraries say while the device is opened goes to the game's log.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/sdl/library_lines.h"

namespace kovalmi::platform {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;
// 12 sounds with 3 play buffers each, and room to spare.
constexpr int kInitialVoices = 48;
constexpr int kMaxVoices = 1024;

class MixerAudio final : public AudioDevice {
 public:
  explicit MixerAudio(assets::LogSink& log) : log_(log) {}

  ~MixerAudio() override {
    if (opened_) {
      Mix_HaltChannel(-1);
      for (Sound& s : sounds_) Mix_FreeChunk(s.chunk);
      Mix_CloseAudio();
    }
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool init() {
    const sdl::LibraryLinesToLog quiet(log_, "audio");
    std::string firstError;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      started_ = true;
      opened_ = Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kChunkFrames) == 0;
      if (!opened_) firstError = Mix_GetError();
    } else {
      firstError = SDL_GetError();
    }
    if (!opened_) {
      // No sound card: play into SDL's dummy driver, which keeps the timing
      // of every sound but is heard nowhere.
      log_.write("audio: no audio device (" + firstError + "); the game runs silent\n");
      if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      started_ = false;
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      started_ = true;
      opened_ = Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kChunkFrames) == 0;
      if (!opened_) return false;
    }
    // Also when the dummy driver was asked for by name.
    const char* driver = SDL_GetCurrentAudioDriver();
    silent_ = driver && std::strcmp(driver, "dummy") == 0;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    deviceFrequency_ = frequency;
    deviceFormat_ = format;
    deviceChannels_ = channels;
    voices_ = Mix_AllocateChannels(kInitialVoices);
    return true;
  }

  int addSound(std::shared_ptr<const assets::Pcm> pcm) override {
    if (!pcm || pcm->sampleRate <= 0 || pcm->channels < 1 || pcm->channels > 8) {
      log_.write("audio: a sound with an unusable format is not played\n");
      return -1;
    }
    Sound sound;
    sound.pcm = pcm;
    const size_t frames = pcm->frames();
    const size_t bytes = frames * static_cast<size_t>(pcm->channels) * sizeof(int16_t);
    if (bytes > static_cast<size_t>(INT32_MAX) / 8) {
      log_.write("audio: a sound too long to play is not played\n");
      return -1;
    }
    SDL_AudioCVT cvt;
    const int needed =
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(pcm->channels), pcm->sampleRate,
                          deviceFormat_, static_cast<Uint8>(deviceChannels_), deviceFrequency_);
    if (needed < 0) {
      log_.write(std::string("audio: a sound cannot be converted: ") + SDL_GetError() + "\n");
      return -1;
    }
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (needed == 0) {
      // Already in the device's format: play straight from the decoded samples.
      data = reinterpret_cast<Uint8*>(const_cast<int16_t*>(pcm->samples.data()));
      length = static_cast<Uint32>(bytes);
    } else {
      cvt.len = static_cast<int>(bytes);
      sound.converted.resize(bytes * static_cast<size_t>(cvt.len_mult) + 16);
      if (bytes) std::memcpy(sound.converted.data(), pcm->samples.data(), bytes);
      cvt.buf = sound.converted.data();
      if (SDL_ConvertAudio(&cvt) != 0) {
        log_.write(std::string("audio: a sound cannot be converted: ") + SDL_GetError() + "\n");
        return -1;
      }
      sound.converted.resize(static_cast<size_t>(cvt.len_cvt));
      sound.converted.shrink_to_fit();
      data = sound.converted.data();
      length = static_cast<Uint32>(sound.converted.size());
    }
    if (length == 0) {
      // Mixer chunks cannot be empty; an empty sound is one silent frame.
      sound.converted.assign(static_cast<size_t>(SDL_AUDIO_BITSIZE(deviceFormat_) / 8) *
                                 static_cast<size_t>(deviceChannels_),
                             0);
      data = sound.converted.data();
      length = static_cast<Uint32>(sound.converted.size());
    }
    sound.chunk = Mix_QuickLoad_RAW(data, length);
    if (!sound.chunk) {
      log_.write(std::string("audio: a sound cannot be loaded: ") + Mix_GetError() + "\n");
      return -1;
    }
    sounds_.push_back(std::move(sound));
    return static_cast<int>(sounds_.size()) - 1;
  }

  void play(int voice, int sound, bool loop) override {
    if (sound < 0 || static_cast<size_t>(sound) >= sounds_.size() || !haveVoice(voice)) return;
    // On a voice that is playing this restarts it from the beginning.
    Mix_PlayChannel(voice, sounds_[static_cast<size_t>(sound)].chunk, loop ? -1 : 0);
  }

  void stop(int voice) override {
    if (voice >= 0 && voice < voices_) Mix_HaltChannel(voice);
  }

  bool isPlaying(int voice) override {
    return voice >= 0 && voice < voices_ && Mix_Playing(voice) != 0;
  }

  // Held voices keep their place and still count as playing.
  void setPaused(bool paused) override {
    if (paused) {
      // SDL_mixer marks a channel paused with the tick count, and a count of
      // 0 (the first millisecond after SDL started) reads as not paused.
      if (SDL_GetTicks() == 0) SDL_Delay(1);
      Mix_Pause(-1);
      Mix_PauseMusic();
    } else {
      Mix_Resume(-1);
      Mix_ResumeMusic();
    }
  }

  bool silent() const override { return silent_; }

  void setVolume(int percent) override {
    volume_ = (percent < 0 ? 0 : percent > 100 ? 100 : percent) * MIX_MAX_VOLUME / 100;
    Mix_Volume(-1, volume_);
    Mix_VolumeMusic(volume_);
  }

 private:
  struct Sound {
    std::shared_ptr<const assets::Pcm> pcm;  // the samples a chunk may point into
    std::vector<Uint8> converted;            // device-format copy when conversion was needed
    Mix_Chunk* chunk = nullptr;              // does not own its samples
  };

  bool haveVoice(int voice) {
    if (voice < 0 || voice >= kMaxVoices) return false;
    if (voice >= voices_) {
      voices_ = Mix_AllocateChannels(voice + 1);
      Mix_Volume(-1, volume_);  // new channels start at full volume
    }
    return voice < voices_;
  }

  assets::LogSink& log_;
  bool started_ = false;
  bool opened_ = false;
  bool silent_ = false;  // playing into SDL's dummy driver
  int deviceFrequency_ = kFrequency;
  Uint16 deviceFormat_ = AUDIO_S16SYS;
  int deviceChannels_ = kChannels;
  int voices_ = 0;
  int volume_ = MIX_MAX_VOLUME;
  std::vector<Sound> sounds_;
};

}  // namespace

std::unique_ptr<AudioDevice> createMixerAudio(assets::LogSink& log) {
  auto audio = std::make_unique<MixerAudio>(log);
  if (!audio->init()) {
    log.write("audio: even the silent audio driver cannot start; no sound\n");
    return nullptr;
  }
  return audio;
}

}  // namespace kovalmi::platform
