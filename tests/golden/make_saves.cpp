// golden_saves FACTORY_SAVE OUT_DIR: writes the starting saves of the golden
// replays that are not all zero, made from the game's factory save:
//   factory.sav     the factory save itself, pinned here so that a change to
//                   the content generator does not move the replays
//   specials.sav    the factory machine with its twelve coins nearest the
//                   front edge of the lower stage made special (kinds 1..4 in
//                   turn), so special coins reach the tray within a short run
//   full_table.sav  the factory machine with every free slot filled by a coin
//                   in flight: rows of 58 aims across the launcher's range,
//                   spaced 90 apart in depth behind the launcher
// See README.md here; scripts/bless-golden.sh --saves runs it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

#include "support/trace_reader.h"

namespace {

using namespace kovalmi;
namespace fs = std::filesystem;

bool write(const fs::path& path, const GameState& s) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&s), sizeof(GameState));
  out.close();
  if (!out) std::cerr << "golden_saves: cannot write " << path.string() << '\n';
  return static_cast<bool>(out);
}

void makeSpecials(GameState& s) {
  CoinTable& c = s.coins;
  std::vector<int> front;
  for (int i = 0; i < kMaxCoins; ++i) {
    if (c.state[i] == LowerBack || c.state[i] == LowerFront) front.push_back(i);
  }
  std::stable_sort(front.begin(), front.end(), [&](int a, int b) { return c.z[a] < c.z[b]; });
  front.resize(std::min<std::size_t>(front.size(), 12));
  for (std::size_t k = 0; k < front.size(); ++k) c.kind[front[k]] = static_cast<int32_t>(1 + k % 4);
}

void makeFullTable(GameState& s) {
  CoinTable& c = s.coins;
  int k = 0;
  for (int i = 0; i < kMaxCoins; ++i) {
    if (c.state[i] != Free) continue;
    const int column = k % 58, row = k / 58;
    c.state[i] = Flying;
    c.tier[i] = -1;
    c.kind[i] = 0;
    c.x[i] = 180.0f + 5.0f * static_cast<float>(column);
    c.y[i] = -216.0f;
    c.z[i] = -100.0f - 90.0f * static_cast<float>(row) - 15.0f * static_cast<float>(column % 2);
    c.heading[i] = 0.0f;
    ++k;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: golden_saves FACTORY_SAVE OUT_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (bytes.size() != kGameStateBytes) {
    std::cerr << "golden_saves: " << argv[1] << " is not a " << kGameStateBytes << "-byte save\n";
    return 1;
  }
  auto factory = std::make_unique<GameState>();
  std::memcpy(factory.get(), bytes.data(), kGameStateBytes);
  const fs::path out = argv[2];
  fs::create_directories(out);

  auto s = std::make_unique<GameState>(*factory);
  bool ok = write(out / "factory.sav", *s);
  makeSpecials(*s);
  ok &= write(out / "specials.sav", *s);
  *s = *factory;
  makeFullTable(*s);
  ok &= write(out / "full_table.sav", *s);
  return ok ? 0 : 1;
}
