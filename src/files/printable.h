// Text from files and command lines made safe to show on a terminal: names
// and fields may hold any byte, and a raw ESC or newline would let them
// rewrite the screen or pass for a line of their own. Every message of the
// file layer passes its paths through escapeControls.
#pragma once

#include <string>
#include <string_view>

namespace kovalmi::files {

namespace printable_detail {
inline void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}
inline bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
}  // namespace printable_detail

// Control bytes (0x00-0x1f, 0x7f) become \n, \t, \r or \xHH; every other byte
// is kept, so Shift-JIS and UTF-8 names stay readable. For messages.
inline std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (printable_detail::isControl(c))
      printable_detail::appendEscape(out, c);
    else
      out += ch;
  }
  return out;
}

// For listings, where one line must be one name: a name without control
// bytes, '"' or '\' is printed as it is; any other is put in double quotes
// with those bytes escaped (\", \\, \n, \xHH), as git quotes paths.
inline std::string quoteName(std::string_view name) {
  bool plain = true;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (printable_detail::isControl(c) || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(name);
  std::string out = "\"";
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (printable_detail::isControl(c)) {
      printable_detail::appendEscape(out, c);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace kovalmi::files
