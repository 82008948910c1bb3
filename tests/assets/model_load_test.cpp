// loadModelFile through the asset file layer, with files on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "assets/asset_file.h"
#include "assets/model_data.h"
#include "assets/mqo.h"
#include "image_fixtures.h"
#include "support/mqo_text.h"
#include "support/temp_dir.h"

namespace kovalmi::assets {
namespace {

using kovalmi::testing::ScratchDir;
using testing::kOneMaterial;
using testing::mqoFile;
using testing::StringLog;

// The iterator pair keeps zero bytes, so binary image data survives the trip through a string,
// where a C-string constructor would stop at the first zero.
std::string asText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The material names its texture by an absolute Windows path, so a test that puts wood.bmp beside
// the model shows that the file name alone is looked up there.
const std::string kTexturedTriangle =
    "Material 1 {\n\t\"wood\" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5) "
    "tex(\"C:\\art\\wood.bmp\")\n}\n"
    "Object \"tri\" {\n\tdepth 0\n\tvisible 15\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 "
    "0\n\t}\n"
    "\tface 1 {\n\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\n\t}\n}\nEof\n";

TEST(ModelLoad, TextureFoundInTheModelsFolder) {
  ScratchDir dir;
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  // 16 pixels of four bytes; the first channel of each becomes 99. With the width of 4, that tells
  // the real picture from the 8x8 white fallback checked in the next test.
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 99;
  dir.write("data/push1/wood.bmp", asText(testing::makeBmp(4, 4, 24, px)));
  dir.write("data/push1/tri.mqo", mqoFile(kTexturedTriangle));
  AssetFileLayer files;
  StringLog log;
  auto model = loadModelFile(files, "data\\push1\\tri.mqo", log);
  ASSERT_TRUE(model) << log.text_;
  EXPECT_TRUE(log.text_.empty()) << log.text_;
  ASSERT_EQ(model->textures.size(), 1u);
  EXPECT_EQ(model->textures[0].image.width, 4);
  EXPECT_EQ(model->textures[0].image.rgba[0], 99);
}

TEST(ModelLoad, MissingTextureLoadsWhite) {
  ScratchDir dir;
  dir.write("data/push1/tri.mqo", mqoFile(kTexturedTriangle));
  AssetFileLayer files;
  StringLog log;
  auto model = loadModelFile(files, "data/push1/tri.mqo", log);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->textures.at(0).image.rgba, whiteImage8x8().rgba);
  // The message quotes the path as the material wrote it, not the folder that was searched.
  EXPECT_EQ(log.text_,
            "Load Texture Error : カラーチャンネル画像ファイル C:\\art\\wood.bmp "
            "の読み込みに失敗しました\n");
}

TEST(ModelLoad, FailuresAreLoggedOnce) {
  ScratchDir dir;
  dir.write("data/push1/bad.mqo",
            mqoFile(std::string(kOneMaterial) + "Object \"o\" {\n\tdepth 0\n\tvertex 1\n}\n"));
  // Written without mqoFile and with bare LF line ends: refused as an unknown format, not as a
  // parse error.
  dir.write("data/push1/lf.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n\nEof\n");
  AssetFileLayer files;
  const std::pair<const char*, std::string> cases[] = {
      {"data/push1/none.mqo", "モデルファイル data/push1/none.mqo が読み込めませんでした\n"},
      {"data/push1/bad.mqo", "MQO Load Error : Object o チャンクの vertex 後に { がありません\n"},
      {"data/push1/lf.mqo",
       "モデルファイル data/push1/lf.mqo はモデルファイルとして読み込める形式ではありません\n"},
  };
  for (const auto& [name, text] : cases) {
    // A fresh log for each case, so comparing its whole text also catches a message logged twice.
    StringLog log;
    EXPECT_EQ(loadModelFile(files, name, log), nullptr) << name;
    EXPECT_EQ(log.text_, text);
  }
}

// A model file is refused by its size alone, before it is read, once it is
// larger than any model within the count caps needs; at the limit it loads.
// The files are sparse: a triangle, then zeros (a zero byte ends the text).
TEST(ModelLoad, FilesLargerThanAnyModelNeedsAreRefused) {
  ScratchDir dir;
  // The limit itself still loads. The last size, 2^34, is 0 in its low 32 bits, so a size cut to
  // 32 bits would wrongly pass.
  const struct {
    uint64_t size;
    bool loads;
  } cases[] = {{mqo::kMaxModelFileBytes - 1, true},
               {mqo::kMaxModelFileBytes, true},
               {mqo::kMaxModelFileBytes + 1, false},
               {uint64_t{1} << 34, false}};
  for (const auto& c : cases) {
    dir.write("data/push1/big.mqo", mqoFile(kTexturedTriangle));
    // The relative path resolves against the current directory, so this relies on ScratchDir
    // having made its folder current.
    std::filesystem::resize_file("data/push1/big.mqo", c.size);
    AssetFileLayer files;
    StringLog log;
    auto model = loadModelFile(files, "data/push1/big.mqo", log);
    EXPECT_EQ(model != nullptr, c.loads) << c.size << ": " << log.text_;
    // Loading cases skip the log check: no wood.bmp is written here, so their log holds the
    // missing-texture message.
    if (c.loads) continue;
    EXPECT_EQ(log.text_, "モデルファイル data/push1/big.mqo is larger than " +
                             std::to_string(mqo::kMaxModelFileBytes) +
                             " bytes, more than any model within the size caps needs; it is "
                             "not loaded\n");
  }
}

}  // namespace
}  // namespace kovalmi::assets
