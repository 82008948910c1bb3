// Building Metasequoia text models in world coordinates. Every part is
// designed where it stands in the machine; the builder turns world points
// into the file's coordinates for the pose the game draws the model in.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "canvas.h"

namespace kovalmi::content {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b);
float dot(Vec3 a, Vec3 b);

struct Uv {
  float u = 0.0f, v = 0.0f;
};
// A texture rectangle: (u0, v0) top-left, (u1, v1) bottom-right.
struct UvRect {
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// Where and how the game draws the model. The reader negates the file's z,
// then the kit turns the model (by pi about y when `turned`) and moves it to
// `origin`. So a world point w is written as
//   turned:   (origin.x - w.x, w.y - origin.y, w.z - origin.z)
//   unturned: (w.x - origin.x, w.y - origin.y, origin.z - w.z)
struct Placement {
  Vec3 origin;
  bool turned = true;
  Vec3 toFile(Vec3 world) const;
};

// The machine's fixed parts, displays and lamps, and the moving parts at offset 0.
inline const Placement kMachinePlacement{{320.0f, -300.0f, 600.0f}, true};

struct Material {
  std::string name;
  Rgba color = rgb(255, 255, 255);
  float diffuse = 0.8f;
  float ambient = 0.6f;
  float emissive = 0.0f;
  float specular = 0.0f;
  float power = 5.0f;
  std::string texture;  // file beside the model, "" for none
};

struct Face {
  std::vector<int> corners;
  int material = 0;
  std::vector<Uv> uv;
  // Per-corner colours multiplying the material's diffuse colour (painted
  // light: shade in corners); empty for none.
  std::vector<Rgba> colors;
};

class MeshObject {
 public:
  MeshObject(std::string name, float facetDegrees) : name_(std::move(name)), facet_(facetDegrees) {}

  const std::string& name() const { return name_; }
  float facet() const { return facet_; }
  bool visible = true;
  int depth = 0;
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<Face>& faces() const { return faces_; }

  // Same position, same vertex: adjacent faces share corners so the normal
  // walk can smooth across them.
  int vertex(Vec3 p);
  // A polygon whose corners are put in the order that makes it face `outward`.
  void face(const std::vector<Vec3>& points, int material, const std::vector<Uv>& uv, Vec3 outward,
            const std::vector<Rgba>& colors = {});
  // Quad from its bottom-left corner, spanned by `right` and `up` as seen
  // from the side it faces (the face's normal is up x right); the texture
  // rectangle is laid on it upright.
  void quad(Vec3 bottomLeft, Vec3 right, Vec3 up, int material, UvRect uv = {});
  // Axis-aligned box; `skip` lists faces not to make ("-x+x-y+y-z+z" tokens).
  void box(Vec3 lo, Vec3 hi, int material, const std::string& skip = "");
  // Upright cylinder standing on `base`; caps textured as seen from above
  // (top) and from below (bottom), with +z at the top of the texture.
  void cylinder(Vec3 base, float radius, float height, int segments, int sideMaterial,
                int capMaterial, UvRect topUv = {}, UvRect bottomUv = {});
  // Half sphere bulging toward -z from the plane through `centre`.
  void dome(Vec3 centre, float radius, int segments, int rings, int material);
  // Flat-backed star bulging toward -z: `points` tips, centre raised by `height`.
  void star(Vec3 centre, float outer, float inner, int points, float height, int material);
  // Flat ring lying in the plane y = centre.y, facing up.
  void annulus(Vec3 centre, float outer, float inner, int segments, int material);

 private:
  std::string name_;
  float facet_;
  std::vector<Vec3> vertices_;
  std::vector<Face> faces_;
  std::map<std::tuple<float, float, float>, int> index_;
};

class ModelBuilder {
 public:
  explicit ModelBuilder(Placement placement) : placement_(placement) {}

  int material(const Material& m);
  MeshObject& object(const std::string& name, float facetDegrees);
  const std::vector<MeshObject>& objects() const { return objects_; }
  const std::vector<Material>& materials() const { return materials_; }
  // The whole document, CR LF line ends.
  std::string toText() const;

 private:
  Placement placement_;
  std::vector<Material> materials_;
  std::vector<MeshObject> objects_;
};

}  // namespace kovalmi::content
