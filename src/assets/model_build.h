// Model building: what the Metasequoia reader produced becomes the ModelData
// the renderer draws — quads split, normals smoothed per frame, textures
// found beside the model and decoded, frame poses composed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_file.h"
#include "assets/log.h"
#include "assets/model_data.h"
#include "assets/mqo.h"

namespace kovalmi::assets {

// Where the builder gets the bytes of the image files a model names.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // False when the file cannot be opened.
  virtual bool read(const std::string& name, std::vector<uint8_t>& out) = 0;
};

// Image files through the asset file layer (plain files or "pack" archives).
class LayerImageSource final : public ImageSource {
 public:
  explicit LayerImageSource(AssetFileLayer& layer) : layer_(layer) {}
  bool read(const std::string& name, std::vector<uint8_t>& out) override;

 private:
  AssetFileLayer& layer_;
};

// Builds the drawable model. `modelFolder` is the folder part of the model's
// path ("" for the current folder); texture names are looked up against it.
std::shared_ptr<ModelData> buildModel(mqo::Document&& doc, const std::string& modelFolder,
                                      ImageSource& images, LogSink& log);

// --- texture paths (exposed for tests) ---------------------------------------

// Position of the last "\\", "/" or ":" that is not the second byte of a
// Shift-JIS character; npos when there is none.
std::size_t lastPathSeparator(std::string_view path);
// `name` inside `folder` ("" = the current folder), joined with "/".
std::string joinModelPath(std::string_view folder, std::string_view name);
// The file name without any folder part (after the last "\", "/" or ":").
std::string_view bareFileName(std::string_view path);
// True when `written`, taken relative to `folder`, names a file inside the
// game's root folder: it is relative (no leading separator, no drive, no ":")
// and its ".." components never climb above the root. A folder that is itself
// absolute or outside the root (the inspector's case) counts as the root.
bool staysInsideRoot(std::string_view folder, std::string_view written);

// The local pose of a frame as a column-major 4x4 matrix:
// translation * Ry * Rx * Rz * scale, angles in degrees (see docs/model-format.md).
void localFrameMatrix(const float translation[3], const float rotation[3], const float scale[3],
                      float out[16]);

}  // namespace kovalmi::assets
