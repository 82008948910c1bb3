// What the report's end-to-end tests share: a scratch folder with a copy of
// the game folder, running the programs, and reading numbers out of the
// report's JSON.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace kovalmi::testing {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test with its own copy of the game folder (the game
// writes its save into the folder it plays in).
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("report_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(KOVALMI_GAME_DIR, dir_ / "game", fs::copy_options::recursive);
    fs::remove(dir_ / "game/data/Savedata.dat");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  int report(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", "game", "--no-progress", "-q"});
    return runProgram(dir_, KOVALMI_REPORT_BINARY, args);
  }
  int game(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", "game", "--headless"});
    return runProgram(dir_, KOVALMI_BINARY, args);
  }
  fs::path dir_;
};

// The number after `"key": ` at or after `from` in `json`; -1e300 if none.
inline double numberAfter(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::size_t at = json.find("\"" + key + "\": ", from);
  if (at == std::string::npos) return -1e300;
  return std::stod(json.substr(at + key.size() + 4, 32));
}

// The slot outcome counts (lose, 80, 50, 30, 20, 10, 3, bonus, special) of
// the first "outcomes" at or after `from`.
inline std::vector<int64_t> outcomesAfter(const std::string& json, std::size_t from = 0) {
  const std::size_t at = json.find("\"outcomes\": {", from);
  std::vector<int64_t> counts;
  if (at == std::string::npos) return counts;
  for (const char* k : {"lose", "80", "50", "30", "20", "10", "3", "bonus", "special"})
    counts.push_back(static_cast<int64_t>(numberAfter(json, k, at)));
  return counts;
}

}  // namespace kovalmi::testing
