#include "shell/icon_resource.h"

#include <cstddef>

namespace kovalmi {

// Generated from the 48 px icon (cmake/EmbedIcon.cmake).
extern const uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

std::span<const uint8_t> iconResource(int id) {
  if (id != kWindowIconId) return {};
  return {kWindowIconPng, kWindowIconPngSize};
}

}  // namespace kovalmi
