// Archive measurements, each a comparison inside one run:
//   BM_StoredSize/<corpus>  our stored size against gzip -9 (zlib level 9 with
//                           the gzip wrapper, one member per file); counter
//                           ratio = ours / gzip (goal <= 1.25)
//   BM_Unpack/ours|zlib     decompression of the same files; compare the
//                           bytes_per_second of the two (goal ours >= 2x)
//   BM_OpenAsset/<entries>  open + read + close through the asset file layer
//                           from an archive of that many entries; counter
//                           probes = table probes per open
// Corpora: headers from /usr/include (text), programs and libraries
// (binary), PNG icons from /usr/share (images), all picked in sorted order up
// to a fixed size, and the game's content when the build has made it
// (or the folder named by KOVALMI_BENCH_GAME_DIR).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/archive_codec.h"
#include "assets/archive_reader.h"
#include "assets/archive_writer.h"
#include "assets/asset_file.h"

namespace fs = std::filesystem;
using namespace kovalmi::assets;
using namespace kovalmi::assets::archive;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files below `root` with one of `extensions` (empty: any), sorted, each
// under `maxFile` bytes, until `budget` bytes are taken.
std::vector<Bytes> pick(const fs::path& root, const std::vector<std::string>& extensions,
                        std::size_t maxFile, std::size_t budget) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string ext = it->path().extension().string();
    if (!extensions.empty() &&
        std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
      continue;
    auto size = it->file_size(ec);
    if (ec || size == 0 || size > maxFile) continue;
    paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> out;
  std::size_t total = 0;
  for (const auto& p : paths) {
    if (total >= budget) break;
    out.push_back(readAll(p));
    total += out.back().size();
  }
  return out;
}

const std::map<std::string, std::vector<Bytes>>& corpora() {
  static const auto all = [] {
    std::map<std::string, std::vector<Bytes>> c;
    c["text"] = pick("/usr/include", {".h", ".hpp"}, 256 << 10, 3 << 20);
    c["binary"] = pick("/usr/bin", {}, 512 << 10, 3 << 20);
    c["images"] = pick("/usr/share/icons", {".png"}, 256 << 10, 2 << 20);
    std::vector<Bytes> mixed;
    for (const char* k : {"text", "binary", "images"})
      mixed.insert(mixed.end(), c[k].begin(), c[k].end());
    c["mixed"] = mixed;
    // KOVALMI_BENCH_GAME_DIR names another build's content folder.
    const char* game = std::getenv("KOVALMI_BENCH_GAME_DIR");
    if (!game) game = KOVALMI_GAME_DIR;
    if (fs::is_directory(game)) c["game"] = pick(game, {}, 64 << 20, 512 << 20);
    return c;
  }();
  return all;
}

// Level 9 deflate; windowBits picks the wrapper (15 + 16 gzip, -15 raw).
Bytes deflateLevel9(const Bytes& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes gzip9(const Bytes& data) { return deflateLevel9(data, 15 + 16); }

// Raw deflate stream (what inflate decodes) at level 9.
Bytes deflate9(const Bytes& data) { return deflateLevel9(data, -15); }

void BM_StoredSize(benchmark::State& state, const std::string& name) {
  const auto& files = corpora().at(name);
  double ours = 0, gz = 0, raw = 0;
  for (auto _ : state) {
    ours = gz = raw = 0;
    for (const Bytes& f : files) {
      // As kovalmi-pack stores it: the block, or the plain bytes when that
      // is not smaller.
      ours += static_cast<double>(std::min(compressBlock(f).size(), f.size()));
      gz += static_cast<double>(gzip9(f).size());
      raw += static_cast<double>(f.size());
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["raw"] = raw;
  state.counters["ours"] = ours;
  state.counters["gzip9"] = gz;
  state.counters["ratio"] = gz > 0 ? ours / gz : 0;
}

// Text and binary files that compress; both decoders get the same files.
struct UnpackSet {
  std::vector<Bytes> originals, ours, zlib;
  std::size_t bytes = 0;
};
const UnpackSet& unpackSet() {
  static const UnpackSet set = [] {
    UnpackSet s;
    for (const char* k : {"text", "binary"})
      for (const Bytes& f : corpora().at(k)) {
        s.originals.push_back(f);
        s.ours.push_back(compressBlock(f));
        s.zlib.push_back(deflate9(f));
        s.bytes += f.size();
      }
    return s;
  }();
  return set;
}

void BM_Unpack(benchmark::State& state, bool zlib) {
  const UnpackSet& s = unpackSet();
  Bytes out;
  for (auto _ : state) {
    for (std::size_t i = 0; i < s.originals.size(); ++i) {
      out.resize(s.originals[i].size());
      if (zlib) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytes::value_type*>(s.zlib[i].data());
        z.avail_in = static_cast<uInt>(s.zlib[i].size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
      } else if (decompressBlock(s.ours[i], out) != UnpackFault::None) {
        state.SkipWithError("decompressBlock failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}

// An archive of `entries` files in one folder, opened through the layer.
void BM_OpenAsset(benchmark::State& state) {
  const auto entries = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("kovalmi-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<WriteEntry> list;
  for (int i = 0; i < entries; ++i) {
    WriteEntry e;
    e.path = "push1/file" + std::to_string(i) + ".mqo";
    e.data.assign(64, static_cast<uint8_t>(i));
    list.push_back(std::move(e));
  }
  Bytes image;
  writeArchive(list, {}, image, nullptr);
  std::ofstream(dir / "data.pack", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));

  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  AssetFileLayer layer;
  layer.setArchiveExtension("pack");
  uint8_t buf[64];
  int i = 0;
  for (auto _ : state) {
    std::string name = "data\\push1\\FILE" + std::to_string(i++ % entries) + ".MQO";
    int h = layer.openAssetFile(name.c_str());
    if (h == 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(layer.readAssetFile(h, buf, sizeof buf));
    layer.closeAssetFile(h);
  }
  fs::current_path(saved);
  fs::remove_all(dir);

  auto archive = Archive::open(memorySource(image), defaultKey(), nullptr);
  archive->findFile("push1/file0.mqo");
  state.counters["probes"] = static_cast<double>(archive->probes());
}

const bool registered = [] {
  for (const char* c : {"text", "binary", "images", "mixed", "game"})
    if (corpora().count(c))
      benchmark::RegisterBenchmark((std::string("BM_StoredSize/") + c).c_str(), BM_StoredSize,
                                   std::string(c))
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Unpack/ours", BM_Unpack, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Unpack/zlib", BM_Unpack, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OpenAsset", BM_OpenAsset)->Arg(10)->Arg(1000)->Arg(10000);
  return true;
}();

}  // namespace
