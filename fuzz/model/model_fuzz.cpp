// Any bytes through the Metasequoia reader and the model builder. Texture
// names resolve against a few fixed images (a good PNG, a good BMP, a damaged
// file), so the texture paths and the image decoder are exercised as well.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/model_build.h"
#include "assets/mqo.h"

namespace {

using namespace kovalmi::assets;

class FixedImages final : public ImageSource {
 public:
  FixedImages() {
    Image img;
    img.width = 3;
    img.height = 2;
    img.rgba.assign(3 * 2 * 4, 128);
    encodePng(img, png_);
  }
  bool read(const std::string& name, std::vector<uint8_t>& out) override {
    const std::string_view bare = bareFileName(name);
    if (bare == "a.png") {
      out = png_;
      return true;
    }
    if (bare == "b.bmp") {
      static const uint8_t kBmp[] = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0,    0, 0,    0x28,
                                     0,   0,   0,    1, 0, 0, 0, 1, 0, 0, 0,    1,    0, 0x18, 0,
                                     0,   0,   0,    0, 4, 0, 0, 0, 0, 0, 0,    0,    0, 0,    0,
                                     0,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0,    0xFF, 0};
      out.assign(kBmp, kBmp + sizeof kBmp);
      return true;
    }
    if (bare == "c.png") {
      out.assign(png_.begin(), png_.begin() + static_cast<std::ptrdiff_t>(png_.size() / 2));
      return true;
    }
    return false;
  }

 private:
  std::vector<uint8_t> png_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  NullLog log;
  mqo::Document doc;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (mqo::readMqo(text, doc, log) != mqo::ReadResult::Accepted) return 0;
  FixedImages images;
  auto model = buildModel(std::move(doc), "data/push1", images, log);
  // Everything the renderer indexes must be in range.
  for (const Frame& f : model->frames) {
    if (f.parent >= static_cast<int>(model->frames.size())) __builtin_trap();
    if (f.mesh >= static_cast<int>(model->meshes.size())) __builtin_trap();
  }
  for (const Mesh& m : model->meshes) {
    for (uint32_t i : m.indices)
      if (i >= m.vertices.size()) __builtin_trap();
    for (const MeshPart& p : m.parts)
      if (p.material < 0 || p.material >= static_cast<int>(model->materials.size()) ||
          p.firstIndex + p.indexCount > m.indices.size())
        __builtin_trap();
  }
  for (const Material& mat : model->materials)
    if (mat.texture >= static_cast<int>(model->textures.size()) ||
        mat.bumpTexture >= static_cast<int>(model->textures.size()))
      __builtin_trap();
  return 0;
}
