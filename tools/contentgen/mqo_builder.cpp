/*
 * Builds 3D parts from simple shapes and writes them out as Metasequoia text. A model first
 * registers its materials and gets back indices, then asks for named objects and adds shapes to
 * them. Quads, boxes, cylinders, domes, stars and rings all end in face(), which fixes the winding
 * and stores corners as indices into the object's shared vertex list. Everything stays in world
 * coordinates until toText() runs; only there does the placement move each vertex into the model's
 * own frame.
 */
#include "mqo_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <stdexcept>

#include "core/little_endian.h"

namespace kovalmi::content {

namespace {

static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

// Plain decimals: the reader knows no exponent form.
std::string fmt(const char* format, double a) {
  // Room enough for a finite float: with five decimals the longest is 46 characters (sign, 39
  // digits, point, 5 digits).
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  std::string s = buffer;
  // A tiny negative value rounds to a negative zero, such as -0.00001 printed as "-0.0000".
  // Dropping the sign gives "0.0000", so rounding noise around zero doesn't show up in the text.
  // Text with any other digit, such as "-0.0100", keeps its sign.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Clamps before scaling, so a component outside 0..1 saturates instead of wrapping round in the
// byte; 0.5 becomes 127.5 and rounds to 128.
std::vector<uint8_t> toRgbaBytes(Rgba c) {
  const auto byte = [](float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

}  // namespace

Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Both branches move the origin to zero and negate exactly one axis, so both mirror the model;
// they differ from each other by a half turn about y. With the marker's origin (320, -216, 880)
// and turned set, the arrow tip (320, -136, 878) becomes (0, 80, -2).
Vec3 Placement::toFile(Vec3 w) const {
  if (turned) return {origin.x - w.x, w.y - origin.y, w.z - origin.z};
  return {w.x - origin.x, w.y - origin.y, origin.z - w.z};
}

// Returns the index of an equal point if the object already has one, otherwise appends it. The
// match is on exact floats, so points that should coincide must be computed the same way; a
// difference in the last bit makes a second vertex.
int MeshObject::vertex(Vec3 p) {
  const auto key = std::make_tuple(p.x, p.y, p.z);
  const auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  vertices_.push_back(p);
  const int i = static_cast<int>(vertices_.size()) - 1;
  index_.emplace(key, i);
  return i;
}

// `outward` needs only a rough direction, as just the sign of its dot product with the normal
// counts. Wrong corner counts throw, and since main builds all the content before writing, such an
// error stops the run with no file touched.
void MeshObject::face(const std::vector<Vec3>& points, int material, const std::vector<Uv>& uv,
                      Vec3 outward, const std::vector<Rgba>& colors) {
  if (points.size() != 3 && points.size() != 4) throw std::logic_error("faces have 3 or 4 corners");
  if (!uv.empty() && uv.size() != points.size()) throw std::logic_error("one uv per corner");
  if (!colors.empty() && colors.size() != points.size())
    throw std::logic_error("one colour per corner");
  // Newell's normal copes with slightly bent quads; it points the same way as
  // (B - A) x (C - A), the normal the model builder gives the face. Turning
  // the model (a rotation) keeps that normal pointing out of the part.
  Vec3 n{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 a = points[i], b = points[(i + 1) % points.size()];
    n = n + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  // An `outward` that is zero or lies in the face's plane gives 0 here and reverses the corners,
  // so the caller's order survives only with a direction that clearly agrees with it.
  const bool keep = dot(n, outward) > 0.0f;
  Face f;
  f.material = material;
  for (std::size_t k = 0; k < points.size(); ++k) {
    // Corner, uv and colour are all read through the same i, so they stay matched when the order
    // is reversed: a triangle 0, 1, 2 is then stored as 2, 1, 0.
    const std::size_t i = keep ? k : points.size() - 1 - k;
    f.corners.push_back(vertex(points[i]));
    f.uv.push_back(uv.empty() ? Uv{} : uv[i]);
    if (!colors.empty()) f.colors.push_back(colors[i]);
  }
  faces_.push_back(std::move(f));
}

// The face looks along up x right: with right = +x and up = +y that is -z. Swapping the two, or
// negating one, turns it to the other side. The bottom edge takes v1 and the top edge v0, so v
// runs downward.
void MeshObject::quad(Vec3 bl, Vec3 right, Vec3 up, int material, UvRect r) {
  face({bl, bl + up, bl + up + right, bl + right}, material,
       {{r.u0, r.v1}, {r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}}, cross(up, right));
}

// `skip` lists the sides to leave out as tokens run together, such as "+y-z", each found by
// substring search. `lo` must be below `hi` on every axis, because a negative extent would turn
// some of the sides inward.
void MeshObject::box(Vec3 lo, Vec3 hi, int material, const std::string& skip) {
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  const auto wanted = [&skip](const char* token) { return skip.find(token) == std::string::npos; };
  if (wanted("-z")) quad({lo.x, lo.y, lo.z}, {dx, 0, 0}, {0, dy, 0}, material);
  if (wanted("+z")) quad({hi.x, lo.y, hi.z}, {-dx, 0, 0}, {0, dy, 0}, material);
  if (wanted("+y")) quad({lo.x, hi.y, lo.z}, {dx, 0, 0}, {0, 0, dz}, material);
  if (wanted("-y")) quad({lo.x, lo.y, hi.z}, {dx, 0, 0}, {0, 0, -dz}, material);
  if (wanted("-x")) quad({lo.x, lo.y, hi.z}, {0, 0, -dz}, {0, dy, 0}, material);
  if (wanted("+x")) quad({hi.x, lo.y, lo.z}, {0, 0, dz}, {0, dy, 0}, material);
}

void MeshObject::cylinder(Vec3 base, float radius, float height, int segments, int sideMaterial,
                          int capMaterial, UvRect topUv, UvRect bottomUv) {
  const auto rim = [&](int i, float y) {
    // The modulo makes the last segment end on exactly the same floats as the first one starts
    // with, so vertex() joins the seam.
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % segments) /
                    static_cast<float>(segments);
    return Vec3{base.x + radius * std::cos(a), y, base.z + radius * std::sin(a)};
  };
  const auto capUv = [&](Vec3 p, const UvRect& r, bool fromBelow) {
    float s = (p.x - base.x) / (2 * radius) + 0.5f;
    const float t = 0.5f - (p.z - base.z) / (2 * radius);
    // Seen from below, x runs the other way, so s is flipped to keep the picture from appearing
    // mirrored.
    if (fromBelow) s = 1.0f - s;
    return Uv{r.u0 + (r.u1 - r.u0) * s, r.v0 + (r.v1 - r.v0) * t};
  };
  const float y0 = base.y, y1 = base.y + height;
  for (int i = 0; i < segments; ++i) {
    const Vec3 a0 = rim(i, y0), a1 = rim(i, y1), b0 = rim(i + 1, y0), b1 = rim(i + 1, y1);
    // Taken from the unwrapped index, so the last segment ends at u = 1 and not back at 0.
    const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
    const Vec3 out = (a0 + b1) * 0.5f - Vec3{base.x, (y0 + y1) / 2, base.z};
    face({a0, a1, b1, b0}, sideMaterial, {{u0, 1}, {u0, 0}, {u1, 0}, {u1, 1}}, out);
  }
  // Caps without a centre vertex: a big middle piece and ever smaller ones
  // toward the rim. A fan of thin wedges covers the same disc, but a software
  // rasterizer shades every small pixel block a wedge touches, so the coins
  // (a thousand of these on screen) cost far more drawn as fans.
  const auto cap = [&](float y, const UvRect& uv, bool fromBelow) {
    const Vec3 normal{0, fromBelow ? -1.0f : 1.0f, 0};
    const auto tri = [&](int a, int b, int c) {
      const Vec3 pa = rim(a, y), pb = rim(b, y), pc = rim(c, y);
      face({pa, pb, pc}, capMaterial,
           {capUv(pa, uv, fromBelow), capUv(pb, uv, fromBelow), capUv(pc, uv, fromBelow)}, normal);
    };
    // Corners 0, step, 2 step, ... around the rim; each arc between two of
    // them is filled by halving it.
    int step = 1;
    while (step * 4 <= segments) step *= 2;
    // The step is now the largest power of two that leaves at least two corners. With 12 segments
    // it is 4: corners 0, 4, 8 make one middle triangle, and each arc adds three more, such as
    // (0,2,4), (0,1,2) and (2,3,4), ten in all. With 8 segments there are only corners 0 and 4, so
    // the loop below adds nothing and the two arcs cover the disc.
    std::vector<int> corners;
    for (int i = 0; i < segments; i += step) corners.push_back(i);
    for (std::size_t k = 1; k + 1 < corners.size(); ++k)
      tri(corners[0], corners[k], corners[k + 1]);
    const std::function<void(int, int)> fill = [&](int from, int to) {
      // Neighbouring rim points have nothing between them, which ends the halving.
      if (to - from < 2) return;
      const int mid = (from + to) / 2;
      tri(from, mid, to);
      fill(from, mid);
      fill(mid, to);
    };
    // The last arc runs to `segments` and not to 0, so that its midpoint lies between its ends;
    // rim() wraps the index back to the first point.
    for (std::size_t k = 0; k < corners.size(); ++k)
      fill(corners[k], k + 1 < corners.size() ? corners[k + 1] : segments);
  };
  cap(y1, topUv, false);
  cap(y0, bottomUv, true);
}

// An open half sphere bulging toward -z: ring 0 is the pole at c.z - radius, and the last ring is
// the rim at about c.z.
void MeshObject::dome(Vec3 c, float radius, int segments, int rings, int material) {
  const auto at = [&](int ring, int seg) {
    const float theta =
        0.5f * std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
    const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(seg % segments) /
                      static_cast<float>(segments);
    return c + Vec3{radius * std::sin(theta) * std::cos(phi),
                    radius * std::sin(theta) * std::sin(phi), -radius * std::cos(theta)};
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const Vec3 a = at(r, s), b = at(r, s + 1), cc = at(r + 1, s + 1), d = at(r + 1, s);
      const Vec3 out = (a + cc) * 0.5f - c;
      const float u0 = static_cast<float>(s) / segments, u1 = static_cast<float>(s + 1) / segments;
      const float v0 = static_cast<float>(r) / rings, v1 = static_cast<float>(r + 1) / rings;
      // At the pole a and b are the same point, so a quad there would have a doubled corner; the
      // first ring is made of triangles instead.
      if (r == 0)
        face({a, cc, d}, material, {{u0, v0}, {u1, v1}, {u0, v1}}, out);
      else
        face({a, b, cc, d}, material, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, out);
    }
  }
}

// A shallow pyramid with its apex toward -z and its outline in the plane z = c.z, with no back.
// Even k gives an outer tip and odd k an inner notch, starting straight up; five points make ten
// triangles, 36 degrees each.
void MeshObject::star(Vec3 c, float outer, float inner, int points, float height, int material) {
  const Vec3 apex = c + Vec3{0, 0, -height};
  const auto tip = [&](int k) {
    const float a = 0.5f * std::numbers::pi_v<float> +
                    std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(points);
    const float r = (k % 2 == 0) ? outer : inner;
    return c + Vec3{r * std::cos(a), r * std::sin(a), 0};
  };
  const auto uvOf = [&](Vec3 v) {
    return Uv{0.5f - (v.x - c.x) / (2 * outer), 0.5f - (v.y - c.y) / (2 * outer)};
  };
  for (int i = 0; i < 2 * points; ++i) {
    const Vec3 p = tip(i), q = tip(i + 1);
    face({apex, p, q}, material, {uvOf(apex), uvOf(p), uvOf(q)}, {0, 0, -1});
  }
}

// A flat ring seen from above (+y). It passes no uvs, so face() stores zeros and the material
// should be a plain colour.
void MeshObject::annulus(Vec3 c, float outer, float inner, int segments, int material) {
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / segments;
    const float a1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i + 1) / segments;
    const auto p = [&](float r, float a) { return c + Vec3{r * std::cos(a), 0, r * std::sin(a)}; };
    face({p(outer, a0), p(outer, a1), p(inner, a1), p(inner, a0)}, material, {}, {0, 1, 0});
  }
}

// The index is the position in the written material list, which faces refer to, so the order of
// calls matters. Equal materials are not merged.
int ModelBuilder::material(const Material& m) {
  materials_.push_back(m);
  return static_cast<int>(materials_.size()) - 1;
}

// The models finish with one object before asking for the next, so none relies on the reference
// outliving a later call.
MeshObject& ModelBuilder::object(const std::string& name, float facetDegrees) {
  objects_.emplace_back(name, facetDegrees);
  return objects_.back();
}

// Counts are written ahead of each block and come from the same lists as the lines after them.
// Objects appear in the order they were created.
std::string ModelBuilder::toText() const {
  std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
  out += "Material " + std::to_string(materials_.size()) + " {\r\n";
  for (const Material& m : materials_) {
    out += "\t\"" + m.name + "\" shader(3) col(" + fmt("%.3f", m.color.r) + " " +
           fmt("%.3f", m.color.g) + " " + fmt("%.3f", m.color.b) + " " + fmt("%.3f", m.color.a) +
           ") dif(" + fmt("%.3f", m.diffuse) + ") amb(" + fmt("%.3f", m.ambient) + ") emi(" +
           fmt("%.3f", m.emissive) + ") spc(" + fmt("%.3f", m.specular) + ") power(" +
           fmt("%.2f", m.power) + ")";
    if (!m.texture.empty()) out += " tex(\"" + m.texture + "\")";
    out += "\r\n";
  }
  out += "}\r\n";
  for (const MeshObject& o : objects_) {
    out += "Object \"" + o.name() + "\" {\r\n";
    out += "\tdepth " + std::to_string(o.depth) + "\r\n";
    out += "\tfolding 0\r\n\tscale 1.000000 1.000000 1.000000\r\n";
    out += "\trotation 0.000000 0.000000 0.000000\r\n";
    out += "\ttranslation 0.000000 0.000000 0.000000\r\n";
    out += std::string("\tvisible ") + (o.visible ? "15" : "0") + "\r\n";
    out += "\tlocking 0\r\n\tshading 1\r\n";
    out += "\tfacet " + fmt("%.1f", o.facet()) + "\r\n";
    out += "\tcolor 0.898 0.498 0.698\r\n\tcolor_type 0\r\n";
    out += "\tvertex " + std::to_string(o.vertices().size()) + " {\r\n";
    for (const Vec3& w : o.vertices()) {
      // Indices in the face lines count from 0 in this order, so vertices must be written exactly
      // as stored.
      const Vec3 f = placement_.toFile(w);
      out += "\t\t" + fmt("%.4f", f.x) + " " + fmt("%.4f", f.y) + " " + fmt("%.4f", f.z) + "\r\n";
    }
    out += "\t}\r\n";
    out += "\tface " + std::to_string(o.faces().size()) + " {\r\n";
    for (const Face& f : o.faces()) {
      out += "\t\t" + std::to_string(f.corners.size()) + " V(";
      for (std::size_t i = 0; i < f.corners.size(); ++i)
        out += (i ? " " : "") + std::to_string(f.corners[i]);
      out += ") M(" + std::to_string(f.material) + ") UV(";
      for (std::size_t i = 0; i < f.uv.size(); ++i)
        out += (i ? " " : "") + fmt("%.5f", f.uv[i].u) + " " + fmt("%.5f", f.uv[i].v);
      out += ")";
      if (!f.colors.empty()) {
        // One 32-bit number per corner: red in the lowest byte, alpha in the highest.
        out += " COL(";
        for (std::size_t i = 0; i < f.colors.size(); ++i) {
          const std::vector<uint8_t> c = toRgbaBytes(f.colors[i]);
          // Mid grey (0.5, 0.5, 0.5) with alpha 1 gives the bytes 128, 128, 128, 255 and is
          // written as 4286611584.
          const uint32_t packed = loadU32(c.data());
          out += (i ? " " : "") + std::to_string(packed);
        }
        out += ")";
      }
      out += "\r\n";
    }
    out += "\t}\r\n}\r\n";
  }
  out += "Eof\r\n";
  return out;
}

}  // namespace kovalmi::content
