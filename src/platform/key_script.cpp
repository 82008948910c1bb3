/*
 * Reads a key script and answers which keys it holds down in a given frame. load reads the file
 * into memory and hands the text to parse, which turns each line of three fields into a span of
 * frames and a key code. The queries then walk all the spans, in any order and overlapping or not.
 * Both steps report failure by returning false with a message in error.
 */
#include "platform/key_script.h"

#include <charconv>
#include <cstring>

#include "assets/printable.h"
#include "files/files.h"

namespace kovalmi::platform {
namespace {

// A script longer than this is certainly not a key script.
constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;
// The largest 32-bit signed value; frames are held in 64 bits, so larger input can still be parsed
// and then refused by the range check.
constexpr int64_t kMaxFrame = 0x7fffffff;

// Succeeds only when the whole field is a number: "12a" stops early and a value too large for 64
// bits fails.
bool parseNumber(std::string_view field, bool allowHex, int64_t& value) {
  int base = 10;
  // A bare "0x" is too short to count as hex and fails as decimal at the x.
  if (allowHex && field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    field.remove_prefix(2);
    base = 16;
  }
  // from_chars would take a minus sign by itself; testing after the prefix is removed refuses
  // "0x-5" too.
  if (field.empty() || field[0] == '-' || field[0] == '+') return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  return ec == std::errc() && end == field.data() + field.size();
}

// The fields are views into the line, valid as long as the script's text is. A carriage return
// counts as a blank, so CRLF files parse alike.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

// Both ends of a span are included: "5 8 0x1C" sets keys[28] in frames 5, 6, 7 and 8. Codes stay
// inside the array because parse refuses those above 255.
void KeyScript::keysForFrame(int64_t frame, uint8_t keys[256]) const {
  std::memset(keys, 0, 256);
  for (const Span& s : spans_)
    if (frame >= s.first && frame <= s.last) keys[s.code] = 1;
}

bool KeyScript::isDown(int64_t frame, int code) const {
  for (const Span& s : spans_)
    if (s.code == code && frame >= s.first && frame <= s.last) return true;
  return false;
}

// Stops at the first bad line. The spans are gathered in a local list, so out keeps its former
// script on failure.
bool KeyScript::parse(std::string_view text, const std::string& fileName, KeyScript& out,
                      std::string& error) {
  std::vector<Span> spans;
  int lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so messages give the line's place in the
    // file.
    ++lineNumber;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const auto fields = splitFields(line);
    if (fields.empty()) continue;

    const std::string where =
        assets::escapeControls(fileName) + ":" + std::to_string(lineNumber) + ": ";
    auto shown = [](std::string_view field) { return assets::escapeControls(field); };
    if (fields.size() != 3) {
      error = where + "expected \"FIRST LAST CODE\", found " + std::to_string(fields.size()) +
              (fields.size() == 1 ? " field" : " fields");
      return false;
    }
    int64_t first = 0, last = 0, code = 0;
    if (!parseNumber(fields[0], false, first) || first < 1 || first > kMaxFrame) {
      error = where + "FIRST \"" + shown(fields[0]) + "\" is not a frame number 1.." +
              std::to_string(kMaxFrame);
      return false;
    }
    if (!parseNumber(fields[1], false, last) || last < 1 || last > kMaxFrame) {
      error = where + "LAST \"" + shown(fields[1]) + "\" is not a frame number 1.." +
              std::to_string(kMaxFrame);
      return false;
    }
    if (last < first) {
      error = where + "LAST " + std::to_string(last) + " is before FIRST " + std::to_string(first);
      return false;
    }
    // No test for negative codes is needed, since parseNumber refuses signs.
    if (!parseNumber(fields[2], true, code) || code > 255) {
      error =
          where + "CODE \"" + shown(fields[2]) + "\" is not a key code 0..255 (decimal or 0x hex)";
      return false;
    }
    spans.push_back({first, last, static_cast<int>(code)});
  }
  out.spans_ = std::move(spans);
  return true;
}

bool KeyScript::load(const std::string& path, KeyScript& out, std::string& error) {
  const std::string shown = assets::escapeControls(path);
  // A regular file only, opened without waiting on a FIFO or a device.
  files::InputFile in;
  switch (in.open(path)) {
    case files::OpenResult::Opened:
      break;
    case files::OpenResult::Missing:
      error = shown + ": cannot open the key script: No such file or directory";
      return false;
    case files::OpenResult::Refused:
      error = shown + ": not a key script: it is " + files::describe(in.kind()) +
              ", not a regular file";
      return false;
    case files::OpenResult::Failed:
      error = "cannot read the key script " + in.error();
      return false;
  }
  // Read to the end rather than trusting the size: files such as those of
  // /proc report a size of 0.
  std::string text;
  char buffer[65536];
  for (;;) {
    const long n = in.read(buffer, sizeof buffer);
    if (n < 0) {
      error = "cannot read the key script " + in.error();
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each block, so the text outgrows the limit by one buffer at most.
    if (text.size() > kMaxScriptBytes) {
      error = shown + ": not a key script: larger than 16 MiB";
      return false;
    }
  }
  return parse(text, path, out, error);
}

}  // namespace kovalmi::platform
