// Model building.
//
// [SECTION] paths     - texture file lookup rules
// [SECTION] textures  - loading, the white stand-in, sharing
// [SECTION] normals   - triangle normals and the smoothing walk
// [SECTION] meshes    - quads split, vertices flattened, parts per material
// [SECTION] frames    - hierarchy, effective visibility, poses
#include "assets/model_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "assets/image.h"
#include "assets/sjis.h"

namespace kovalmi::assets {

// ---------------------------------------------------------------------------
// [SECTION] paths
// ---------------------------------------------------------------------------

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Depth reached by walking the components of a relative path from `start`;
// false when it climbs above depth 0 on the way. The second byte of a
// Shift-JIS character is never a separator.
bool walkDepth(std::string_view path, int& depth) {
  std::string_view part;
  std::size_t start = 0;
  auto step = [&](std::size_t end) {
    part = path.substr(start, end - start);
    start = end + 1;
    if (part == "..") return --depth >= 0;
    if (!part.empty() && part != ".") ++depth;
    return true;
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (isSjisLeadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
      continue;
    }
    if (isSeparator(path[i]) && !step(i)) return false;
  }
  return step(path.size());
}

bool isAbsoluteOrDrive(std::string_view path) {
  return (!path.empty() && isSeparator(path[0])) || path.find(':') != std::string_view::npos;
}

}  // namespace

std::size_t lastPathSeparator(std::string_view path) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (isSjisLeadByte(c)) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') found = i;
  }
  return found;
}

std::string joinModelPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  const std::size_t last = lastPathSeparator(folder);
  if (last != folder.size() - 1 || folder[last] == ':') out += '/';
  out += name;
  return out;
}

std::string_view bareFileName(std::string_view path) {
  const std::size_t cut = lastPathSeparator(path);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool staysInsideRoot(std::string_view folder, std::string_view written) {
  if (written.empty() || isAbsoluteOrDrive(written)) return false;
  int depth = 0;
  if (isAbsoluteOrDrive(folder) || !walkDepth(folder, depth)) depth = 0;
  return walkDepth(written, depth);
}

bool LayerImageSource::read(const std::string& name, std::vector<uint8_t>& out) {
  // A name that ends in a separator names a folder, never an image.
  if (name.empty() || isSeparator(name.back())) return false;
  return readWholeAssetFile(layer_, name, out, false);
}

// ---------------------------------------------------------------------------
// [SECTION] textures
// ---------------------------------------------------------------------------

namespace {

class TextureLoader {
 public:
  TextureLoader(const std::string& folder, ImageSource& images, LogSink& log,
                std::vector<Texture>& out)
      : folder_(folder), images_(images), log_(log), textures_(out) {}

  // The texture of a material's "tex" and "aplane"; -1 when it names neither.
  int colorTexture(const Material& m) {
    if (m.tex.empty() && m.aplane.empty()) return -1;
    auto key = std::make_pair(m.tex, m.aplane);
    auto found = colorShared_.find(key);
    if (found != colorShared_.end()) return found->second;

    Texture t;
    bool colorLoaded = false;
    if (!m.tex.empty()) colorLoaded = loadWithFallback(m.tex, t.colorPath, t.image, kColorError);
    if (!colorLoaded && m.tex.empty()) t.image = whiteImage8x8();
    if (!m.aplane.empty()) applyAlpha(m.aplane, t, colorLoaded);
    textures_.push_back(std::move(t));
    const int index = static_cast<int>(textures_.size()) - 1;
    colorShared_.emplace(std::move(key), index);
    return index;
  }

  // The bump texture of a material's "bump"; -1 without one.
  int bumpTexture(const Material& m) {
    if (m.bump.empty()) return -1;
    auto found = bumpShared_.find(m.bump);
    if (found != bumpShared_.end()) return found->second;
    Texture t;
    t.isBump = true;
    loadWithFallback(m.bump, t.colorPath, t.image, kColorError);
    textures_.push_back(std::move(t));
    const int index = static_cast<int>(textures_.size()) - 1;
    bumpShared_.emplace(m.bump, index);
    return index;
  }

 private:
  static constexpr const char* kColorError = "Load Texture Error : カラーチャンネル画像ファイル ";
  static constexpr const char* kAlphaError =
      "Load Texture Error : アルファチャンネル用テクスチャファイル ";

  void logFailure(const char* prefix, const std::string& written) {
    log_.write(std::string(prefix) + sjisToUtf8(written) + " の読み込みに失敗しました\n");
  }

  bool decode(const std::vector<uint8_t>& bytes, Image& image) {
    return decodeImage(bytes.data(), bytes.size(), image);
  }

  // "tex" and "bump": the path as written (relative to the model's folder),
  // then the bare file name in the model's folder. A written path that would
  // leave the game's root is not opened as written. On failure the white
  // stand-in takes the image's place and `path` keeps the path as written.
  bool loadWithFallback(const std::string& written, std::string& path, Image& image,
                        const char* errorPrefix) {
    std::vector<uint8_t> bytes;
    std::string candidate;
    bool opened = false;
    if (staysInsideRoot(folder_, written)) {
      candidate = joinModelPath(folder_, written);
      opened = images_.read(candidate, bytes);
    }
    if (!opened) {
      std::string_view bare = bareFileName(written);
      if (!bare.empty() && bare != "." && bare != "..") {
        candidate = joinModelPath(folder_, bare);
        opened = images_.read(candidate, bytes);
      }
    }
    if (opened && decode(bytes, image)) {
      path = candidate;
      return true;
    }
    path = joinModelPath(folder_, written);
    image = whiteImage8x8();
    logFailure(errorPrefix, written);
    return false;
  }

  // "aplane": only as written. The alpha comes from the alpha image's red
  // channel (alpha images are grey), sampled nearest onto the colour image;
  // without a colour image the texture takes the alpha image's size.
  void applyAlpha(const std::string& written, Texture& t, bool colorLoaded) {
    t.alphaPath = joinModelPath(folder_, written);
    std::vector<uint8_t> bytes;
    Image alpha;
    if (!staysInsideRoot(folder_, written) || !images_.read(t.alphaPath, bytes) ||
        !decode(bytes, alpha)) {
      logFailure(kAlphaError, written);
      return;  // the stand-in alpha is fully opaque: the colour image stays as it is
    }
    if (!colorLoaded) {
      t.image.width = alpha.width;
      t.image.height = alpha.height;
      t.image.rgba.assign(alpha.rgba.size(), 255);
    }
    const int w = t.image.width, h = t.image.height;
    for (int y = 0; y < h; ++y) {
      const int ay = static_cast<int>(static_cast<int64_t>(y) * alpha.height / h);
      for (int x = 0; x < w; ++x) {
        const int ax = static_cast<int>(static_cast<int64_t>(x) * alpha.width / w);
        t.image.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
            alpha.rgba[(static_cast<std::size_t>(ay) * alpha.width + ax) * 4];
      }
    }
  }

  const std::string& folder_;
  ImageSource& images_;
  LogSink& log_;
  std::vector<Texture>& textures_;
  std::map<std::pair<std::string, std::string>, int> colorShared_;
  std::map<std::string, int> bumpShared_;
};

// ---------------------------------------------------------------------------
// [SECTION] normals
// ---------------------------------------------------------------------------

// A triangle of a face: its three vertex positions, and where its corners
// are (corner kCornerOf[half][k] of face `face`; a triangle face has only
// half 0).
struct Triangle {
  uint32_t vertex[3];
  int material;
  uint32_t face;
  uint32_t half;
};
// Quads are split along the second-to-fourth diagonal: A, B, C, D gives
// (A, B, D) and (D, B, C).
constexpr int kCornerOf[3][3] = {{0, 1, 2}, {0, 1, 3}, {3, 1, 2}};

struct Vec3d {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec3d unit(const Vec3d& v) {
  const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 0.0) || !std::isfinite(len)) return {};
  return {v.x / len, v.y / len, v.z / len};
}

double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Normals per triangle corner (3 per triangle).
//
// Each corner's normal is the normalized sum of the normals of the triangles
// reached by walking around its vertex across shared edges, both ways, while
// neighbouring triangles differ by at most the smoothing angle. An edge held
// by more than two triangles ends the walk, as a border does.
// A corner's normal, as the mesh keeps it.
struct Normal {
  float x, y, z;
};

std::vector<Normal> cornerNormals(const std::vector<mqo::Vec3>& positions,
                                  const std::vector<Triangle>& tris, float smoothingAngle) {
  const std::size_t count = tris.size();
  std::vector<Vec3d> faceNormal(count);
  for (std::size_t t = 0; t < count; ++t) {
    const mqo::Vec3& a = positions[tris[t].vertex[0]];
    const mqo::Vec3& b = positions[tris[t].vertex[1]];
    const mqo::Vec3& c = positions[tris[t].vertex[2]];
    const Vec3d ab{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const Vec3d ac{double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    faceNormal[t] =
        unit({ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x});
  }

  // Each triangle edge's neighbour across it, found once: an edge held by
  // exactly two different triangles joins them; a border, or an edge held by
  // more than two (or twice by one degenerate triangle), has none (-1). The
  // edges are bucketed by their lower vertex (a counting sort), and each
  // bucket, a handful of edges, sorted by the higher one.
  std::vector<int32_t> across(count * 3, -1);  // by corner slot t * 3 + k: edge k to k + 1
  {
    auto ends = [&](std::size_t slot) {
      const uint32_t a = tris[slot / 3].vertex[slot % 3];
      const uint32_t b = tris[slot / 3].vertex[(slot % 3 + 1) % 3];
      return std::make_pair(std::min(a, b), std::max(a, b));
    };
    std::vector<uint32_t> first(positions.size() + 1, 0);
    for (std::size_t slot = 0; slot < count * 3; ++slot) ++first[ends(slot).first + 1];
    for (std::size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
    // (higher vertex, slot), bucket by bucket.
    std::vector<std::pair<uint32_t, uint32_t>> edges(count * 3);
    {
      std::vector<uint32_t> next(first.begin(), first.end() - 1);
      for (std::size_t slot = 0; slot < count * 3; ++slot) {
        const auto [low, high] = ends(slot);
        edges[next[low]++] = {high, static_cast<uint32_t>(slot)};
      }
    }
    for (std::size_t v = 0; v + 1 < first.size(); ++v) {
      const auto begin = edges.begin() + first[v], end = edges.begin() + first[v + 1];
      if (end - begin > 1) std::sort(begin, end);
      for (auto i = begin; i != end;) {
        auto groupEnd = i + 1;
        while (groupEnd != end && groupEnd->first == i->first) ++groupEnd;
        if (groupEnd - i == 2) {
          const uint32_t a = i->second / 3, b = (i + 1)->second / 3;
          if (a != b) {
            across[i->second] = static_cast<int32_t>(b);
            across[(i + 1)->second] = static_cast<int32_t>(a);
          }
        }
        i = groupEnd;
      }
    }
  }
  auto edgeKey = [](uint32_t a, uint32_t b) {
    return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
  };
  // The neighbour of triangle t across its edge (a, b).
  auto neighbour = [&](std::size_t t, uint32_t a, uint32_t b) -> std::ptrdiff_t {
    const uint64_t key = edgeKey(a, b);
    for (int k = 0; k < 3; ++k)
      if (edgeKey(tris[t].vertex[k], tris[t].vertex[(k + 1) % 3]) == key) return across[t * 3 + k];
    return -1;
  };

  const double angle = smoothingAngle == 0.0f ? 1.5620697 : static_cast<double>(smoothingAngle);
  const double cosLimit = std::cos(angle);
  std::vector<Normal> normals(count * 3);
  std::vector<uint8_t> assigned(count * 3, 0);
  std::vector<uint32_t> visitedIn(count, 0);
  uint32_t walk = 0;
  std::vector<std::size_t> reached;

  for (std::size_t t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      if (assigned[t * 3 + k]) continue;
      ++walk;
      const uint32_t v = tris[t].vertex[k];
      Vec3d sum = faceNormal[t];
      reached.assign(1, t * 3 + k);
      visitedIn[t] = walk;
      bool cameBack = false;
      for (int way = 1; way <= 2 && !cameBack; ++way) {
        std::size_t cur = t;
        uint32_t across = tris[t].vertex[(k + way) % 3];
        for (;;) {
          const std::ptrdiff_t found = neighbour(cur, v, across);
          if (found < 0) break;
          const auto nt = static_cast<std::size_t>(found);
          if (nt == t) {
            cameBack = true;
            break;
          }
          if (visitedIn[nt] == walk) break;
          if (dot(faceNormal[cur], faceNormal[nt]) < cosLimit) break;
          int nk = 0;
          while (nk < 3 && tris[nt].vertex[nk] != v) ++nk;
          if (nk == 3) break;
          const uint32_t a = tris[nt].vertex[(nk + 1) % 3];
          const uint32_t b = tris[nt].vertex[(nk + 2) % 3];
          across = a == across ? b : a;
          sum = {sum.x + faceNormal[nt].x, sum.y + faceNormal[nt].y, sum.z + faceNormal[nt].z};
          reached.push_back(nt * 3 + nk);
          visitedIn[nt] = walk;
          cur = nt;
        }
      }
      const Vec3d n = unit(sum);
      const Normal kept{static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
      for (std::size_t c : reached) {
        normals[c] = kept;
        assigned[c] = 1;
      }
    }
  }
  return normals;
}

// ---------------------------------------------------------------------------
// [SECTION] meshes
// ---------------------------------------------------------------------------

// Mesh vertices are unique: an open-addressing table of vertex indices,
// keyed by all of a vertex's bytes. It starts at twice the expected count of
// vertices and doubles whenever it is half full, so it stays small enough to
// sit in the processor's caches.
class VertexTable {
 public:
  explicit VertexTable(std::size_t expected) { slots_.assign(capacityFor(expected), kEmpty); }

  // The index of `v` in `vertices`, appending it when it is new.
  uint32_t add(const MeshVertex& v, std::vector<MeshVertex>& vertices) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(v) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        const auto index = static_cast<uint32_t>(vertices.size());
        vertices.push_back(v);
        slots_[i] = index;
        if (vertices.size() * 2 > slots_.size()) grow(vertices);
        return index;
      }
      if (std::memcmp(&vertices[slots_[i]], &v, sizeof v) == 0) return slots_[i];
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static std::size_t capacityFor(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    return capacity;
  }
  void grow(const std::vector<MeshVertex>& vertices) {
    slots_.assign(slots_.size() * 2, kEmpty);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < vertices.size(); ++index) {
      std::size_t i = hash(vertices[index]) & mask;
      while (slots_[i] != kEmpty) i = (i + 1) & mask;
      slots_[i] = static_cast<uint32_t>(index);
    }
  }
  static std::size_t hash(const MeshVertex& v) {
    static_assert(sizeof(MeshVertex) % 8 == 0);
    uint64_t words[sizeof(MeshVertex) / 8];
    std::memcpy(words, &v, sizeof v);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words) h = (h ^ w) * 0xBF58476D1CE4E5B9ull, h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }
  std::vector<uint32_t> slots_;
};

Mesh buildMesh(const mqo::Object& obj) {
  std::vector<Triangle> tris;
  tris.reserve(obj.faces.size() * 2);
  for (std::size_t i = 0; i < obj.faces.size(); ++i) {
    const mqo::Face& f = obj.faces[i];
    for (uint32_t half = f.cornerCount == 3 ? 0 : 1; half <= (f.cornerCount == 3 ? 0u : 2u);
         ++half) {
      const int* corner = kCornerOf[half];
      tris.push_back(
          {{f.corners[corner[0]].vertex, f.corners[corner[1]].vertex, f.corners[corner[2]].vertex},
           f.material,
           static_cast<uint32_t>(i),
           half});
    }
  }
  const std::vector<Normal> normals = cornerNormals(obj.positions, tris, obj.smoothingAngle);

  // Triangles grouped by material (ascending), file order inside a group:
  // a counting sort, as the materials are few.
  int lowest = 0, highest = 0;
  for (const Triangle& tri : tris) {
    lowest = std::min(lowest, tri.material);
    highest = std::max(highest, tri.material);
  }
  auto group = [lowest](const Triangle& tri) {
    return static_cast<std::size_t>(static_cast<int64_t>(tri.material) - lowest);
  };
  std::vector<std::size_t> start(static_cast<std::size_t>(int64_t{highest} - lowest) + 2, 0);
  for (const Triangle& tri : tris) ++start[group(tri) + 1];
  for (std::size_t m = 1; m < start.size(); ++m) start[m] += start[m - 1];
  std::vector<std::size_t> order(tris.size());
  for (std::size_t i = 0; i < tris.size(); ++i) order[start[group(tris[i])]++] = i;

  Mesh mesh;
  mesh.hasVertexColors = obj.hasVertexColors;
  mesh.positionCount = static_cast<uint32_t>(obj.positions.size());
  mesh.triangleCount = static_cast<uint32_t>(tris.size());
  mesh.indices.reserve(tris.size() * 3);
  // A smooth mesh has about one vertex per position.
  VertexTable unique(obj.positions.size());
  for (std::size_t i : order) {
    const Triangle& tri = tris[i];
    if (mesh.parts.empty() || mesh.parts.back().material != tri.material) {
      MeshPart part;
      part.material = tri.material;
      part.firstIndex = static_cast<uint32_t>(mesh.indices.size());
      mesh.parts.push_back(part);
    }
    for (int k = 0; k < 3; ++k) {
      const mqo::Corner& c = obj.faces[tri.face].corners[kCornerOf[tri.half][k]];
      const Normal& n = normals[i * 3 + k];
      const mqo::Vec3& p = obj.positions[c.vertex];
      const MeshVertex v{{p.x, p.y, p.z},
                         {n.x, n.y, n.z},
                         {c.uv[0], c.uv[1]},
                         {c.color.r, c.color.g, c.color.b, c.color.a}};
      mesh.indices.push_back(unique.add(v, mesh.vertices));
    }
    mesh.parts.back().indexCount += 3;
  }
  return mesh;
}

// ---------------------------------------------------------------------------
// [SECTION] frames
// ---------------------------------------------------------------------------

void multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = s;
    }
  std::memcpy(out, r, sizeof r);
}

}  // namespace

void localFrameMatrix(const float translation[3], const float rotation[3], const float scale[3],
                      float out[16]) {
  constexpr double kDegree = 0.017453292519943295;
  const double cx = std::cos(rotation[0] * kDegree), sx = std::sin(rotation[0] * kDegree);
  const double cy = std::cos(rotation[1] * kDegree), sy = std::sin(rotation[1] * kDegree);
  const double cz = std::cos(rotation[2] * kDegree), sz = std::sin(rotation[2] * kDegree);
  // R = Ry * Rx * Rz for column vectors (z applied first, then x, then y).
  const double r[3][3] = {
      {cy * cz + sy * sx * sz, -cy * sz + sy * sx * cz, sy * cx},
      {cx * sz, cx * cz, -sx},
      {-sy * cz + cy * sx * sz, sy * sz + cy * sx * cz, cy * cx},
  };
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row)
      out[col * 4 + row] = static_cast<float>(r[row][col] * scale[col]);
    out[col * 4 + 3] = 0.0f;
  }
  out[12] = translation[0];
  out[13] = translation[1];
  out[14] = translation[2];
  out[15] = 1.0f;
}

std::shared_ptr<ModelData> buildModel(mqo::Document&& doc, const std::string& modelFolder,
                                      ImageSource& images, LogSink& log) {
  auto model = std::make_shared<ModelData>();
  model->materials = std::move(doc.materials);

  TextureLoader textures(modelFolder, images, log, model->textures);
  for (Material& m : model->materials) {
    m.texture = textures.colorTexture(m);
    m.bumpTexture = textures.bumpTexture(m);
  }

  model->frames.reserve(doc.objects.size());
  for (mqo::Object& obj : doc.objects) {
    Frame frame;
    frame.name = std::move(obj.name);
    frame.parent = obj.parent;
    frame.visible = obj.visible;
    std::copy(obj.translation, obj.translation + 3, frame.translation);
    std::copy(obj.rotation, obj.rotation + 3, frame.rotation);
    std::copy(obj.scale, obj.scale + 3, frame.scale);
    frame.smoothingAngle = obj.smoothingAngle;

    // A parent is always an earlier frame, so its values are final here.
    float local[16];
    localFrameMatrix(obj.translation, obj.rotation, obj.scale, local);
    if (frame.parent >= 0) {
      const Frame& parent = model->frames[static_cast<std::size_t>(frame.parent)];
      frame.effectiveVisible = frame.visible && parent.effectiveVisible;
      multiply(parent.toModel, local, frame.toModel);
    } else {
      frame.effectiveVisible = frame.visible;
      std::memcpy(frame.toModel, local, sizeof local);
    }

    if (obj.hasMesh) {
      frame.mesh = static_cast<int>(model->meshes.size());
      model->meshes.push_back(buildMesh(obj));
      obj.positions = {};
      obj.faces = {};
    }
    model->frames.push_back(std::move(frame));
  }
  return model;
}

}  // namespace kovalmi::assets
