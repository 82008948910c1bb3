// Placeholder; the Metasequoia reader and model builder replace this file.
#include "assets/model_data.h"

namespace kovalmi::assets {

std::shared_ptr<const ModelData> loadModelFile(AssetFileLayer&, const std::string&, LogSink&) {
  return nullptr;
}

}  // namespace kovalmi::assets
