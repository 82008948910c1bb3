// The command line of the kovalmi program.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/language.h"

namespace kovalmi {

struct ScreenshotRequest {
  int64_t frame = 0;
  std::string path;
};

struct Options {
  std::string root;  // -C / --root; "" = stay in the start directory
  bool headless = false;
  int64_t frames = -1;           // --frames; -1 = run until quit
  std::string keysPath;          // --keys
  std::optional<uint32_t> seed;  // --seed
  std::string tracePath;         // --trace
  std::vector<ScreenshotRequest> screenshots;
  std::string logPath;  // --log; "-" = standard error
  // The player's comforts and session replays.
  bool mute = false;             // --mute: no sound in this run
  std::optional<int> volume;     // --volume: percent for this run
  std::string recordPath;        // --record
  std::string replayPath;        // --replay
  bool saveAfterReplay = false;  // --save-after-replay
  bool reset = false;            // --reset: the factory machine back, the old save kept
  // --lang: the texts' language in this run
  std::optional<Language> language;
};

// Parses argv. Returns std::nullopt to go on with `options`, or the exit
// code: 0 after --help / --version (printed to `out`), 2 after a bad option
// (one line and the usage printed to `err`).
std::optional<int> parseOptions(int argc, const char* const* argv, Options& options,
                                std::ostream& out, std::ostream& err);

std::string usageText();

}  // namespace kovalmi
