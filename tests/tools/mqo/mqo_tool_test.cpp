// kovalmi-mqo, driven as a program: JSON on standard output, the reader's
// text on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/mqo_text.h"
#include "support/temp_dir.h"

namespace kovalmi::assets {
namespace {

using kovalmi::testing::ScratchDir;
using testing::mqoFile;

// Runs the kovalmi-mqo program through the shell and checks its exit code and both output streams.
// runTool redirects the streams to two files in the test's scratch folder and reads them back with
// slurp into a ToolRun. The tests then compare the text, mostly byte for byte, so spacing, number
// format and message wording are all part of what is held fixed. Exit code 0 stands for success, 1
// for a model that cannot be read and 2 for wrong usage.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The redirections are opened after the cd, so the scratch path must be absolute whenever cwd is
// not ".". Each call overwrites the same two files, which is why their contents are copied into
// the result before returning.
ToolRun runTool(const ScratchDir& dir, const std::string& args, const std::string& cwd = ".") {
  const auto out = dir.path() / "stdout.txt", err = dir.path() / "stderr.txt";
  const std::string command = "cd '" + cwd + "' && '" KOVALMI_MQO_PATH "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ToolRun r;
  // Anything but a normal exit becomes -1, a code no test expects, so it shows up as a failure.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Box has six four-cornered faces, giving 6 * 2 = 12 triangles, and three of them name no
// material. Lid has depth 1 and so becomes a child of box, without a mesh. Half is mirrored: 3
// vertices become 6 and its one triangle becomes 2, while the two-cornered face adds none.
const std::string kModel =
    "Scene {\n\tpos 0 0 1500\n}\n"
    "Material 2 {\n"
    "\t\"red\" shader(3) col(1.000 0.000 0.000 0.500) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
    "power(5.00) "
    "tex(\"wood.png\")\n"
    "\t\"\x90\xC2\" col(0.2 0.4 1 1) dif(1) amb(0.25) emi(0.5) spc(0.1) power(30) "
    "aplane(\"a\\b.png\")\n"
    "}\n"
    "Object \"box\" {\n\tdepth 0\n\tvisible 15\n\tfacet 30\n"
    "\tvertex 8 {\n\t\t-1 -1 -1\n\t\t1 -1 -1\n\t\t1 1 -1\n\t\t-1 1 -1\n\t\t-1 -1 1\n\t\t1 -1 "
    "1\n\t\t1 1 1\n\t\t-1 1 1\n\t}\n"
    "\tface 6 {\n\t\t4 V(0 1 2 3) M(0)\n\t\t4 V(5 4 7 6) M(0)\n\t\t4 V(4 0 3 7) M(1)\n\t\t4 V(1 5 "
    "6 2)\n"
    "\t\t4 V(3 2 6 7)\n\t\t4 V(4 5 1 0)\n\t}\n}\n"
    "Object \"lid\" {\n\tdepth 1\n\tvisible 0\n\tfacet 0\n}\n"
    "Object \"half\" {\n\tdepth 0\n\tvisible 1\n\tmirror 1\n\tmirror_axis 1\n"
    "\tvertex 3 {\n\t\t0 0 0\n\t\t2 0 0\n\t\t0 1 0\n\t}\n\tface 2 {\n\t\t3 V(0 1 2)\n\t\t2 V(0 "
    "1)\n\t}\n}\n"
    "Eof\n";

// The values are derived, not copied: facet 30 degrees becomes 0.5235988 radians, power 5 becomes
// 20 and 30 becomes 120. Diffuse and emissive are scaled by the colour, as in 0.4 * 0.5 = 0.2 for
// the second material's green, but ambient and specular are not. The Shift-JIS name bytes come out
// as UTF-8, and the backslash is escaped for JSON. NoMaterial follows the file's own two.
const std::string kExpected =
    "{\"frames\": [{\"index\": 0, \"name\": \"box\", \"parent\": -1, \"visible\": true, "
    "\"smoothingAngle\": 0.5235988, "
    "\"hasMesh\": true, \"vertices\": 8, \"triangles\": 12},\n"
    "            {\"index\": 1, \"name\": \"lid\", \"parent\": 0, \"visible\": false, "
    "\"smoothingAngle\": 0.0, "
    "\"hasMesh\": false, \"vertices\": 0, \"triangles\": 0},\n"
    "            {\"index\": 2, \"name\": \"half\", \"parent\": -1, \"visible\": false, "
    "\"smoothingAngle\": 1.5207964, "
    "\"hasMesh\": true, \"vertices\": 6, \"triangles\": 2}],\n"
    " \"materials\": [{\"name\": \"red\", \"diffuse\": [0.8, 0.0, 0.0, 0.5], \"ambient\": [0.6, "
    "0.6, 0.6, 0.0], "
    "\"specular\": [0.0, 0.0, 0.0, 0.0], \"emissive\": [0.0, 0.0, 0.0, 0.0], \"power\": 20.0, "
    "\"tex\": \"wood.png\", "
    "\"aplane\": null, \"bump\": null},\n"
    "               {\"name\": \"青\", \"diffuse\": [0.2, 0.4, 1.0, 1.0], \"ambient\": [0.25, "
    "0.25, 0.25, 0.0], "
    "\"specular\": [0.1, 0.1, 0.1, 0.0], \"emissive\": [0.1, 0.2, 0.5, 0.0], \"power\": 120.0, "
    "\"tex\": null, "
    "\"aplane\": \"a\\\\b.png\", \"bump\": null},\n"
    "               {\"name\": \"NoMaterial\", \"diffuse\": [1.0, 1.0, 1.0, 1.0], \"ambient\": "
    "[0.0, 0.0, 0.0, 0.0], "
    "\"specular\": [0.0, 0.0, 0.0, 0.0], \"emissive\": [0.0, 0.0, 0.0, 0.0], \"power\": 0.0, "
    "\"tex\": null, "
    "\"aplane\": null, \"bump\": null}]}\n";

TEST(MqoTool, InfoPrintsFramesAndMaterials) {
  ScratchDir dir;
  dir.write("models/box.mqo", mqoFile(kModel));
  ToolRun r = runTool(dir, "info models/box.mqo");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kExpected);
  EXPECT_EQ(r.err, "");

  // The same file named by an absolute path from elsewhere, and with "..".
  ToolRun absolute = runTool(dir, "info '" + (dir.path() / "models/box.mqo").string() + "'", "/");
  EXPECT_EQ(absolute.exitCode, 0) << absolute.err;
  EXPECT_EQ(absolute.out, kExpected);
  // The shell enters this folder before starting the tool, so it has to exist; the ".." then leads
  // back to models.
  std::filesystem::create_directories(dir.path() / "other");
  ToolRun up = runTool(dir, "info ../models/box.mqo", (dir.path() / "other").string());
  EXPECT_EQ(up.exitCode, 0) << up.err;
  EXPECT_EQ(up.out, kExpected);
}

TEST(MqoTool, ReaderErrorsGoToStandardError) {
  ScratchDir dir;
  // The opening parenthesis after col is left out. The message counts materials from 0, hence
  // No.0.
  dir.write("bad.mqo", mqoFile("Material 1 {\n\t\"m\" col 1 1 1 1)\n}\n"));
  // Written without mqoFile and with bare line feeds; the reader rejects it as a format, not for
  // its content.
  dir.write("lf.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n\nEof\n");
  // none.mqo is never written, which gives the case of a missing file.
  const std::pair<std::string, std::string> cases[] = {
      {"bad.mqo", "MQO Load Error : No.0 の Material の col の後に ( がありませんでした\n"},
      {"none.mqo", "モデルファイル none.mqo が読み込めませんでした\n"},
      {"lf.mqo", "モデルファイル lf.mqo はモデルファイルとして読み込める形式ではありません\n"},
  };
  for (const auto& [file, text] : cases) {
    ToolRun r = runTool(dir, "info " + file);
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_EQ(r.out, "") << file;
    // Compared whole, so the reader's text must arrive with no program name in front of it.
    EXPECT_EQ(r.err, text);
  }
}

// A FIFO, a device or a folder given as the model is refused at once, never
// waited on.
TEST(MqoTool, OnlyRegularFilesAreRead) {
  ScratchDir dir;
  // Asserted, because without the FIFO the first case would test a missing file. Opening it for
  // reading would block, as nothing ever writes to it, and runTool has no time limit.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.mqo").c_str(), 0600), 0);
  std::filesystem::create_directories(dir.path() / "folder.mqo");
  // /dev/zero never reaches an end, so a tool that tried to read it whole would not finish.
  const std::pair<std::string, std::string> cases[] = {
      {"fifo.mqo", "kovalmi-mqo: fifo.mqo: it is a FIFO, not a regular file\n"},
      {"folder.mqo", "kovalmi-mqo: folder.mqo: it is a folder, not a regular file\n"},
      {"/dev/zero", "kovalmi-mqo: /dev/zero: it is a character device, not a regular file\n"},
  };
  for (const auto& [file, text] : cases) {
    ToolRun r = runTool(dir, "info " + file);
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_EQ(r.err, text);
  }
}

TEST(MqoTool, UsageErrors) {
  ScratchDir dir;
  // No command, an unknown command, and a command without its file.
  for (const char* args : {"", "dump x.mqo", "info"}) {
    ToolRun r = runTool(dir, args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_NE(r.err.find("usage: kovalmi-mqo info FILE.mqo"), std::string::npos) << args;
  }
  EXPECT_EQ(runTool(dir, "--help").exitCode, 0);
}

}  // namespace
}  // namespace kovalmi::assets
