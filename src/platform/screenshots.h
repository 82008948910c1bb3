// Screenshots asked for on the command line: the picture of a given frame,
// written as PNG after the frame is drawn and before the flip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/log.h"
#include "platform/backends.h"

namespace kovalmi::platform {

struct Screenshot {
  int64_t frame = 0;  // written after this frame is drawn, before the flip
  std::string path;   // absolute, or relative to the directory the program started in
};

bool isScreenshotFrame(const std::vector<Screenshot>& screenshots, int64_t frame);

// Reads the drawn picture from `renderer` and writes every screenshot of
// `frame`, each replacing its file whole (files::WriteMode::Replace). A
// picture that cannot be read or encoded, or a file that cannot be written,
// is said on standard error and makes it return false; a written file goes
// to `log`.
bool writeScreenshots(Renderer& renderer, const std::vector<Screenshot>& screenshots, int64_t frame,
                      assets::LogSink& log);

}  // namespace kovalmi::platform
