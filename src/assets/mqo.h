// The Metasequoia text reader: the subset of the .mqo format the game's models
// use, read into objects (one per "Object" chunk, in file order) and
// materials. Turning that into drawable meshes is model_build.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/log.h"
#include "assets/model_data.h"

namespace kovalmi::assets::mqo {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Corner {
  uint32_t vertex = 0;  // index into Object::positions
  float uv[2] = {0.0f, 0.0f};
  Color4 color{1.0f, 1.0f, 1.0f, 1.0f};  // "COL" times the diffuse, else the diffuse
};

// A kept face: a triangle or a quad.
struct Face {
  int material = 0;  // index into Document::materials ("NoMaterial" when the face has no "M")
  int cornerCount = 3;
  Corner corners[4];
};

struct Object {
  std::string name;  // Shift-JIS bytes
  int parent = -1;   // index of the parent object
  bool visible = true;
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float smoothingAngle = 1.5207964f;  // radians, as read; 0 for a facet of 0
  int mirror = 0;
  int mirrorAxis = 0;
  bool hasMesh = false;          // false: positions and faces are empty
  bool hasVertexColors = false;  // some face had "COL"
  std::vector<Vec3> positions;   // z negated; mirrored copies appended
  std::vector<Face> faces;       // mirrored copies appended
};

struct Document {
  std::vector<Object> objects;
  std::vector<Material> materials;  // the file's, then "NoMaterial"
};

// What one model may hold, all its objects together, counted after quads are
// split into two triangles and mirrored halves are added. A small archive
// entry can expand into a text of millions of faces; a model above these is
// refused (with a log line) as soon as a count declared in its text says so,
// before its faces, vertices or mirrored copies are stored, so that it cannot
// drive the game into gigabytes of memory. Sixteen models at the cap (the
// game loads sixteen) are read and built in about 1 s of processor time
// (bench/model/cap_folder.sh); the game's own models hold a few thousand
// triangles.
constexpr std::size_t kMaxModelTriangles = 250'000;
constexpr std::size_t kMaxModelVertices = 250'000;
// Objects and materials: each costs a few hundred bytes for a dozen bytes of
// text.
constexpr std::size_t kMaxModelObjects = 65'536;
constexpr std::size_t kMaxModelMaterials = 4'096;
// The most bytes a model file may take, checked before it is read: a model
// within the caps above fits with a wide margin (a modeller writes about 60
// bytes for a vertex, 110 for a triangle with UVs and colours, a few hundred
// for an object's or a material's head; here every one may take several
// times that), while a file that can only be larger than the caps allow
// costs nothing to refuse. About 225 MiB.
constexpr uint64_t kMaxModelFileBytes = kMaxModelTriangles * 512 + kMaxModelVertices * 128 +
                                        kMaxModelObjects * 1024 + kMaxModelMaterials * 2048;

enum class ReadResult {
  Accepted,
  Declined,  // not a Metasequoia text document; nothing logged
  Failed,    // the reason is in the log
};

// `text` is the whole file; a zero byte ends it early (the loader's buffer is
// zero-terminated).
ReadResult readMqo(std::string_view text, Document& out, LogSink& log);

}  // namespace kovalmi::assets::mqo
