// The asset file layer on a real folder tree: which archive or loose file a
// name reaches, letter case on disk, handles and their limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "assets/archive_reader.h"
#include "assets/asset_file.h"
#include "support/archive_test_util.h"

namespace kovalmi::assets {
namespace {

using namespace archive::testing;
using archive::WriteEntry;
using archive::WriteOptions;

class RecordingLog final : public LogSink {
 public:
  void write(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class AssetLayerTest : public ::testing::Test {
 protected:
  AssetLayerTest() : cwd_(dir_.path()) { layer_.setArchiveExtension("pack"); }

  void pack(const std::string& archive, const std::vector<WriteEntry>& entries,
            WriteOptions o = {}) {
    writeFile(dir_ / archive, makeArchive(entries, o));
  }
  std::string read(const std::string& name) {
    std::vector<uint8_t> out;
    if (!readWholeAssetFile(layer_, name, out)) return "<fail>";
    return textOf(out);
  }

  TempDir dir_;
  CurrentDir cwd_;
  RecordingLog log_;
  AssetFileLayer layer_{&log_};
};

TEST_F(AssetLayerTest, ArchiveCoversItsWholeFolder) {
  writeFile(dir_ / "data/push1/dai.mqo", "loose dai");
  writeFile(dir_ / "data/push1/only_loose.mqo", "loose only");
  writeFile(dir_ / "data/push1/push.mqo", "loose push");
  writeFile(dir_ / "image/loo01.png", "loose image");
  pack("data.pack",
       {fileEntry("PUSH1/DAI.MQO", "packed dai"), fileEntry("PUSH1/Push.mqo", "packed push")});
  pack("data/push1.pack", {fileEntry("dai.mqo", "deeper dai")});

  EXPECT_EQ(read("data\\push1\\dai.mqo"), "packed dai");
  EXPECT_EQ(read("data/push1/push.mqo"), "packed push");
  EXPECT_EQ(read("data\\push1\\only_loose.mqo"), "<fail>");  // the loose file is not consulted
  EXPECT_EQ(read("image\\loo01.png"), "loose image");        // no archive covers image
  EXPECT_EQ(read("data\\push1\\dai.mqo"), "packed dai");
  EXPECT_EQ(log_.lines.size(), 0u);
}

TEST_F(AssetLayerTest, InvalidArchivesAreSkippedAtTheirLevel) {
  writeFile(dir_ / "data/push1/dai.mqo", "loose dai");
  writeFile(dir_ / "data/push1/other.mqo", "loose other");
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool deeperArchive;
    const char* expected;
  };
  auto v4 = makeArchive({fileEntry("push1/dai.mqo", "v4")});
  editPlain(v4, archive::defaultKey(), [](auto& p) { archive::storeU16(p.data() + 2, 4); });
  auto damaged = makeArchive({fileEntry("push1/dai.mqo", "damaged")});
  editPlain(damaged, archive::defaultKey(),
            [](auto& p) { archive::storeU32(p.data() + 4, 0x7FFFFFFF); });
  const std::vector<Case> cases = {
      {"garbage", bytesOf("this is no archive at all, just text"), false, "loose dai"},
      {"version 4", v4, false, "loose dai"},
      {"damaged table", damaged, false, "loose dai"},
      {"empty file", {}, false, "loose dai"},
      {"version 4, deeper archive", v4, true, "deeper"},
  };
  for (const Case& c : cases) {
    AssetFileLayer layer;
    layer.setArchiveExtension("pack");
    writeFile(dir_ / "data.pack", c.image);
    std::filesystem::remove(dir_ / "data/push1.pack");
    if (c.deeperArchive) pack("data/push1.pack", {fileEntry("dai.mqo", "deeper")});
    std::vector<uint8_t> out;
    EXPECT_TRUE(readWholeAssetFile(layer, "data/push1/dai.mqo", out)) << c.name;
    EXPECT_EQ(textOf(out), c.expected) << c.name;
    EXPECT_EQ(readWholeAssetFile(layer, "data/push1/other.mqo", out), !c.deeperArchive) << c.name;
  }
}

TEST_F(AssetLayerTest, LetterCaseOnDisk) {
  writeFile(dir_ / "IMAGE/sound/KOUKA1.wav", "mixed case");
  writeFile(dir_ / "Image2/x.txt", "lower x");
  writeFile(dir_ / "Image2/X.TXT", "upper X");
  writeFile(dir_ / "Image2/x.TXT", "mixed x");
  pack("Data.PACK", {fileEntry("push1/DAI.MQO", "case-folded archive name")});
  // "Thing" is a file; the folder of the same name differs only in case.
  writeFile(dir_ / "Thing", "a file");
  writeFile(dir_ / "THING/inside.txt", "inside the folder");
  writeFile(dir_ / "Image2/\x83\x5C.txt", "so");  // a Shift-JIS name with the byte of "\\"

  EXPECT_EQ(read("image\\Sound\\kouka1.wav"), "mixed case");
  EXPECT_EQ(read("Image2/X.TXT"), "upper X");  // an exact match wins
  EXPECT_EQ(read("Image2/x.txt"), "lower x");
  EXPECT_EQ(read("image2/X.txt"), "upper X");  // none exact: the smallest name by bytes
  EXPECT_EQ(read("data\\push1\\dai.mqo"), "case-folded archive name");
  EXPECT_EQ(read("thing/inside.txt"), "inside the folder");  // a folder component takes the folder
  EXPECT_EQ(read("thing"), "a file");
  EXPECT_EQ(read("IMAGE2\\\x83\x5C.TXT"), "so");
  EXPECT_EQ(read("image\\sound"), "<fail>");  // a folder is no file
}

TEST_F(AssetLayerTest, EntriesMatchWithoutAsciiCaseInsideArchives) {
  pack("image.pack",
       {fileEntry("SOUND/Kouka1.WAV", "kouka"), fileEntry("Sound2/\x83\x61.wav", "sjis"),
        fileEntry("Sound2/\x83\x5C.wav", "so"), fileEntry("B", "file B")});
  EXPECT_EQ(read("image\\Sound\\kouka1.wav"), "kouka");
  EXPECT_EQ(read("image/sound2/\x83\x61.WAV"), "sjis");
  EXPECT_EQ(read("image/sound2/\x83\x41.wav"), "<fail>");  // the second byte is not upper-cased
  EXPECT_EQ(read("image\\sound2\\\x83\x5C.wav"), "so");    // nor a separator
  EXPECT_EQ(read("image\\B\\C.WAV"), "<fail>");            // B is a file, not a folder
  EXPECT_EQ(read("image\\b"), "file B");
}

TEST_F(AssetLayerTest, ExtensionSetting) {
  writeFile(dir_ / "data/a.txt", "loose");
  pack("data.pack", {fileEntry("a.txt", "pack")});
  pack("data.ARC", {fileEntry("a.txt", "default")});
  pack("data.x" + std::string(62, 'y'), {fileEntry("a.txt", "63 characters")});
  struct Case {
    std::string extension;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"pack", "pack"},
      {"", "default"},
      {"x" + std::string(62, 'y'), "63 characters"},
      {"x" + std::string(63, 'y'), "default"},  // 64 characters: the default
  };
  for (const Case& c : cases) {
    AssetFileLayer layer;
    EXPECT_EQ(layer.setArchiveExtension(c.extension.c_str()), 0);
    std::vector<uint8_t> out;
    EXPECT_TRUE(readWholeAssetFile(layer, "data/a.txt", out)) << c.extension.size();
    EXPECT_EQ(textOf(out), c.expected) << c.extension.size();
  }
}

TEST_F(AssetLayerTest, KeyStringAndSecondKey) {
  WriteOptions custom;
  custom.key = archive::buildKey("secret");
  pack("custom.pack", {fileEntry("a.txt", "custom")}, custom);
  WriteOptions second;
  second.key = archive::kSecondKey;
  pack("second.pack", {fileEntry("a.txt", "second")}, second);
  writeFile(dir_ / "custom/a.txt", "loose custom");

  EXPECT_EQ(read("custom/a.txt"), "loose custom");  // not an archive under the default key
  EXPECT_EQ(read("second/a.txt"), "second");
  AssetFileLayer layer;
  layer.setArchiveExtension("pack");
  layer.setArchiveKeyString("secret");
  std::vector<uint8_t> out;
  ASSERT_TRUE(readWholeAssetFile(layer, "custom/a.txt", out));
  EXPECT_EQ(textOf(out), "custom");
  ASSERT_TRUE(readWholeAssetFile(layer, "second/a.txt", out));
  EXPECT_EQ(textOf(out), "second");
}

TEST_F(AssetLayerTest, AbsoluteNamesAndDotComponents) {
  writeFile(dir_ / "data/a.txt", "loose a");
  pack("data.pack", {fileEntry("push1/b.txt", "packed b")});
  const std::string base = dir_.path().string();
  EXPECT_EQ(read(base + "/data/push1/b.txt"), "packed b");
  EXPECT_EQ(read("data/./push1/../push1/b.txt"), "packed b");
  EXPECT_EQ(read("other/../data/push1/b.txt"), "packed b");
  EXPECT_EQ(read("data/a.txt"), "<fail>");  // covered by data.pack
  EXPECT_EQ(read("C:\\data\\push1\\b.txt"), "<fail>");
  EXPECT_EQ(read(""), "<fail>");
}

TEST_F(AssetLayerTest, HandlesReadSeekAndTell) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
  writeFile(dir_ / "loose/t.txt", text);
  WriteEntry plain = fileEntry("t.txt", text);
  plain.storePlain = true;
  pack("packed.pack", {fileEntry("t.txt", text)});
  pack("stored.pack", {plain});
  for (const char* name : {"loose/t.txt", "packed/t.txt", "stored/t.txt"}) {
    int h = layer_.openAssetFile(name);
    ASSERT_NE(h, 0) << name;
    const auto size = static_cast<int64_t>(text.size());
    EXPECT_EQ(layer_.seekAssetFile(h, 0, 2), 0);
    EXPECT_EQ(layer_.tellAssetFile(h), size) << name;
    layer_.seekAssetFile(h, -10, 1);
    char buf[32] = {};
    EXPECT_EQ(layer_.readAssetFile(h, buf, sizeof buf), 10u) << name;  // fewer at the end
    EXPECT_EQ(std::string(buf, 10), text.substr(text.size() - 10)) << name;
    layer_.seekAssetFile(h, 100, 1);
    EXPECT_EQ(layer_.tellAssetFile(h), size) << name;  // clamped to the size
    layer_.seekAssetFile(h, -5, 0);
    EXPECT_EQ(layer_.tellAssetFile(h), 0) << name;  // clamped to 0
    layer_.seekAssetFile(h, 5, 0);
    EXPECT_EQ(layer_.readAssetFile(h, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0\nli") << name;
    EXPECT_EQ(layer_.tellAssetFile(h), 9) << name;
    EXPECT_EQ(layer_.closeAssetFile(h), 0);
    EXPECT_EQ(layer_.tellAssetFile(h), -1);  // a closed handle
    EXPECT_EQ(layer_.readAssetFile(h, buf, 4), 0u);
    EXPECT_EQ(layer_.closeAssetFile(h), -1);
  }
}

TEST_F(AssetLayerTest, AtMost512FilesOpen) {
  pack("data.pack", {fileEntry("a.txt", "a")});
  std::vector<int> handles;
  for (int i = 0; i < 512; ++i) {
    handles.push_back(layer_.openAssetFile("data/a.txt"));
    ASSERT_NE(handles.back(), 0) << i;
  }
  EXPECT_EQ(layer_.openAssetFile("data/a.txt"), 0);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "同時に開けるファイルの数が限界を超えました\n");
  layer_.closeAssetFile(handles[100]);
  EXPECT_NE(layer_.openAssetFile("data/a.txt"), 0);
}

TEST_F(AssetLayerTest, HeldArchivesAreReusedAndEvictedWhenUnused) {
  // 513 archives, each read once: the 513th needs a slot and the unused ones
  // are closed to make room.
  for (int i = 0; i < 513; ++i)
    pack("d" + std::to_string(i) + ".pack", {fileEntry("f", std::to_string(i))});
  for (int i = 0; i < 513; ++i)
    ASSERT_EQ(read("d" + std::to_string(i) + "/f"), std::to_string(i)) << i;
  // An archive with an open file is never closed to make room.
  layer_.closeAll();
  int h = layer_.openAssetFile("d0/f");
  ASSERT_NE(h, 0);
  for (int i = 1; i < 513; ++i)
    ASSERT_EQ(read("d" + std::to_string(i) + "/f"), std::to_string(i)) << i;
  std::filesystem::remove(dir_ / "d0.pack");
  char buf[4] = {};
  EXPECT_EQ(layer_.readAssetFile(h, buf, sizeof buf), 1u);
  EXPECT_EQ(buf[0], '0');
  EXPECT_EQ(read("d0/f"), "0");  // still held: found by its name
}

TEST_F(AssetLayerTest, RememberedArchiveServesItsFolder) {
  pack("data.pack", {fileEntry("push1/a.txt", "a"), fileEntry("push1/b.txt", "b")});
  EXPECT_EQ(read("data/push1/a.txt"), "a");
  // The held archive answers even after the file on disk is gone.
  std::filesystem::remove(dir_ / "data.pack");
  EXPECT_EQ(read("DATA\\PUSH1\\B.TXT"), "b");
  EXPECT_EQ(read("data/push1/missing.txt"), "<fail>");
}

// Folder listings are reused only while the folder is unchanged: files and
// archives that appear later are still found.
TEST_F(AssetLayerTest, ListingsFollowChangesOnDisk) {
  writeFile(dir_ / "data/push1/a.txt", "a");
  writeFile(dir_ / "image/x.txt", "x");
  // Listings read now are cached: the folders are older than the
  // file-system time-stamp granularity allows for.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(read("DATA/PUSH1/A.TXT"), "a");
  EXPECT_EQ(read("image/x.txt"), "x");
  writeFile(dir_ / "data/push1/B.txt", "b");
  EXPECT_EQ(read("data/push1/b.txt"), "b");
  pack("Image.pack", {fileEntry("x.txt", "packed x")});
  EXPECT_EQ(read("image/x.txt"), "packed x");
  std::filesystem::remove(dir_ / "data/push1/a.txt");
  EXPECT_EQ(read("data/push1/a.txt"), "<fail>");
}

// Archives stand in only for folders inside the game's folder (the current
// directory): an archive for the game folder itself, or for a folder above
// it, is never opened, however valid. Inside, everything is as before.
TEST_F(AssetLayerTest, OnlyArchivesInsideTheGameFolderAreConsulted) {
  writeFile(dir_ / "a/b/game/data/push1/dai.mqo", "loose dai");
  writeFile(dir_ / "a/b/game/image/loo01.png", "loose image");
  const std::vector<std::string> above = {"a.pack", "a/b.pack", "a/b/game.pack"};
  for (const std::string& name : above)
    pack(name, {fileEntry("b/game/data/push1/dai.mqo", "planted"),
                fileEntry("game/data/push1/dai.mqo", "planted"),
                fileEntry("data/push1/dai.mqo", "planted")});
  // The archive for the temporary folder itself, in the shared folder above.
  const std::filesystem::path shared = dir_.path().string() + ".pack";
  writeFile(shared, makeArchive({fileEntry("a/b/game/data/push1/dai.mqo", "planted")}));
  {
    CurrentDir game(dir_ / "a/b/game");
    AssetFileLayer layer;
    layer.setArchiveExtension("pack");
    std::vector<uint8_t> out;
    ASSERT_TRUE(readWholeAssetFile(layer, "data\\push1\\dai.mqo", out));
    EXPECT_EQ(textOf(out), "loose dai");
    ASSERT_TRUE(readWholeAssetFile(layer, "image/loo01.png", out));
    EXPECT_EQ(textOf(out), "loose image");
    // An absolute name inside the game folder reads the same.
    ASSERT_TRUE(readWholeAssetFile(layer, (dir_ / "a/b/game/data/push1/dai.mqo").string(), out));
    EXPECT_EQ(textOf(out), "loose dai");
    // Archives inside the game folder still stand in for their folders.
    pack("a/b/game/data.pack", {fileEntry("push1/dai.mqo", "packed dai")});
    ASSERT_TRUE(readWholeAssetFile(layer, "data/push1/dai.mqo", out));
    EXPECT_EQ(textOf(out), "packed dai");
    // A name outside the game folder reaches only plain files.
    writeFile(dir_ / "a/b/other/x.txt", "loose other");
    pack("a/b/other.pack", {fileEntry("x.txt", "packed other")});
    ASSERT_TRUE(readWholeAssetFile(layer, "../other/x.txt", out));
    EXPECT_EQ(textOf(out), "loose other");
  }
  std::filesystem::remove(shared);
}

// A FIFO in place of an archive or an asset is passed over, never waited on.
TEST_F(AssetLayerTest, FifosAreNeitherArchivesNorAssets) {
  ::alarm(20);  // a wait on a FIFO ends the test instead of hanging it
  writeFile(dir_ / "data/push1/dai.mqo", "loose dai");
  ASSERT_EQ(::mkfifo((dir_ / "data.pack").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir_ / "data/push1/push.mqo").c_str(), 0666), 0);
  EXPECT_EQ(read("data/push1/dai.mqo"), "loose dai");
  EXPECT_EQ(read("data/push1/push.mqo"), "<fail>");
  std::string fault;
  EXPECT_EQ(archive::openFileSource((dir_ / "data.pack").string(), &fault), nullptr);
  EXPECT_EQ(fault, "not a regular file");
  ::alarm(0);
}

}  // namespace
}  // namespace kovalmi::assets
