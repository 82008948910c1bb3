// A built model as the renderer and the inspector see it: frames in file
// order with their hierarchy and pose, triangle meshes with normals, materials
// and decoded textures. Built once per file; duplicates share one ModelData.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_file.h"
#include "assets/image.h"
#include "assets/log.h"

namespace kovalmi::assets {

struct Color4 {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct Texture {
  std::string colorPath;  // path the colour image was loaded from ("" = none)
  std::string alphaPath;  // path of the separate alpha image ("" = none)
  bool isBump = false;    // bump image (factor 0.1), not a colour texture
  Image image;            // RGBA; alpha from the alpha image when one is named
};

struct Material {
  std::string name;  // as stored in the file (Shift-JIS bytes)
  Color4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  Color4 ambient{};
  Color4 specular{};
  Color4 emissive{};
  float power = 0.0f;
  std::string tex, aplane, bump;  // file names as written, "" when absent
  int texture = -1;               // index into ModelData::textures
  int bumpTexture = -1;
};

struct MeshVertex {
  float position[3];  // model space (z already negated)
  float normal[3];    // unit
  float uv[2];
  float color[4];  // vertex colour; the material diffuse when the mesh has none
};

struct MeshPart {
  int material = 0;  // index into ModelData::materials
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  std::vector<MeshPart> parts;    // triangles grouped by material
  bool hasVertexColors = false;
  uint32_t positionCount = 0;  // vertex positions after mirroring
  uint32_t triangleCount = 0;  // after quads are split and mirroring is done
};

struct Frame {
  std::string name;  // Shift-JIS bytes
  int parent = -1;
  bool visible = true;           // the object's own flag (visible value 15)
  bool effectiveVisible = true;  // own flag and every ancestor's
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float smoothingAngle = 1.5207964f;  // radians, as read
  int mesh = -1;                      // index into ModelData::meshes, -1 = no mesh
  float toModel[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                       0, 0, 1, 0, 0, 0, 0, 1};  // column-major, parents applied
};

struct ModelData {
  std::vector<Frame> frames;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;  // the file's, then "NoMaterial"
  std::vector<Texture> textures;
};

// Reads and builds a model through the asset file layer. nullptr on failure,
// after writing the failure's text to `log`.
std::shared_ptr<const ModelData> loadModelFile(AssetFileLayer& files, const std::string& path,
                                               LogSink& log);

}  // namespace kovalmi::assets
