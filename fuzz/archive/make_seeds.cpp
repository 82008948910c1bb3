// Writes seed archives for the archive fuzz target: unscrambled images of
// small trees in every format, with packed, plain and empty entries.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/archive_codec.h"
#include "assets/archive_writer.h"

using namespace kovalmi::assets::archive;

// Builds one tree in memory, writes it once per format version as archive-v0 to archive-v3, then
// compresses two of its contents as block-4 and block-5. Returns 2 for a wrong argument count and
// 1 when writeArchive reports a fault.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  std::string text;
  // The object number cycles through 0, 1 and 2, so the text repeats exactly every three rounds
  // and nearly so every round.
  for (int i = 0; i < 40; ++i)
    text += "Object \"obj" + std::to_string(i % 3) + "\" {\r\n\tvertex 8 {\r\n";
  std::vector<uint8_t> runs(300, 'a');
  runs.insert(runs.end(), 200, 'b');
  std::vector<WriteEntry> tree;
  auto add = [&](std::string path, std::vector<uint8_t> data, bool plain = false) {
    WriteEntry e;
    e.path = std::move(path);
    e.data = std::move(data);
    e.storePlain = plain;
    tree.push_back(std::move(e));
  };
  add("push1/dai.mqo", {text.begin(), text.end()});
  add("push1/Sub/runs.bin", runs);
  // The name holds a byte above the ASCII range followed by 0x61, also the code of 'a', which
  // byte-wise case folding would change.
  add("Sound/\x83\x61.wav", {'R', 'I', 'F', 'F'}, true);
  add("empty", {});
  WriteEntry dir;
  dir.path = "emptydir";
  dir.isDirectory = true;
  tree.push_back(dir);

  // Counts on into the block loop, which is why the block names start at 4.
  int written = 0;
  for (uint16_t version = 0; version <= 3; ++version) {
    WriteOptions o;
    o.version = version;
    o.key = Key{};  // unscrambled
    std::vector<uint8_t> image;
    std::string fault;
    if (!writeArchive(tree, o, image, &fault)) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      return 1;
    }
    std::ofstream(std::string(argv[1]) + "/archive-v" + std::to_string(version), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    ++written;
  }
  // Bare packed blocks.
  for (const auto& data : {std::vector<uint8_t>(text.begin(), text.end()), runs}) {
    std::vector<uint8_t> block = compressBlock(data);
    std::ofstream(std::string(argv[1]) + "/block-" + std::to_string(written++), std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()),
               static_cast<std::streamsize>(block.size()));
  }
  return 0;
}
