// The Metasequoia reader: frames, hierarchy, materials, faces, mirroring and
// the texts of a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/mqo_text.h"

namespace kovalmi::assets {
namespace {

using testing::kOneMaterial;
using testing::mqoFile;
using testing::readText;

// One triangle object with the given head keys.
std::string triangleObject(const std::string& name, const std::string& keys) {
  // The keys go in unchanged right after the opening brace, so each must bring its own newline.
  // The face has no M, so its material is the one the reader adds itself.
  return "Object \"" + name + "\" {\n" + keys +
         "\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
         "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
}

// The format stores only a depth per object. The parent is the nearest earlier object of smaller
// depth, given as an index into the object list, with -1 for a root.
TEST(MqoReader, HierarchyFollowsDepthsInFileOrder) {
  const std::string file = mqoFile(std::string(kOneMaterial) +  //
                                   triangleObject("a", "\tdepth 0\n\tvisible 15\n") +
                                   triangleObject("b", "\tdepth 1\n\tvisible 15\n") +
                                   triangleObject("c", "\tdepth 1\n\tvisible 0\n") +
                                   triangleObject("d", "\tdepth 2\n\tvisible 15\n") +
                                   triangleObject("e", "\tdepth 0\n\tvisible 15\n") + "Eof\n");
  auto r = readText(file);
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  // The loop below indexes five entries, so a wrong count has to stop the test here.
  ASSERT_EQ(r.doc.objects.size(), 5u);
  const char* names[] = {"a", "b", "c", "d", "e"};
  // "d" has depth 2 and follows "c" (index 2, depth 1), so its parent is 2 and not the earlier
  // "b". "e" returns to depth 0 and is a root again.
  const int parents[] = {-1, 0, 0, 2, -1};
  // "c" is hidden but its child "d" is not: the flag belongs to each object alone and is not
  // inherited.
  const bool visible[] = {true, true, false, true, true};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(r.doc.objects[i].name, names[i]);
    EXPECT_EQ(r.doc.objects[i].parent, parents[i]);
    EXPECT_EQ(r.doc.objects[i].visible, visible[i]);
  }
}

// The value is compared as a whole and not as a set of bits: 14 shares three bits with 15 and 1
// shares one, yet both mean hidden.
TEST(MqoReader, VisibleOnlyForFifteen) {
  for (auto [value, shown] : {std::pair{"15", true}, {"1", false}, {"0", false}, {"14", false}}) {
    auto r =
        readText(mqoFile(std::string(kOneMaterial) +
                         triangleObject("o", std::string("\tdepth 0\n\tvisible ") + value + "\n")));
    ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
    EXPECT_EQ(r.doc.objects[0].visible, shown) << "visible " << value;
  }
}

// The handedness change touches vertex positions only. Scale, rotation and translation keep the
// numbers of the file, so whoever uses the pose has to allow for the z axis itself.
TEST(MqoReader, VertexZIsNegatedAndPoseIsStoredUnchanged) {
  auto r = readText(mqoFile(std::string(kOneMaterial) +
                            "Object \"o\" {\n\tdepth 0\n\tscale 2.0 3.0 4.0\n\trotation 10 20 30\n"
                            "\ttranslation 1.5 -2.5 3.5\n\tfacet 30.0\n"
                            "\tvertex 3 {\n\t\t1.0 2.0 3.0\n\t\t-1 0 0\n\t\t0 1 -0.5\n\t}\n"
                            "\tface 1 {\n\t\t3 V(0 1 2) UV(0.25 0.5 1 0 0 1)\n\t}\n}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const mqo::Object& o = r.doc.objects[0];
  ASSERT_EQ(o.positions.size(), 3u);
  EXPECT_EQ(o.positions[0].x, 1.0f);
  EXPECT_EQ(o.positions[0].y, 2.0f);
  EXPECT_EQ(o.positions[0].z, -3.0f);
  EXPECT_EQ(o.positions[2].z, 0.5f);
  EXPECT_EQ(o.translation[2], 3.5f);  // not converted
  EXPECT_EQ(o.scale[1], 3.0f);
  EXPECT_EQ(o.rotation[2], 30.0f);
  // The facet angle is written in degrees and stored in radians. The product is formed in double
  // and rounded once to float; multiplying in float could differ in the last bit, which this exact
  // comparison would notice.
  EXPECT_EQ(o.smoothingAngle, static_cast<float>(30.0 * 0.017453292519943295));
  // UV holds one u, v pair per corner, in corner order: corner 0 takes 0.25 0.5, corner 1 takes 1
  // 0 and corner 2 takes 0 1.
  EXPECT_EQ(o.faces[0].corners[0].uv[0], 0.25f);
  EXPECT_EQ(o.faces[0].corners[0].uv[1], 0.5f);
  EXPECT_EQ(o.faces[0].corners[2].uv[1], 1.0f);
}

// Every number is the float std::from_chars reads from its text (the reader's
// shortcut for short decimals must not move a single bit): edge cases, then
// many random decimals of every length, as positions of one object.
TEST(MqoReader, NumbersReadToTheBitAsFromChars) {
  // From 2^24 = 16777216 on, a float cannot hold every integer: 16777217 lies halfway between two
  // floats and rounds to the even one, 16777216. "1.5.2" and "1-2" are read up to the second point
  // or sign, as 1.5 and 1, and the rest must not be taken for the next coordinate.
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "-0.0",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "1.5.2",
                                      "1-2",
                                      "007.250",
                                      "0.1",
                                      "0.2",
                                      "0.3",
                                      "16777216",
                                      "16777217",
                                      "16777218",
                                      "-16777217",
                                      "1677721.6",
                                      "1677721.7",
                                      "16777.217",
                                      "0.0000000001",
                                      "0.00000000001",
                                      "1.0000000000",
                                      "3.14159265",
                                      "123456789012.5",
                                      "99999999999999999999",
                                      "0.30000001192092896",
                                      "340282346638528859811704183484516925440"};
  // A fixed seed, with plain remainders instead of a standard distribution, gives the same texts
  // on every platform, so a failing number can be reproduced.
  std::mt19937 random(24);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // Up to 9 digits before the point and up to 12 after it, so texts both within and beyond the
    // precision of a float occur.
    const int whole = static_cast<int>(random() % 10), fraction = static_cast<int>(random() % 13);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
    // An integer gets no point, but a text without whole digits always does, which gives forms
    // such as ".5" and "-.5".
    if (fraction > 0 || whole == 0) text += '.';
    // The second condition forces one digit when both lengths are 0. Otherwise the text would be a
    // lone "." or "-.", which holds no number.
    for (int d = 0; d < fraction || (whole == 0 && d == 0); ++d)
      text += static_cast<char>('0' + random() % 10);
    numbers.push_back(text);
  }
  std::string body = std::string(kOneMaterial) + "Object \"o\" {\n\tdepth 0\n\tvertex " +
                     std::to_string(numbers.size()) + " {\n";
  // Each text appears three times, so one vertex checks it on all three axes, z with its sign
  // turned. The 20,027 vertices stay well under the reader's vertex cap.
  for (const std::string& n : numbers) body += "\t\t" + n + " " + n + " " + n + "\n";
  body += "\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
  auto r = readText(mqoFile(body));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const std::vector<mqo::Vec3>& read = r.doc.objects.at(0).positions;
  // A text split in two or swallowed would shift everything after it. The equal count also keeps
  // the indexing below in range.
  ASSERT_EQ(read.size(), numbers.size());
  // Comparing floats with == treats 0 and -0 as equal, so the bit patterns are compared instead.
  auto bits = [](float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string& n = numbers[i];
    // from_chars leaves its output untouched when it fails, so the variable needs a value
    // beforehand.
    float expected = 0.0f;
    const auto [end, error] =
        std::from_chars(n.data(), n.data() + n.size(), expected, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::invalid_argument) expected = 0.0f;
    if (error == std::errc::result_out_of_range) continue;  // the reader's own saturation
    EXPECT_EQ(bits(read[i].x), bits(expected)) << n;
    EXPECT_EQ(bits(read[i].y), bits(expected)) << n;
    // Negation also flips the sign of zero: "0" must be read as -0 in z, and "-0" as +0.
    EXPECT_EQ(bits(read[i].z), bits(-expected)) << n;
  }
}

// Missing keys do not mean zero: the smoothing angle gets a fixed non-zero value and the scale is
// 1, since a scale of 0 would collapse the object.
TEST(MqoReader, DefaultsWithoutKeys) {
  auto r = readText(mqoFile(std::string(kOneMaterial) + triangleObject("o", "\tdepth 0\n")));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  EXPECT_EQ(r.doc.objects[0].smoothingAngle, 1.5207964f);
  EXPECT_EQ(r.doc.objects[0].scale[0], 1.0f);
}

// The numbers of a material line combine in different ways. Diffuse and emissive colour are col
// times dif or emi, ambient and specular take their one number for every colour channel, and power
// is stored times four. Unknown entries such as shader and proj_type are passed over.
TEST(MqoReader, MaterialLineArithmetic) {
  auto r =
      readText(mqoFile("Material 2 {\n"
                       "\t\"red\" shader(3) col(1.000 0.000 0.000 0.500) dif(0.800) amb(0.600) "
                       "emi(0.000) spc(0.000) power(5.00)\n"
                       "\t\"tint\" col(0.5 0.25 1 1) dif(0.5) amb(0.25) emi(0.5) spc(0.75) "
                       "power(2.5) tex(\"wood.png\") "
                       "aplane(\"wood_a.png\") bump(\"b.bmp\") proj_type(1)\n"
                       "}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  // Two materials from the file and one the reader appends after them.
  ASSERT_EQ(r.doc.materials.size(), 3u);
  const Material& m = r.doc.materials[0];
  EXPECT_EQ(m.name, "red");
  EXPECT_EQ(m.diffuse.r, 0.8f);
  EXPECT_EQ(m.diffuse.g, 0.0f);
  EXPECT_EQ(m.diffuse.b, 0.0f);
  // Alpha is the fourth number of col, not scaled by dif; scaled it would be 0.5 * 0.8 = 0.4.
  EXPECT_EQ(m.diffuse.a, 0.5f);
  // The green and blue of col are 0 here, so ambient would lose those channels if it were
  // multiplied by col.
  for (float v : {m.ambient.r, m.ambient.g, m.ambient.b}) EXPECT_EQ(v, 0.6f);
  EXPECT_EQ(m.ambient.a, 0.0f);
  for (float v :
       {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a, m.specular.r, m.specular.a})
    EXPECT_EQ(v, 0.0f);
  // 5.00 in the file, times four.
  EXPECT_EQ(m.power, 20.0f);

  const Material& t = r.doc.materials[1];
  // 0.5 * 0.5 = 0.25, 0.25 * 0.5 = 0.125 and 1 * 0.5 = 0.5. These values are exact in binary, so
  // they can be compared without a tolerance.
  EXPECT_EQ(t.diffuse.r, 0.25f);
  EXPECT_EQ(t.diffuse.g, 0.125f);
  EXPECT_EQ(t.diffuse.b, 0.5f);
  EXPECT_EQ(t.emissive.r, 0.25f);  // emi is multiplied by col, amb and spc are not
  EXPECT_EQ(t.emissive.b, 0.5f);
  EXPECT_EQ(t.ambient.g, 0.25f);
  EXPECT_EQ(t.specular.b, 0.75f);
  EXPECT_EQ(t.power, 10.0f);
  EXPECT_EQ(t.tex, "wood.png");
  EXPECT_EQ(t.aplane, "wood_a.png");
  EXPECT_EQ(t.bump, "b.bmp");

  // This entry sits behind the file's own materials, so its index equals their number. Faces
  // without M point to it and always have a valid material.
  const Material& none = r.doc.materials[2];
  EXPECT_EQ(none.name, "NoMaterial");
  EXPECT_EQ(none.diffuse.a, 1.0f);
  EXPECT_TRUE(none.tex.empty());
}

// Declined is not Failed: the text is not taken for this format at all, so nothing is logged.
// Failed means the header was recognised and the content is wrong.
TEST(MqoReader, HeaderMustEndInCrLf) {
  const std::string lfOnly =
      "Metasequoia Document\nFormat Text Ver 1.0\n\n" + std::string(kOneMaterial);
  EXPECT_EQ(readText(lfOnly).result, mqo::ReadResult::Declined);
  EXPECT_EQ(readText("MV11 whatever").result, mqo::ReadResult::Declined);
  EXPECT_EQ(readText("").result, mqo::ReadResult::Declined);
  EXPECT_TRUE(readText(lfOnly).log.empty());
}

// Only triangles and quads are kept, but a dropped face must still be read to its end. If the ten
// UV numbers and five colours of the five-cornered face were not consumed, the quad on the next
// line would be misread.
TEST(MqoReader, FacesOfOtherCornerCountsAreDropped) {
  auto r =
      readText(mqoFile(std::string(kOneMaterial) +
                       "Object \"o\" {\n\tdepth 0\n"
                       "\tvertex 5 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t1 1 0\n\t\t0 1 0\n\t\t2 2 0\n\t}\n"
                       "\tface 5 {\n"
                       "\t\t2 V(0 1)\n"
                       "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 1 1)\n"
                       "\t\t5 V(0 1 2 3 4) M(0) UV(0 0 0 0 0 0 0 0 0 0) COL(1 2 3 4 5)\n"
                       "\t\t4 V(0 1 2 3)\n"
                       "\t\t1 V(4)\n"
                       "\t}\n}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const mqo::Object& o = r.doc.objects[0];
  // Five faces are declared and two remain, in file order, so an index here is not the face's
  // number in the file.
  ASSERT_EQ(o.faces.size(), 2u);
  EXPECT_EQ(o.faces[0].cornerCount, 3);
  EXPECT_EQ(o.faces[0].material, 0);
  EXPECT_EQ(o.faces[1].cornerCount, 4);
  // The file has one material, index 0, so the appended one is 1.
  EXPECT_EQ(o.faces[1].material, 1);  // NoMaterial
}

// An object has a mesh only if at least one kept face has a material that is not fully
// transparent. The cases are no face at all, only a dropped two-cornered face, only faces of alpha
// 0, and one solid face among clear ones.
TEST(MqoReader, NoMeshRules) {
  auto r = readText(
      mqoFile("Material 2 {\n\t\"clear\" col(1 1 1 0) dif(1)\n\t\"solid\" col(1 1 1 1) dif(1)\n}\n"
              "Object \"noface\" {\n\tdepth 0\n\tvertex 1 {\n\t\t0 0 0\n\t}\n}\n"
              "Object \"lines\" {\n\tdepth 0\n\tvertex 2 {\n\t\t0 0 0\n\t\t1 0 0\n\t}\n\tface 1 "
              "{\n\t\t2 V(0 1)\n\t}\n}\n"
              "Object \"clear\" {\n\tdepth 0\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
              "\tface 2 {\n\t\t3 V(0 1 2) M(0)\n\t\t3 V(0 2 1) M(0)\n\t}\n}\n"
              "Object \"mixed\" {\n\tdepth 0\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
              "\tface 2 {\n\t\t3 V(0 1 2) M(0)\n\t\t3 V(0 2 1) M(1)\n\t}\n}\n"
              "Eof\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  // Objects without a mesh stay in the list, since parent indices count them.
  ASSERT_EQ(r.doc.objects.size(), 4u);
  EXPECT_FALSE(r.doc.objects[0].hasMesh);
  EXPECT_FALSE(r.doc.objects[1].hasMesh);
  EXPECT_FALSE(r.doc.objects[2].hasMesh);
  EXPECT_TRUE(r.doc.objects[3].hasMesh);
}

// Three cases: COL with M is the written colour times the material's diffuse, M alone gives the
// diffuse, and COL alone is used as it stands.
TEST(MqoReader, FaceColours) {
  auto r = readText(
      mqoFile("Material 1 {\n\t\"m\" col(1 0.5 1 0.5) dif(0.5)\n}\n"
              "Object \"o\" {\n\tdepth 0\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
              "\tface 3 {\n"
              "\t\t3 V(0 1 2) M(0) COL(4278190335 4294967295 2155905152)\n"
              "\t\t3 V(0 2 1) M(0)\n"
              "\t\t3 V(1 2 0) COL(4278190335 0 0)\n"
              "\t}\n}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const mqo::Object& o = r.doc.objects[0];
  // One face with COL is enough to set this for the whole object, which is why faces without COL
  // still need a colour per corner.
  EXPECT_TRUE(o.hasVertexColors);
  // 0xFF0000FF: red 255, alpha 255, times the diffuse (0.5, 0.25, 0.5, 0.5).
  const Color4& c0 = o.faces[0].corners[0].color;
  EXPECT_EQ(c0.r, 0.5f);
  EXPECT_EQ(c0.g, 0.0f);
  EXPECT_EQ(c0.a, 0.5f);
  // 0x80808080
  EXPECT_EQ(o.faces[0].corners[2].color.g, 128.0f / 255.0f * 0.25f);
  // With M but no COL: the diffuse.
  EXPECT_EQ(o.faces[1].corners[1].color.g, 0.25f);
  // No M: the colour as written.
  EXPECT_EQ(o.faces[2].corners[0].color.r, 1.0f);
  // A written 0 is a real colour, black and fully transparent, and is not replaced by a default.
  EXPECT_EQ(o.faces[2].corners[1].color.a, 0.0f);
}

TEST(MqoReader, MirrorSharesVerticesOnThePlane) {
  auto r = readText(mqoFile(std::string(kOneMaterial) +
                            "Object \"o\" {\n\tdepth 0\n\tmirror 1\n\tmirror_axis 1\n"
                            "\tvertex 3 {\n\t\t0 0 0\n\t\t2 0 0\n\t\t0 1 0\n\t}\n"
                            "\tface 1 {\n\t\t3 V(0 1 2) UV(0 0 1 0 0 1)\n\t}\n}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const mqo::Object& o = r.doc.objects[0];
  // Every vertex gets a copy, even those on the plane whose copies no face uses. The copy of
  // vertex i is therefore simply i + 3.
  ASSERT_EQ(o.positions.size(), 6u);
  ASSERT_EQ(o.faces.size(), 2u);
  // The copy of vertex 1, at index 1 + 3, with x turned from 2 to -2.
  EXPECT_EQ(o.positions[4].x, -2.0f);
  // A, B, C becomes A', C', B': x = 0 corners stay shared, x = 2 uses its copy.
  const mqo::Face& copy = o.faces[1];
  // Mirroring turns a face inside out, so the corner order is reversed to keep its front side
  // outward. The triangle keeps its first corner and swaps the other two: 0, 2, 1 + 3 = 4.
  EXPECT_EQ(copy.corners[0].vertex, 0u);
  EXPECT_EQ(copy.corners[1].vertex, 2u);
  EXPECT_EQ(copy.corners[2].vertex, 4u);
  EXPECT_EQ(copy.corners[2].uv[0], 1.0f);  // B's attributes travel with it
}

TEST(MqoReader, MirrorQuadReversedAndOtherAxes) {
  // No coordinate is 0, so no vertex lies on a mirror plane and each one needs its copy. The text
  // also closes the object that the caller opens.
  const std::string quad =
      "\tvertex 4 {\n\t\t1 1 1\n\t\t2 1 1\n\t\t2 2 1\n\t\t1 2 1\n\t}\n\tface 1 {\n\t\t4 V(0 1 2 "
      "3)\n\t}\n}\n";
  auto r =
      readText(mqoFile(std::string(kOneMaterial) +                                          //
                       "Object \"z\" {\n\tdepth 0\n\tmirror 1\n\tmirror_axis 4\n" + quad +  //
                       "Object \"joined\" {\n\tdepth 0\n\tmirror 2\n\tmirror_axis 1\n" + quad +
                       "Object \"planes\" {\n\tdepth 0\n\tmirror 1\n\tmirror_axis 3\n" + quad));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  const mqo::Object& z = r.doc.objects[0];
  ASSERT_EQ(z.positions.size(), 8u);
  EXPECT_EQ(z.positions[4].z, 1.0f);  // -1 after the z conversion, mirrored to 1
  const mqo::Face& copy = z.faces[1];
  // A quad is reversed from end to end: it begins with the copy of its last corner, 3 + 4 = 7, and
  // ends with that of its first, 0 + 4 = 4.
  EXPECT_EQ(copy.corners[0].vertex, 7u);
  EXPECT_EQ(copy.corners[3].vertex, 4u);
  EXPECT_EQ(r.doc.objects[1].positions.size(), 4u);  // joined mirror is not honoured
  EXPECT_EQ(r.doc.objects[2].positions.size(), 4u);  // combined planes are not honoured
}

// An object of `quads` quads over four vertices (`vertices` declared), with
// the given head keys.
std::string bigObject(const std::string& name, const std::string& keys, std::size_t quads,
                      std::size_t vertices = 4) {
  // The faces use only vertices 0 to 3, so the face and vertex counts can be varied independently,
  // as long as at least four vertices are declared.
  std::string text = "Object \"" + name + "\" {\n\tdepth 0\n" + keys + "\tvertex " +
                     std::to_string(vertices) + " {\n";
  for (std::size_t i = 0; i < vertices; ++i)
    text += i % 4 == 0 ? "1 1 1\n" : i % 4 == 1 ? "2 1 1\n" : i % 4 == 2 ? "2 2 1\n" : "1 2 1\n";
  text += "\t}\n\tface " + std::to_string(quads) + " {\n";
  for (std::size_t i = 0; i < quads; ++i) text += "4 V(0 1 2 3)\n";
  return text + "\t}\n}\n";
}

// What one model may hold is capped as soon as its text declares more:
// 250,000 triangles and 250,000 vertex positions, all objects together,
// counted after quads are split and mirroring, 65,536 objects and 4,096
// materials. A small archive entry could otherwise expand into gigabytes of
// model, and a folder of models at the cap must still start in seconds.
TEST(MqoReader, ModelsAboveTheSizeCapAreRefused) {
  // The counts and message texts below are written out as numbers, so a changed cap should stop
  // the build here and not fail in the table.
  static_assert(mqo::kMaxModelTriangles == 250'000 && mqo::kMaxModelVertices == 250'000);
  static_assert(mqo::kMaxModelObjects == 65'536 && mqo::kMaxModelMaterials == 4'096);
  const std::string mirrored = "\tmirror 1\n\tmirror_axis 1\n";
  std::string objects;
  // The <= makes one object more than allowed. They are empty, so no other cap can be the one that
  // is hit.
  for (std::size_t i = 0; i <= mqo::kMaxModelObjects; ++i) objects += "Object \"o\" {\n}\n";
  // Refused at its face count: the object below it never closes, so a
  // reader that counted the mirrored copies only at the end would report
  // the missing "}" instead.
  std::string unclosed = bigObject("m", mirrored, 125'001);
  // Cuts the object's closing "}" and its newline. The 125,001 declared faces, doubled by the
  // mirror, make 250,002 triangles even at one per face, so the count alone decides.
  unclosed.resize(unclosed.size() - 2);
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
    const char* mention;
  };
  // A quad is two triangles and a mirror doubles them: 125,000 * 2 and 62,500 * 2 * 2 are both
  // exactly 250,000, while 62,501 mirrored quads give 250,004. In the declared case 249,998
  // triangles exist and three more faces make at least 250,001. Mirrored vertices double too:
  // 125,001 become 250,002.
  const std::vector<Case> cases = {
      {"exactly the cap", bigObject("o", "", 125'000), true, ""},
      {"the cap, mirrored", bigObject("o", mirrored, 62'500), true, ""},
      {"over the cap once mirrored", bigObject("o", mirrored, 62'501), false, "250000 triangles"},
      {"over the cap in a second object", bigObject("a", "", 125'000) + bigObject("b", "", 1),
       false, "250000 triangles"},
      {"too many faces declared", bigObject("a", "", 124'999) + bigObject("b", "", 3), false,
       "250000 triangles"},
      {"too many faces declared once mirrored", unclosed, false, "250000 triangles"},
      {"too many vertices", bigObject("v", "", 1, 250'001), false, "250000 vertices"},
      {"too many vertices once mirrored", bigObject("v", mirrored, 1, 125'001), false,
       "250000 vertices"},
      {"too many objects", objects, false, "65536 objects"},
  };
  for (const Case& c : cases) {
    auto r = readText(mqoFile(std::string(kOneMaterial) + c.body));
    if (c.accepted) {
      EXPECT_EQ(r.result, mqo::ReadResult::Accepted) << c.name << ": " << r.log;
      EXPECT_TRUE(r.log.empty()) << c.name << ": " << r.log;
    } else {
      EXPECT_EQ(r.result, mqo::ReadResult::Failed) << c.name;
      EXPECT_NE(r.log.find(c.mention), std::string::npos) << c.name << ": " << r.log;
      EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 1) << c.name << ": " << r.log;
    }
  }
  // Materials are counted before any is read.
  auto r = readText(mqoFile("Material 4097 {\n" + std::string(3 * 4097, ' ') + "}\n"));
  // The spaces make the text long enough for the count, because a count beyond the data gets
  // another message, as the 999999 case further down shows.
  EXPECT_EQ(r.result, mqo::ReadResult::Failed);
  EXPECT_NE(r.log.find("4096 materials"), std::string::npos) << r.log;
}

TEST(MqoReader, ShiftJisLeadByteKeepsQuoteInsideName) {
  // 0x83 0x22 is one character: the quote after the lead byte is no end.
  auto r = readText(mqoFile(std::string(kOneMaterial) + "Object \"\x83\"x\" {\n\tdepth 0\n}\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  ASSERT_EQ(r.doc.objects.size(), 1u);
  // The name is kept as the raw Shift-JIS bytes of the file; it is not converted to UTF-8 here.
  EXPECT_EQ(r.doc.objects[0].name, "\x83\"x");
  EXPECT_FALSE(r.doc.objects[0].hasMesh);
}

// Skipping has to count nested braces: stopping at the first "}" inside Scene or vertexattr would
// leave the rest to be read as chunks or keys. vertexattr also begins like vertex, so a key must
// match as a whole word.
TEST(MqoReader, OtherChunksAndKeysAreSkipped) {
  auto r = readText(mqoFile(
      "Scene {\n\tpos 0 0 1500\n\tambient 0.250 0.250 0.250\n\tdirlights 1 {\n\t\tlight "
      "{\n\t\t\tdir 0 1 0\n\t\t}\n\t}\n}\n"
      "BackImage {\n}\n" +
      std::string(kOneMaterial) +
      "Object \"o\" {\n\tdepth 0\n\tfolding 0\n\tshading 1\n\tcolor 0.898 0.498 "
      "0.698\n\tcolor_type 0\n"
      "\tvertexattr {\n\t\tuid {\n\t\t\t1\n\t\t}\n\t}\n"
      "\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n"
      "Object \"p\" {\n\tdepth 0\n}\nEof\n"));
  ASSERT_EQ(r.result, mqo::ReadResult::Accepted) << r.log;
  // "p" follows the object with the skipped keys, so finding it shows that the skipping ended at
  // the right brace.
  ASSERT_EQ(r.doc.objects.size(), 2u);
  EXPECT_TRUE(r.doc.objects[0].hasMesh);
}

struct Malformed {
  const char* what;
  std::string body;
  std::string log;
};

// The face count is always 1, whatever the text in faces holds, so a second face there stands
// where "}" is expected. The caller keeps vertexCount in step with vertices. The name "obj"
// appears in the expected messages.
std::string okObject(const std::string& faces, const std::string& vertices = "0 0 0 1 0 0 0 1 0",
                     int vertexCount = 3) {
  return "Object \"obj\" {\n\tdepth 0\n\tvertex " + std::to_string(vertexCount) + " {\n\t\t" +
         vertices + "\n\t}\n\tface 1 {\n\t\t" + faces + "\n\t}\n}\n";
}

TEST(MqoReader, MalformedFilesFailWithTheirText) {
  const std::string p = "MQO Load Error : ";
  const std::string m = kOneMaterial;
  // Materials and corners are numbered from 0 in the messages: the second material is No.1, and "0
  // x 2" fails at corner 1. With three vertices and one material, vertex 3 and M(1) are the first
  // indices out of range. Counts such as 2000000000 also exceed the size caps but report the
  // shortage of data, so that check comes first.
  const Malformed cases[] = {
      {"no Material chunk", "Object \"o\" {\n\tdepth 0\n}\nEof\n", p + "予期せぬ EOF です\n"},
      {"negative count", "Material -1 {\n}\n", p + "マテリアルの数( -1 )が不正です\n"},
      {"count beyond the data", "Material 999999 {\n}\n",
       p + "マテリアルの数( 999999 )が不正です\n"},
      {"no { after count", "Material 1\n\t\"m\" col(1 1 1 1)\n}\n",
       p + "Material 数の後に { がありません\n"},
      {"no }", "Material 1 {\n\t\"m\" col(1 1 1 1)\n\t\"n\" col(1 1 1 1)\n}\n",
       p + "Material チャンクの終端に } がありません\n"},
      {"name", "Material 1 {\n\tm col(1 1 1 1)\n}\n",
       p + "No.0 の Material 名の取得に失敗しました\n"},
      {"col without (", "Material 1 {\n\t\"m\" col 1 1 1 1)\n}\n",
       p + "No.0 の Material の col の後に ( がありませんでした\n"},
      {"dif without )", "Material 2 {\n\t\"m\" dif(1)\n\t\"n\" dif(0.5 amb(1)\n}\n",
       p + "No.1 の Material の dif の数値の後に ) がありませんでした\n"},
      {"tex not a string", "Material 1 {\n\t\"m\" tex(wood.png)\n}\n",
       p + "No.0 の tex の文字列読み込みに失敗しました\n"},
      {"aplane not a string", "Material 1 {\n\t\"m\" aplane()\n}\n",
       p + "No.0 の aplane の文字列読み込みに失敗しました\n"},
      {"token error in a line", "Material 1 {\n\t\"m\" col(1 1 1 1) @\n}\n",
       p + "No.0 の Material の読み込み中にエラーが発生しました\n"},
      {"token error between chunks", m + "Object \"o\" {\n}\n%\n",
       p + "チャンク解析中に文字列解析エラーが発生しました\n"},
      {"object name", m + "Object o {\n}\n", p + "Object チャンクの名前の取得に失敗しました\n"},
      {"no { after name", m + "Object \"o\"\n\tdepth 0\n}\n",
       p + "Object チャンク名の後に { がありません\n"},
      {"unterminated object", m + "Object \"o\" {\n\tdepth 0\n\tvisible 15\n",
       p + "Object o チャンクの解析中にエラーが発生しました\n"},
      {"vertex without {", m + "Object \"o\" {\n\tdepth 0\n\tvertex 1\n\t\t0 0 0\n\t}\n}\n",
       p + "Object o チャンクの vertex 後に { がありません\n"},
      {"vertex without }", m + "Object \"o\" {\n\tdepth 0\n\tvertex 1 {\n\t\t0 0 0 0\n\t}\n}\n",
       p + "Object o チャンクの vertex の終端に } がありません\n"},
      {"vertex count beyond the data",
       m + "Object \"o\" {\n\tdepth 0\n\tvertex 2000000000 {\n\t\t0 0 0\n\t}\n}\n",
       p + "Object o チャンクの頂点座標を保存するメモリ領域の確保に失敗しました\n"},
      {"face count beyond the data",
       m + "Object \"o\" {\n\tdepth 0\n\tface 2000000000 {\n\t\t3 V(0 1 2)\n\t}\n}\n",
       p + "Object o チャンクの面情報を保存するメモリ領域の確保に失敗しました\n"},
      {"face without {", m + "Object \"o\" {\n\tdepth 0\n\tface 1\n\t\t3 V(0 1 2)\n}\n",
       p + "Object o チャンクの face 後に { がありません\n"},
      {"face without }", m + okObject("3 V(0 1 2)\n\t\t3 V(0 1 2)"),
       p + "Object obj チャンクの face の終端に } がありません\n"},
      {"no V", m + okObject("3 (0 1 2)"),
       p + "Object obj チャンクの face の頂点数の数の後に V がありません\n"},
      {"no V (", m + okObject("3 V 0 1 2)"),
       p + "Object obj チャンクの face の V の ( がありません\n"},
      {"no V )", m + okObject("3 V(0 1 2 M(0)"),
       p + "Object obj チャンクの face の V の ) がありません\n"},
      {"bad vertex index", m + okObject("3 V(0 x 2)"),
       p + "Object obj チャンクの face の 1番目の V の頂点インデックスが不正です\n"},
      {"vertex index out of range", m + okObject("3 V(0 1 3)"),
       p + "Object obj チャンクの face の 2番目の V の頂点インデックスが頂点の範囲外です\n"},
      {"negative vertex index", m + okObject("3 V(-1 1 2)"),
       p + "Object obj チャンクの face の 0番目の V の頂点インデックスが頂点の範囲外です\n"},
      {"no M (", m + okObject("3 V(0 1 2) M 0)"),
       p + "Object obj チャンクの face の M の ( がありません\n"},
      {"no M )", m + okObject("3 V(0 1 2) M(0 UV(0 0 0 0 0 0)"),
       p + "Object obj チャンクの face の M の ) がありません\n"},
      {"material out of range", m + okObject("3 V(0 1 2) M(1)"),
       p + "Object obj チャンクの face の M のマテリアル番号( 1 )が範囲外です\n"},
      {"no UV (", m + okObject("3 V(0 1 2) UV 0 0 0 0 0 0)"),
       p + "Object obj チャンクの face の UV の ( がありません\n"},
      {"no UV )", m + okObject("3 V(0 1 2) UV(0 0 0 0 0 0 COL(1 1 1)"),
       p + "Object obj チャンクの face の UV の ) がありません\n"},
      {"no COL (", m + okObject("3 V(0 1 2) COL 1 1 1)"),
       p + "Object obj チャンクの face の COL の ( がありません\n"},
      {"no COL )", m + okObject("3 V(0 1 2) COL(1 1 1"),
       p + "Object obj チャンクの face の COL の ) がありません\n"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = readText(mqoFile(c.body));
    EXPECT_EQ(r.result, mqo::ReadResult::Failed);
    // The whole log is compared, so reading must stop at the first error and add no second line.
    EXPECT_EQ(r.log, c.log);
  }
}

TEST(MqoReader, ObjectNameInErrorsIsUtf8) {
  // "箱" in Shift-JIS is 0x94 0xA0.
  auto r = readText(
      mqoFile(std::string(kOneMaterial) + "Object \"\x94\xA0\" {\n\tdepth 0\n\tvertex 1\n}\n"));
  EXPECT_EQ(r.result, mqo::ReadResult::Failed);
  // The message text is UTF-8, so the name has to be converted before it is put in; raw Shift-JIS
  // bytes would make the line invalid.
  EXPECT_EQ(r.log, "MQO Load Error : Object 箱 チャンクの vertex 後に { がありません\n");
}

TEST(MqoReader, EveryPrefixReadsOrFailsWithOneLine) {
  // Every prefix of a good file either reads or fails with one line of text.
  const std::string file = mqoFile(
      std::string(kOneMaterial) +
      okObject("4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)", "0 0 0 1 0 0 1 1 0 0 1 0", 4) + "Eof\n");
  // Includes the empty text and the whole file. Each round reads the text from the start, so the
  // cost grows with the square of its length and the file is kept small.
  for (std::size_t n = 0; n <= file.size(); ++n) {
    auto r = readText(file.substr(0, n));
    if (r.result == mqo::ReadResult::Failed) {
      // Needed beside the next check: for an empty log, find gives npos and size() - 1 wraps to
      // the same value, so that comparison alone would pass.
      EXPECT_FALSE(r.log.empty()) << n;
      EXPECT_EQ(r.log.find('\n'), r.log.size() - 1) << n;
    }
  }
  // Without this the loop would also pass for a reader that failed on everything.
  EXPECT_EQ(readText(file).result, mqo::ReadResult::Accepted);
}

}  // namespace
}  // namespace kovalmi::assets
