#include "platform/screenshots.h"

#include <algorithm>
#include <cstdio>

#include "assets/image.h"
#include "assets/printable.h"

namespace kovalmi::platform {

bool isScreenshotFrame(const std::vector<Screenshot>& screenshots, int64_t frame) {
  return std::any_of(screenshots.begin(), screenshots.end(),
                     [frame](const Screenshot& s) { return s.frame == frame; });
}

void writeScreenshots(Renderer& renderer, const std::vector<Screenshot>& screenshots, int64_t frame,
                      assets::LogSink& log) {
  assets::Image picture;
  if (!renderer.readPixels(picture)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot read the picture for a screenshot\n",
                 static_cast<long long>(frame));
    return;
  }
  std::vector<uint8_t> png;
  if (!assets::encodePng(picture, png)) {
    std::fprintf(stderr, "kovalmi: frame %lld: cannot encode the screenshot\n",
                 static_cast<long long>(frame));
    return;
  }
  for (const Screenshot& s : screenshots) {
    if (s.frame != frame) continue;
    std::FILE* f = std::fopen(s.path.c_str(), "wb");
    const bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!ok || !f)
      std::fprintf(stderr, "kovalmi: cannot write the screenshot %s\n",
                   assets::escapeControls(s.path).c_str());
    else
      log.write("screenshot " + s.path + "\n");
  }
}

}  // namespace kovalmi::platform
