// What the renderer learns about a model's meshes and textures before it
// uploads them. Plain arithmetic on the loaded data: no OpenGL, so it is
// tested without a context.
#pragma once

#include <cstdint>

#include "assets/image.h"
#include "assets/model_data.h"

namespace kovalmi::platform::sdl {

// The screen winding of a closed mesh's outside.
enum class Winding : uint8_t {
  None,              // open, wound inconsistently or flat: drawn two-sided
  Clockwise,         // outside faces run clockwise on screen
  CounterClockwise,  // outside faces run counter-clockwise on screen
};

// Closed: every edge between two corner positions is walked once in each
// direction (corners at exactly the same position are one corner). Our world
// is left-handed, so a face whose (B - A) x (C - A) points at the viewer runs
// clockwise on screen; the sign of the enclosed volume tells which way the
// outside is wound.
Winding outsideWinding(const assets::Mesh& mesh);

// Every index names a vertex, the index count is a whole number of triangles
// and every part lies inside the index list.
bool meshIndicesValid(const assets::Mesh& mesh);

// A sphere around every vertex: the centre of the bounding box and the
// largest distance from it. Zero for a mesh without vertices.
struct BoundingSphere {
  float center[3] = {0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};
BoundingSphere boundingSphere(const assets::Mesh& mesh);

// The largest order n (from a short list, up to 72) for which every drawn
// frame of the model, placed by its frame transform, is the same shape
// after a turn of 360/n degrees about the model's own y axis: 12 for a coin
// made as a twelve-sided cylinder standing on its face. 0 when there is none,
// or the model is too large to check. Such a model may be drawn turned by a
// multiple of 360/n degrees without changing its outline, only where its
// texture lies.
int turnSymmetry(const assets::ModelData& model);

// How one copy of a model is drawn: turned about its own axis by a whole
// number of symmetry steps, at most 30 degrees either way (the coins' faces
// carry light painted from the upper left, which must stay roughly there),
// and its lit colour scaled by `shade` (0.90 .. 1.04). Only round models
// vary (turn symmetry of 12 or more); anything else is drawn as it is (turn
// 0, shade 1). The same copy always looks the same.
struct CopyLook {
  float turnRadians = 0.0f;
  float shade = 1.0f;
};
CopyLook copyLook(int copy, int turnOrder);

// How a texture's alpha is used: every texel opaque, only fully clear and
// fully opaque texels (cut out), or anything in between (blended).
enum class Alpha : uint8_t { Opaque, Cutout, Blend };
Alpha textureAlpha(const assets::Image& image);

}  // namespace kovalmi::platform::sdl
