// kovalmi-contentgen: writes the game folder's content.
//
//   kovalmi-contentgen OUT [OUT...]
//
// Every OUT receives the same files: the models with their textures and the
// factory save under data/push1, the pictures under image/image and the
// sounds under image/Sound. Files of ours that are no longer made are
// removed; anything else in OUT (such as the player's data/Savedata.dat)
// is left alone.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "content.h"

namespace fs = std::filesystem;

namespace {

void writeAll(const fs::path& root, const kovalmi::content::Files& files) {
  std::set<fs::path> made;
  for (const auto& file : files) {
    const fs::path path = root / file.path;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    made.insert(path.lexically_normal());
  }
  for (const char* ours : {"data/push1", "image/image", "image/Sound"}) {
    for (const auto& entry : fs::directory_iterator(root / ours)) {
      if (entry.is_regular_file() && !made.count(entry.path().lexically_normal()))
        fs::remove(entry.path());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(argc < 2 ? stderr : stdout, "usage: kovalmi-contentgen OUT [OUT...]\n");
    return argc < 2 ? 2 : 0;
  }
  try {
    kovalmi::content::Files files;
    kovalmi::content::addModels(files);
    kovalmi::content::addTextures(files);
    kovalmi::content::addImages(files);
    kovalmi::content::addSounds(files);
    kovalmi::content::addFactorySave(files);
    kovalmi::content::addIcons(files);
    for (int i = 1; i < argc; ++i) writeAll(argv[i], files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovalmi-contentgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
