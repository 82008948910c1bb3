// Placeholder; the SDL2 / OpenGL / SDL2_mixer backends replace this file.
#include "platform/backends.h"

namespace kovalmi::platform {

std::unique_ptr<Video> createSdlVideo(assets::LogSink& log, bool) {
  log.write("video: not built\n");
  return nullptr;
}
std::unique_ptr<AudioDevice> createMixerAudio(assets::LogSink& log) {
  log.write("audio: not built\n");
  return nullptr;
}

}  // namespace kovalmi::platform
