/*
 * Picks out the screenshots due at a frame, reads the renderer's picture once and stores it as PNG
 * under each requested path. A failure to read or encode ends the work, while a failed file only
 * makes the final result false.
 */
#include "platform/screenshots.h"

#include <algorithm>
#include <cstdio>

#include "assets/image.h"
#include "assets/printable.h"
#include "files/files.h"

namespace kovalmi::platform {

bool isScreenshotFrame(const std::vector<Screenshot>& screenshots, int64_t frame) {
  return std::any_of(screenshots.begin(), screenshots.end(),
                     [frame](const Screenshot& s) { return s.frame == frame; });
}

bool writeScreenshots(Renderer& renderer, const std::vector<Screenshot>& screenshots, int64_t frame,
                      assets::LogSink& log) {
  assets::Image picture;
  if (!renderer.readPixels(picture)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot read the picture for a screenshot\n",
                 static_cast<long long>(frame));
    return false;
  }
  // Encoded once, outside the loop, so several paths for one frame get identical bytes.
  std::vector<uint8_t> png;
  if (!assets::encodePng(picture, png)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot encode the screenshot\n",
                 static_cast<long long>(frame));
    return false;
  }
  bool allWritten = true;
  for (const Screenshot& s : screenshots) {
    if (s.frame != frame) continue;
    files::OutputFile out;
    // The steps stop at the first failure, so commit() runs only after a complete write and the
    // log names only committed files.
    if (out.open(s.path, files::WriteMode::Replace) && out.write(png.data(), png.size()) &&
        out.commit()) {
      log.write("screenshot " + s.path + "\n");
    } else {
      std::fprintf(stderr, "kovalmi: --screenshot %s\n", out.error().c_str());
      allWritten = false;
    }
  }
  return allWritten;
}

}  // namespace kovalmi::platform
