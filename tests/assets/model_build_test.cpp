// Model building: triangles, normals, textures and frames.
#include "assets/model_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "assets/image.h"
#include "assets/sjis.h"
#include "image_fixtures.h"
#include "support/mqo_text.h"

namespace kovalmi::assets {
namespace {

using testing::kOneMaterial;
using testing::mqoFile;
using testing::StringLog;

// An in-memory image source keyed by path with forward slashes. It answers from files and notes
// what was asked for in requests, so a test can check both the pixels that arrived and the paths
// that were tried.
class FakeImages final : public ImageSource {
 public:
  bool read(const std::string& name, std::vector<uint8_t>& out) override {
    // The file layer takes "\\" and "/" alike.
    std::string key = name;
    // Goes character by character, not byte by byte: after a Shift-JIS lead byte the trail byte is
    // skipped, so the 0x5C in 0x83 0x5C stays as it is and is not turned into a slash.
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (isSjisLeadByte(static_cast<unsigned char>(key[i])))
        ++i;
      else if (key[i] == '\\')
        key[i] = '/';
    }
    // Recorded before the lookup, so misses show up in requests too.
    requests.push_back(key);
    auto it = files.find(key);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> requests;
};

struct Built {
  std::shared_ptr<ModelData> model;
  std::string log;
};

// Wraps the body with mqoFile, parses it and builds the model from the parsed document. Reader and
// builder write to the same log, so an empty log in a test covers both stages. With no images
// given, each image read fails.
Built build(const std::string& body, FakeImages* images = nullptr,
            const std::string& folder = "data/push1") {
  StringLog log;
  mqo::Document doc;
  // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void. A
  // refused document therefore fails the test but still goes on to buildModel.
  const auto result = mqo::readMqo(mqoFile(body), doc, log);
  EXPECT_EQ(result, mqo::ReadResult::Accepted) << log.text_;
  FakeImages none;
  Built b;
  // Both branches are lvalues of the same type, so nothing is copied and the requests land in the
  // caller's FakeImages.
  b.model = buildModel(std::move(doc), folder, images ? *images : none, log);
  b.log = log.text_;
  return b;
}

// Writes one object chunk at depth 0. The keys go in verbatim, so they must be empty or whole
// lines ending in a newline, and the counts are not derived from the text, so the caller must keep
// them in step with it.
std::string object(const std::string& name, const std::string& keys, const std::string& vertices,
                   int vertexCount, const std::string& faces, int faceCount) {
  return "Object \"" + name + "\" {\n\tdepth 0\n" + keys + "\tvertex " +
         std::to_string(vertexCount) + " {\n" + vertices + "\t}\n\tface " +
         std::to_string(faceCount) + " {\n" + faces + "\t}\n}\n";
}

struct V3 {
  double x, y, z;
};
// Takes an index into vertices, so callers go through m.indices first to get the corner of a
// triangle.
V3 pos(const Mesh& m, uint32_t index) {
  const float* p = m.vertices[index].position;
  return {p[0], p[1], p[2]};
}
V3 nrm(const Mesh& m, uint32_t index) {
  const float* n = m.vertices[index].normal;
  return {n[0], n[1], n[2]};
}
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length without a check, so a zero vector would give NaN; callers pass triangles
// with area and points away from the origin.
V3 unit(V3 a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// Corners 0 1 2 3 are A B C D. The cut runs from B to D, giving index order 0 1 3 and 3 1 2; a cut
// from A to C would cover the same square but fail the comparison below.
TEST(ModelBuild, QuadSplitsAlongSecondToFourthCorner) {
  auto b = build(std::string(kOneMaterial) + object("q", "",
                                                    "\t\t0 0 0\n\t\t1 0 0\n\t\t1 1 0\n\t\t0 1 0\n",
                                                    4, "\t\t4 V(0 1 2 3)\n", 1));
  const Mesh& m = b.model->meshes.at(0);
  ASSERT_EQ(m.triangleCount, 2u);
  ASSERT_EQ(m.indices.size(), 6u);
  const float expected[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};  // A B D, D B C
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m.vertices[m.indices[i]].position[0], expected[i][0]) << i;
    EXPECT_EQ(m.vertices[m.indices[i]].position[1], expected[i][1]) << i;
  }
  // Counts the points of the object, not the six corners that the two triangles use.
  EXPECT_EQ(m.positionCount, 4u);
}

// Points 0 to 3 lie at z = -1 and 4 to 7 at z = 1. The cube is centred on the origin, so a point's
// own direction can serve as the reference for a smoothed normal.
const std::string kCubeVertices =
    "\t\t-1 -1 -1\n\t\t1 -1 -1\n\t\t1 1 -1\n\t\t-1 1 -1\n\t\t-1 -1 1\n\t\t1 -1 1\n\t\t1 1 "
    "1\n\t\t-1 1 1\n";
// Neighbouring faces run along their shared edge in opposite directions, so the winding is
// consistent. By the right-hand rule it points inward: corners 0 1 2 give (2,0,0) x (2,2,0) =
// (0,0,4) on the face at z = -1.
const std::string kCubeFaces =
    "\t\t4 V(0 1 2 3)\n\t\t4 V(5 4 7 6)\n\t\t4 V(4 0 3 7)\n\t\t4 V(1 5 6 2)\n\t\t4 V(3 2 6 "
    "7)\n\t\t4 V(4 5 1 0)\n";

// The faces meet at 90 degrees, which exceeds the limit in all three cases, including the one
// without a facet key. No corner is shared between faces, so the 8 points become 24 vertices.
TEST(ModelBuild, CubeStaysFlatAtZeroAndThirtyDegrees) {
  for (const char* facet : {"\tfacet 0\n", "\tfacet 30\n", ""}) {
    SCOPED_TRACE(facet);
    auto b =
        build(std::string(kOneMaterial) + object("cube", facet, kCubeVertices, 8, kCubeFaces, 6));
    const Mesh& m = b.model->meshes.at(0);
    ASSERT_EQ(m.triangleCount, 12u);
    EXPECT_EQ(m.vertices.size(), 24u);  // four corners on each of six faces
    // Recomputes the face normal from the emitted winding. A dot product of 1 therefore shows that
    // the normal is flat and also that it lies on the side the triangle order implies.
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      const V3 face = unit(cross(sub(pos(m, m.indices[t + 1]), pos(m, m.indices[t])),
                                 sub(pos(m, m.indices[t + 2]), pos(m, m.indices[t]))));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(dot(face, nrm(m, m.indices[t + k])), 1.0, 1e-6);
    }
  }
}

// 91 degrees is just above the 90 between faces, so the three corners meeting at a point merge
// into one vertex and 8 remain.
TEST(ModelBuild, CubeSmoothsAboveNinetyDegrees) {
  auto b = build(std::string(kOneMaterial) +
                 object("cube", "\tfacet 91\n", kCubeVertices, 8, kCubeFaces, 6));
  const Mesh& m = b.model->meshes.at(0);
  EXPECT_EQ(m.vertices.size(), 8u);
  for (const MeshVertex& v : m.vertices) {
    const V3 p{v.position[0], v.position[1], v.position[2]};
    const V3 n{v.normal[0], v.normal[1], v.normal[2]};
    EXPECT_NEAR(dot(n, n), 1.0, 1e-6);
    // The absolute value is needed because the winding points inward. The bound leaves room for
    // faces that count unequally at a corner: weights of 2, 1 and 1 would still give 4 / sqrt(18),
    // about 0.94.
    EXPECT_GT(std::fabs(dot(unit(p), n)), 0.9);
  }
}

// The 45 degree hinge lies below 89.5 and 50 but above 30, so the first and third builds smooth it
// and the second does not. If zero were taken literally, the first build would split the edge as
// well.
TEST(ModelBuild, FacetZeroMeansEightyNineAndAHalfDegrees) {
  // Two quads hinged at 45 degrees along the edge from vertex 0 to vertex 1.
  const std::string vertices =
      "\t\t0 0 0\n\t\t1 0 0\n\t\t1 0 1\n\t\t0 0 1\n\t\t1 1 -1\n\t\t0 1 -1\n";
  const std::string faces = "\t\t4 V(0 1 2 3)\n\t\t4 V(1 0 5 4)\n";
  auto smooth =
      build(std::string(kOneMaterial) + object("h", "\tfacet 0\n", vertices, 6, faces, 2));
  auto sharp =
      build(std::string(kOneMaterial) + object("h", "\tfacet 30\n", vertices, 6, faces, 2));
  auto wide = build(std::string(kOneMaterial) + object("h", "\tfacet 50\n", vertices, 6, faces, 2));
  EXPECT_EQ(smooth.model->meshes[0].vertices.size(), 6u);
  // Hinge points 0 and 1 each need two normals here, so 6 points become 8 vertices.
  EXPECT_EQ(sharp.model->meshes[0].vertices.size(), 8u);
  EXPECT_EQ(wide.model->meshes[0].vertices.size(), 6u);
  EXPECT_EQ(smooth.model->frames[0].smoothingAngle, 0.0f);  // kept as read
}

// Builds a ball from two poles and 11 rings of 16 points, 178 in all. Neighbouring rings are 15
// degrees apart and neighbouring segments 22.5, both well under the 59.5 limit, so each point
// should end up with a single normal.
TEST(ModelBuild, SphereNormalsFollowTheSurface) {
  const int rings = 12, segments = 16;
  const double pi = 3.14159265358979323846;
  std::string vertices = "\t\t0 1 0\n\t\t0 -1 0\n";
  // Starts at ring 1 and stops before the last, because the poles are already vertices 0 and 1.
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double t = pi * r / rings, f = 2 * pi * s / segments;
      char line[96];
      std::snprintf(line, sizeof line, "\t\t%.6f %.6f %.6f\n", std::sin(t) * std::cos(f),
                    std::cos(t), std::sin(t) * std::sin(f));
      vertices += line;
    }
  // Skips the two poles and wraps the segment, so at(1, 16) is 2 again and the last strip closes
  // on the first.
  auto at = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  std::string faces;
  int faceCount = 0;
  for (int s = 0; s < segments; ++s) {
    faces += "\t\t3 V(0 " + std::to_string(at(1, s)) + " " + std::to_string(at(1, s + 1)) + ")\n";
    // The segment order is reversed against the top cap, so that the bottom cap keeps the winding
    // of the quads it touches. A mixed winding would make normals at the last ring partly cancel.
    faces += "\t\t3 V(1 " + std::to_string(at(rings - 1, s + 1)) + " " +
             std::to_string(at(rings - 1, s)) + ")\n";
    faceCount += 2;
    for (int r = 1; r < rings - 1; ++r) {
      faces += "\t\t4 V(" + std::to_string(at(r, s)) + " " + std::to_string(at(r + 1, s)) + " " +
               std::to_string(at(r + 1, s + 1)) + " " + std::to_string(at(r, s + 1)) + ")\n";
      ++faceCount;
    }
  }
  auto b = build(std::string(kOneMaterial) + object("ball", "\tfacet 59.5\n", vertices,
                                                    2 + (rings - 1) * segments, faces, faceCount));
  const Mesh& m = b.model->meshes.at(0);
  EXPECT_EQ(m.vertices.size(),
            static_cast<std::size_t>(2 + (rings - 1) * segments));  // one normal per point
  double lowest = 1.0;
  // Either side is accepted, but all normals must agree on it; the absolute value in lowest alone
  // would hide a few flipped ones.
  bool outward = true, inward = true;
  for (const MeshVertex& v : m.vertices) {
    const double d = dot(unit({v.position[0], v.position[1], v.position[2]}),
                         {v.normal[0], v.normal[1], v.normal[2]});
    lowest = std::min(lowest, std::fabs(d));
    outward = outward && d > 0;
    inward = inward && d < 0;
  }
  EXPECT_GT(lowest, 0.99);
  EXPECT_TRUE(outward || inward);
}

// The depths form the tree a with children b and c, d under c, then e and empty as new roots.
// Frames keep the file's order, so the index of a frame is the position of its object.
TEST(ModelBuild, FramesCarryHierarchyAndDrawability) {
  auto tri = [](const std::string& name, int depth, int visible) {
    return "Object \"" + name + "\" {\n\tdepth " + std::to_string(depth) + "\n\tvisible " +
           std::to_string(visible) +
           "\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 "
           "2)\n\t}\n}\n";
  };
  auto b =
      build(std::string(kOneMaterial) + tri("a", 0, 15) + tri("b", 1, 15) + tri("c", 1, 0) +
            tri("d", 2, 15) + tri("e", 0, 15) + "Object \"empty\" {\n\tdepth 0\n\tvisible 15\n}\n");
  const auto& f = b.model->frames;
  ASSERT_EQ(f.size(), 6u);
  // c is hidden by its own flag and d by its parent. e returns to depth 0 and so is not affected
  // by c.
  const bool effective[] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i].effectiveVisible, effective[i]) << f[i].name;
  EXPECT_TRUE(f[3].visible);  // d's own flag; it is hidden by c
  EXPECT_GE(f[1].mesh, 0);    // frame 1 draws b
  EXPECT_EQ(f[5].mesh, -1);   // a frame without a mesh
  // Hidden objects still get a mesh; of the six, just the one without geometry has none.
  EXPECT_EQ(b.model->meshes.size(), 5u);
}

// Checks that a child's matrix includes its parent's, and that a later object at depth 0 starts
// afresh: plain must be the exact identity although root before it is moved.
TEST(ModelBuild, FrameTransforms) {
  auto b = build(
      std::string(kOneMaterial) +
      "Object \"root\" {\n\tdepth 0\n\ttranslation 10 20 30\n}\n"
      "Object \"child\" {\n\tdepth 1\n\trotation 0 90 0\n\ttranslation 1 0 0\n\tscale 2 2 2\n}\n"
      "Object \"plain\" {\n\tdepth 0\n\tscale 1 1 1\n\trotation 0 0 0\n\ttranslation 0 0 0\n}\n");
  const auto& f = b.model->frames;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[2].toModel[i], identity[i]) << i;
  // Elements 12 to 14 hold the translation, and elements 0 to 2 the image of the x axis.
  EXPECT_EQ(f[0].toModel[12], 10.0f);
  EXPECT_EQ(f[0].toModel[14], 30.0f);
  // child: x axis turned by 90 degrees about y goes to -z, doubled; origin at root + (1, 0, 0).
  EXPECT_NEAR(f[1].toModel[0], 0.0f, 1e-6);
  EXPECT_NEAR(f[1].toModel[2], -2.0f, 1e-6);
  EXPECT_NEAR(f[1].toModel[5], 2.0f, 1e-6);
  // 10 from root plus 1 from the child. The child's scale of 2 does not stretch its own offset,
  // which would give 12.
  EXPECT_NEAR(f[1].toModel[12], 11.0f, 1e-6);
  EXPECT_NEAR(f[1].toModel[13], 20.0f, 1e-6);
}

// Faces are grouped by material index and not kept in file order. Material 0 gets indices 0 to 2,
// material 1 collects the first and third faces in 3 to 8, and the face without M() comes last at
// 9 to 11.
TEST(ModelBuild, PartsPerMaterialAndColours) {
  auto b = build(
      "Material 2 {\n\t\"m0\" col(1 0 0 1) dif(1)\n\t\"m1\" col(0 1 0 1) dif(0.5)\n}\n" +
      object("o", "", "\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t\t1 1 0\n", 4,
             "\t\t3 V(0 1 2) M(1)\n\t\t3 V(1 3 2) M(0)\n\t\t3 V(0 2 1) M(1)\n\t\t3 V(2 3 1)\n", 4));
  const Mesh& m = b.model->meshes.at(0);
  EXPECT_FALSE(m.hasVertexColors);
  ASSERT_EQ(m.parts.size(), 3u);
  EXPECT_EQ(m.parts[0].material, 0);
  EXPECT_EQ(m.parts[0].indexCount, 3u);
  EXPECT_EQ(m.parts[1].material, 1);
  EXPECT_EQ(m.parts[1].firstIndex, 3u);
  EXPECT_EQ(m.parts[1].indexCount, 6u);
  // The entry after the file's own materials, here index 2 for a file with two.
  EXPECT_EQ(m.parts[2].material, 2);                   // NoMaterial
  // Index 3 is the first corner of the second part: green 1 times dif 0.5.
  EXPECT_EQ(m.vertices[m.indices[3]].color[1], 0.5f);  // the material's diffuse
  EXPECT_EQ(m.vertices[m.indices[9]].color[0], 1.0f);
}

// The pixels are listed as RGBA, but the file is written with 24 bits, so the alpha of 255 is not
// stored in it.
std::vector<uint8_t> solidBmp(uint8_t r, uint8_t g, uint8_t b, int size = 2) {
  std::vector<uint8_t> px;
  for (int i = 0; i < size * size; ++i) px.insert(px.end(), {r, g, b, 255});
  return testing::makeBmp(size, size, 24, px);
}

// An empty keys1 leaves out the second material, and the count in the header changes with it.
std::string texturedMaterials(const std::string& keys0, const std::string& keys1 = "") {
  return "Material " + std::string(keys1.empty() ? "1" : "2") +
         " {\n\t\"m0\" col(1 1 1 1) dif(1) " + keys0 + "\n" +
         (keys1.empty() ? "" : "\t\"m1\" col(1 1 1 1) dif(1) " + keys1 + "\n") + "}\n";
}

// The drive path cannot be used, so the bare file name is looked up in the folder of the model.
// The single entry in requests shows that nothing else was tried first.
TEST(ModelTextures, AbsolutePathFallsBackToTheModelsFolder) {
  FakeImages images;
  images.files["data/push1/wood.bmp"] = solidBmp(10, 20, 30);
  auto b = build(texturedMaterials("tex(\"C:\\art\\wood.bmp\")"), &images);
  ASSERT_EQ(b.model->textures.size(), 1u);
  const Texture& t = b.model->textures[0];
  EXPECT_EQ(t.colorPath, "data/push1/wood.bmp");
  EXPECT_EQ(t.image.width, 2);
  EXPECT_EQ(t.image.rgba[0], 10);
  EXPECT_EQ(b.model->materials[0].texture, 0);
  EXPECT_EQ(b.model->materials[1].texture, -1);  // NoMaterial
  EXPECT_TRUE(b.log.empty()) << b.log;
  // The absolute path itself is never handed to the file layer.
  EXPECT_EQ(images.requests, std::vector<std::string>{"data/push1/wood.bmp"});
}

// Two files named wood.bmp differ in their red value, so a result of 1 shows that the subfolder in
// the path was honoured, while 4 would mean that the bare name had won.
TEST(ModelTextures, PathAsWrittenComesFirst) {
  FakeImages images;
  images.files["data/push1/tex/wood.bmp"] = solidBmp(1, 2, 3);
  images.files["data/push1/wood.bmp"] = solidBmp(4, 5, 6);
  images.files["data/push1/../shared.bmp"] = solidBmp(7, 8, 9);  // the layer resolves ".."
  auto b = build(texturedMaterials("tex(\"tex\\wood.bmp\")", "tex(\"..\\shared.bmp\")"), &images);
  ASSERT_EQ(b.model->textures.size(), 2u);
  EXPECT_EQ(b.model->textures[0].image.rgba[0], 1);
  EXPECT_EQ(b.model->textures[1].image.rgba[0], 7);  // ".." that stays inside the game's folder
}

// Three steps up from the two levels of data/push1 would leave the root, and the second path is
// absolute. Both fall back to the bare name, so red must be 2 from the model's folder and not 1
// from the root.
TEST(ModelTextures, PathsLeavingTheRootAreNotOpened) {
  FakeImages images;
  images.files["secret.bmp"] = solidBmp(1, 1, 1);
  images.files["data/push1/secret.bmp"] = solidBmp(2, 2, 2);
  auto b = build(texturedMaterials("tex(\"..\\..\\..\\secret.bmp\")", "tex(\"/etc/secret.bmp\")"),
                 &images);
  for (const std::string& r : images.requests) EXPECT_EQ(r, "data/push1/secret.bmp");
  EXPECT_EQ(b.model->textures[0].image.rgba[0], 2);
  EXPECT_FALSE(staysInsideRoot("data/push1", "../../../x.png"));
  // Two steps up from two levels end exactly at the root, which is still allowed.
  EXPECT_TRUE(staysInsideRoot("data/push1", "../../x.png"));
  EXPECT_FALSE(staysInsideRoot("", "../x.png"));
  EXPECT_FALSE(staysInsideRoot("data", "D:x.png"));
  EXPECT_FALSE(staysInsideRoot("data", "\\x.png"));
  // An absolute model folder is accepted; what counts is that the texture path does not climb out,
  // and sub/.. cancels itself.
  EXPECT_TRUE(staysInsideRoot("/abs/models", "sub/../x.png"));
  EXPECT_FALSE(staysInsideRoot("../elsewhere", "../x.png"));
}

TEST(ModelTextures, ShiftJisTrailBytesAreNoSeparators) {
  // "ソ" is 0x83 0x5C: its second byte is a backslash.
  EXPECT_EQ(bareFileName("C:\\art\\\x83\x5C.png"), "\x83\x5C.png");
  EXPECT_EQ(bareFileName("\x83\x5C"), "\x83\x5C");
  // The folder ends in a 0x5C byte that belongs to a character, so a slash still has to be added.
  // The real backslash earlier in the folder is left as written.
  EXPECT_EQ(joinModelPath("data\\\x83\x5C", "a.png"), "data\\\x83\x5C/a.png");
  // The first component is a name that happens to end in two dots, not a step up.
  EXPECT_TRUE(staysInsideRoot("data", "\x83\x5C..\\x.png"));
  EXPECT_FALSE(staysInsideRoot("data", "..\\..\\\x83\x5C.png"));
  FakeImages images;
  images.files["data/push1/\x83\x5C.bmp"] = solidBmp(5, 5, 5);
  auto b = build(texturedMaterials("tex(\"D:\\\x83\x5C.bmp\")"), &images);
  EXPECT_EQ(b.model->textures.at(0).image.rgba[0], 5);
}

// Covers a file that is absent and one that is there but cannot be decoded; both give the same
// message and the same white image.
TEST(ModelTextures, MissingImageBecomesWhiteAndIsLogged) {
  FakeImages images;
  // A PNG signature followed by two bytes, too short to hold a chunk.
  images.files["data/push1/broken.png"] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  auto b =
      build(texturedMaterials("tex(\"gone.png\")", "tex(\"broken.png\") aplane(\"gone_a.png\")"),
            &images);
  ASSERT_EQ(b.model->textures.size(), 2u);
  for (const Texture& t : b.model->textures) {
    EXPECT_EQ(t.image.width, 8);
    EXPECT_EQ(t.image.height, 8);
    EXPECT_EQ(t.image.rgba, whiteImage8x8().rgba);
  }
  // The messages name the files as the material writes them, without the folder, in material order
  // and with colour before alpha.
  EXPECT_EQ(
      b.log,
      "Load Texture Error : カラーチャンネル画像ファイル gone.png の読み込みに失敗しました\n"
      "Load Texture Error : カラーチャンネル画像ファイル broken.png の読み込みに失敗しました\n"
      "Load Texture Error : アルファチャンネル用テクスチャファイル gone_a.png "
      "の読み込みに失敗しました\n");
}

// A texture is shared when both the colour and the alpha file match, as for x and y. z has the
// same colour file without alpha and w has the alpha file alone, so each needs a texture of its
// own.
TEST(ModelTextures, SharedBetweenMaterialsAndAlphaApplied) {
  FakeImages images;
  images.files["data/push1/c.bmp"] = solidBmp(200, 100, 50, 4);
  std::vector<uint8_t> alpha;
  // Grey levels 0, 80, 160 and 240, one for each pixel of the 2 by 2 alpha image.
  for (int i = 0; i < 4; ++i)
    alpha.insert(alpha.end(), {uint8_t(i * 80), uint8_t(i * 80), uint8_t(i * 80), 255});
  images.files["data/push1/a.bmp"] = testing::makeBmp(2, 2, 24, alpha);
  auto b = build(
      "Material 4 {\n"
      "\t\"x\" tex(\"c.bmp\") aplane(\"a.bmp\")\n"
      "\t\"y\" tex(\"c.bmp\") aplane(\"a.bmp\") bump(\"c.bmp\")\n"
      "\t\"z\" tex(\"c.bmp\")\n"
      "\t\"w\" aplane(\"a.bmp\")\n}\n",
      &images);
  const auto& mats = b.model->materials;
  EXPECT_EQ(mats[0].texture, mats[1].texture);
  EXPECT_NE(mats[0].texture, mats[2].texture);
  EXPECT_NE(mats[0].texture, mats[3].texture);
  ASSERT_GE(mats[1].bumpTexture, 0);
  EXPECT_TRUE(b.model->textures[mats[1].bumpTexture].isBump);
  const Texture& withAlpha = b.model->textures[mats[0].texture];
  ASSERT_EQ(withAlpha.image.width, 4);
  EXPECT_EQ(withAlpha.image.rgba[0], 200);
  EXPECT_EQ(withAlpha.image.rgba[3], 0);                      // alpha image (0, 0)
  // The last pixel of the 4 by 4 colour image takes its alpha from the last one of the 2 by 2
  // image, so the alpha image is stretched to the colour size.
  EXPECT_EQ(withAlpha.image.rgba[(3 * 4 + 3) * 4 + 3], 240);  // alpha image (1, 1)
  const Texture& alphaOnly = b.model->textures[mats[3].texture];
  EXPECT_EQ(alphaOnly.colorPath, "");
  // Without a colour file the size comes from the alpha image and the colour is white; byte 7 is
  // the alpha of the second pixel.
  EXPECT_EQ(alphaOnly.image.width, 2);
  EXPECT_EQ(alphaOnly.image.rgba[0], 255);
  EXPECT_EQ(alphaOnly.image.rgba[7], 80);
  EXPECT_TRUE(b.log.empty()) << b.log;
}

}  // namespace
}  // namespace kovalmi::assets
