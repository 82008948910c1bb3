// Small Metasequoia texts for the model tests, written with "\n" and turned
// into the CR LF files the reader expects.
#pragma once

#include <string>
#include <string_view>

#include "assets/log.h"
#include "assets/mqo.h"

namespace kovalmi::assets::testing {

inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A whole file: the two header lines, then `body`.
inline std::string mqoFile(std::string_view body) {
  return crlf(std::string("Metasequoia Document\nFormat Text Ver 1.0\n\n") + std::string(body));
}

constexpr const char* kOneMaterial =
    "Material 1 {\n"
    "\t\"mat1\" col(1.000 1.000 1.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
    "power(5.00)\n"
    "}\n";

class StringLog final : public LogSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  std::string text_;
};

struct ReadOutcome {
  mqo::ReadResult result = mqo::ReadResult::Declined;
  mqo::Document doc;
  std::string log;
};

inline ReadOutcome readText(const std::string& file) {
  ReadOutcome out;
  StringLog log;
  out.result = mqo::readMqo(file, out.doc, log);
  out.log = log.text_;
  return out;
}

}  // namespace kovalmi::assets::testing
