// Reading and building a model: the Metasequoia reader alone, and the reader
// followed by the builder (split, normals, flattening), on a smooth sphere and
// on a cube grid of flat faces, at a few sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "assets/model_build.h"
#include "assets/mqo.h"

namespace {

using namespace kovalmi::assets;

// A UV sphere with `rings` x `segments` faces, as Metasequoia would write it.
std::string sphereFile(int rings, int segments) {
  const double pi = 3.14159265358979323846;
  std::string s = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
  s += "Material 1 {\r\n\t\"m\" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5)\r\n}\r\n";
  s += "Object \"ball\" {\r\n\tdepth 0\r\n\tvisible 15\r\n\tfacet 59.5\r\n";
  // Vertices 0 and 1 are the poles at +y and -y, and the rings follow from +y down. With 16 rings
  // of 32 segments the count is 2 + 15 * 32 = 482, which has to match the lines written.
  s += "\tvertex " + std::to_string(2 + (rings - 1) * segments) +
       " {\r\n\t\t0.0000 100.0000 0.0000\r\n\t\t0.0000 -100.0000 0.0000\r\n";
  char line[128];
  for (int r = 1; r < rings; ++r)
    for (int g = 0; g < segments; ++g) {
      const double t = pi * r / rings, f = 2 * pi * g / segments;
      std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\r\n", 100 * std::sin(t) * std::cos(f),
                    100 * std::cos(t), 100 * std::sin(t) * std::sin(f));
      s += line;
    }
  s += "\t}\r\n";
  // Vertex number of segment g on ring r, for r from 1 to rings - 1. The modulo closes the ring:
  // with 32 segments, at(1, 32) gives 2, the same as at(1, 0).
  auto at = [&](int r, int g) { return 2 + (r - 1) * segments + g % segments; };
  // Both caps take one triangle per segment and the rings - 2 bands between them one quad per
  // segment: 64 + 448 = 512 faces for 16 by 32.
  s += "\tface " + std::to_string(segments * rings) + " {\r\n";
  for (int g = 0; g < segments; ++g) {
    std::snprintf(line, sizeof line, "\t\t3 V(0 %d %d) M(0) UV(0.5 0 0 1 1 1)\r\n", at(1, g),
                  at(1, g + 1));
    s += line;
    // The ring vertices run opposite to the first cap, so that both caps wind the same way as the
    // quads.
    std::snprintf(line, sizeof line, "\t\t3 V(1 %d %d) M(0) UV(0.5 1 0 0 1 0)\r\n",
                  at(rings - 1, g + 1), at(rings - 1, g));
    s += line;
    for (int r = 1; r < rings - 1; ++r) {
      std::snprintf(line, sizeof line, "\t\t4 V(%d %d %d %d) M(0) UV(0 0 0 1 1 1 1 0)\r\n",
                    at(r, g), at(r + 1, g), at(r + 1, g + 1), at(r, g + 1));
      s += line;
    }
  }
  s += "\t}\r\n}\r\nEof\r\n";
  return s;
}

class NoImages final : public ImageSource {
 public:
  bool read(const std::string&, std::vector<uint8_t>&) override { return false; }
};

void readOnly(benchmark::State& state) {
  const std::string file =
      sphereFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 2);
  NullLog log;
  for (auto _ : state) {
    // A new document per pass keeps one parse from adding to the last; freeing it is timed too.
    mqo::Document doc;
    benchmark::DoNotOptimize(mqo::readMqo(file, doc, log));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
}

// buildModel consumes the document, so each pass has to parse again. The builder's share is the
// difference from readOnly at the same size.
void readAndBuild(benchmark::State& state) {
  const std::string file =
      sphereFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 2);
  NullLog log;
  NoImages images;
  for (auto _ : state) {
    mqo::Document doc;
    mqo::readMqo(file, doc, log);
    auto model = buildModel(std::move(doc), "", images, log);
    benchmark::DoNotOptimize(model.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
}

// The argument is the ring count n, with 2n segments, so the faces number 512, 8192 and 131072.
BENCHMARK(readOnly)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(readAndBuild)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
