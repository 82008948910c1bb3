// loadModelFile: the model file read whole through the asset file layer (one
// larger than mqo::kMaxModelFileBytes is refused unread), offered to the model
// readers in turn, and built.
#include <new>
#include <string>

#include "assets/model_build.h"
#include "assets/model_data.h"
#include "assets/mqo.h"
#include "assets/sjis.h"

namespace kovalmi::assets {

namespace {

enum class Reader { Accepted, Declined, Failed };

// The readers in the order they are offered the data. Only the Metasequoia
// text reader is built; the kit's binary format, DirectX .x and PMD readers
// decline everything, as none of the game's files use them.
Reader readWith(int reader, std::string_view data, mqo::Document& doc, LogSink& log) {
  if (reader != 1) return Reader::Declined;
  switch (mqo::readMqo(data, doc, log)) {
    case mqo::ReadResult::Accepted:
      return Reader::Accepted;
    case mqo::ReadResult::Failed:
      return Reader::Failed;
    case mqo::ReadResult::Declined:
      break;
  }
  return Reader::Declined;
}
constexpr int kReaderCount = 4;

// "data\push1\dai.mqo" -> "data\push1"; no folder part -> "".
std::string folderOf(const std::string& path) {
  const std::size_t cut = lastPathSeparator(path);
  if (cut == std::string::npos) return {};
  // Keep the root of "/x.mqo" and the drive of "C:x.mqo".
  if (cut == 0 || path[cut] == ':') return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

void modelError(LogSink& log, const std::string& path, const char* text) {
  log.write("モデルファイル " + sjisToUtf8(path) + " " + text + "\n");
}

}  // namespace

std::shared_ptr<const ModelData> loadModelFile(AssetFileLayer& files, const std::string& path,
                                               LogSink& log) {
  std::vector<uint8_t> bytes;
  try {
    switch (readAssetFileUpTo(files, path, mqo::kMaxModelFileBytes, bytes, true)) {
      case WholeRead::Read:
        break;
      case WholeRead::Failed:
        modelError(log, path, "が読み込めませんでした");
        return nullptr;
      case WholeRead::TooLong:
        modelError(log, path,
                   ("is larger than " + std::to_string(mqo::kMaxModelFileBytes) +
                    " bytes, more than any model within the size caps needs; it is not loaded")
                       .c_str());
        return nullptr;
    }
  } catch (const std::bad_alloc&) {
    modelError(log, path, "のデータを格納するメモリ領域の確保に失敗しました");
    return nullptr;
  }

  try {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    mqo::Document doc;
    for (int reader = 0; reader < kReaderCount; ++reader) {
      const Reader result = readWith(reader, data, doc, log);
      if (result == Reader::Failed) return nullptr;  // the reader has said why
      if (result == Reader::Declined) continue;
      std::vector<uint8_t>().swap(bytes);
      LayerImageSource images(files);
      return buildModel(std::move(doc), folderOf(path), images, log);
    }
    modelError(log, path, "はモデルファイルとして読み込める形式ではありません");
    return nullptr;
  } catch (const std::bad_alloc&) {
    modelError(log, path, "のモデル基本データからモデルデータへの変換に失敗しました");
    return nullptr;
  }
}

}  // namespace kovalmi::assets
