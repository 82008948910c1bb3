// Key scripts: scripted keyboards for replays and tests.
//
// A text file; '#' starts a comment, blank lines are ignored, and every other
// line is "FIRST LAST CODE": key CODE (DirectInput code, decimal or 0x hex) is
// down in every frame FIRST..LAST inclusive, frames counted from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovalmi::platform {

class KeyScript {
 public:
  struct Span {
    int64_t first;
    int64_t last;
    int code;
  };

  // Fills `keys` (256 entries) with 1 for every key down in `frame`, else 0.
  void keysForFrame(int64_t frame, uint8_t keys[256]) const;
  bool isDown(int64_t frame, int code) const;
  const std::vector<Span>& spans() const { return spans_; }

  // `error` names the file (`fileName`), the line number and the fault.
  static bool parse(std::string_view text, const std::string& fileName, KeyScript& out,
                    std::string& error);
  static bool load(const std::string& path, KeyScript& out, std::string& error);

 private:
  std::vector<Span> spans_;
};

}  // namespace kovalmi::platform
