// What the sound and video libraries say while a device is opened, kept out
// of the player's terminal: ALSA writes its complaints about a missing sound
// card straight to standard error (eight lines for no card at all), and SDL
// has a log of its own. While one of these is alive both go to the game's
// log instead, each line as "PREFIX: line".
#pragma once

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "assets/log.h"

namespace kovalmi::platform::sdl {

// A new, empty scratch file for reading and writing, removed when closed;
// null when none can be made. One implementation per system
// (capture_file_<system>.cpp).
std::FILE* openCaptureFile();

class LibraryLinesToLog {
 public:
  LibraryLinesToLog(assets::LogSink& log, std::string prefix);
  ~LibraryLinesToLog();  // standard error and SDL's log as they were; the lines logged
  LibraryLinesToLog(const LibraryLinesToLog&) = delete;
  LibraryLinesToLog& operator=(const LibraryLinesToLog&) = delete;

 private:
  static void sdlLine(void* self, int category, SDL_LogPriority priority, const char* message);
  void logLine(std::string_view line);

  assets::LogSink& log_;
  std::string prefix_;
  std::FILE* captured_ = nullptr;  // standard error's lines meanwhile
  int savedStderr_ = -1;
  SDL_LogOutputFunction previousOutput_ = nullptr;
  void* previousUserdata_ = nullptr;
};

}  // namespace kovalmi::platform::sdl
