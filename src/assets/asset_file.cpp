// Placeholder plain-file layer; the archive-aware layer replaces this file.
#include "assets/asset_file.h"

#include <cstdio>
#include <map>

namespace kovalmi::assets {

struct AssetFileLayer::Impl {
  LogSink* log = nullptr;
  std::map<int, std::FILE*> files;
  int next = 1;
};

AssetFileLayer::AssetFileLayer(LogSink* log) : impl_(std::make_unique<Impl>()) { impl_->log = log; }
AssetFileLayer::~AssetFileLayer() { closeAll(); }
void AssetFileLayer::setLog(LogSink* log) { impl_->log = log; }
int AssetFileLayer::setArchiveExtension(const char*) { return 0; }
void AssetFileLayer::setArchiveKeyString(const char*) {}

int AssetFileLayer::openAssetFile(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  impl_->files[impl_->next] = f;
  return impl_->next++;
}

std::size_t AssetFileLayer::readAssetFile(int handle, void* buffer, std::size_t bytes) {
  auto it = impl_->files.find(handle);
  return it == impl_->files.end() ? 0 : std::fread(buffer, 1, bytes, it->second);
}

int AssetFileLayer::seekAssetFile(int handle, int64_t offset, int origin) {
  auto it = impl_->files.find(handle);
  if (it == impl_->files.end()) return -1;
  return std::fseek(it->second, static_cast<long>(offset), origin) == 0 ? 0 : -1;
}

int64_t AssetFileLayer::tellAssetFile(int handle) {
  auto it = impl_->files.find(handle);
  return it == impl_->files.end() ? -1 : std::ftell(it->second);
}

int AssetFileLayer::closeAssetFile(int handle) {
  auto it = impl_->files.find(handle);
  if (it == impl_->files.end()) return -1;
  std::fclose(it->second);
  impl_->files.erase(it);
  return 0;
}

void AssetFileLayer::closeAll() {
  for (auto& [h, f] : impl_->files) std::fclose(f);
  impl_->files.clear();
}

bool readWholeAssetFile(AssetFileLayer& layer, const std::string& name, std::vector<uint8_t>& out,
                        bool extraZero) {
  int h = layer.openAssetFile(name.c_str());
  if (h == 0) return false;
  layer.seekAssetFile(h, 0, 2);
  int64_t size = layer.tellAssetFile(h);
  layer.seekAssetFile(h, 0, 0);
  if (size < 0) {
    layer.closeAssetFile(h);
    return false;
  }
  out.assign(static_cast<std::size_t>(size) + (extraZero ? 1 : 0), 0);
  std::size_t got = layer.readAssetFile(h, out.data(), static_cast<std::size_t>(size));
  layer.closeAssetFile(h);
  return got == static_cast<std::size_t>(size);
}

}  // namespace kovalmi::assets
