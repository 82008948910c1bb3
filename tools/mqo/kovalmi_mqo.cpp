// kovalmi-mqo: the model inspector. `kovalmi-mqo info FILE.mqo` reads a model
// with the game's own reader and builder and prints its frames and materials
// as one JSON document.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "assets/asset_file.h"
#include "assets/model_data.h"
#include "assets/sjis.h"
#include "files/files.h"

namespace {

using namespace kovalmi::assets;

constexpr const char* kUsage =
    "usage: kovalmi-mqo info FILE.mqo\n"
    "  Reads a Metasequoia model as the game does and prints its frames and\n"
    "  materials as JSON. Texture files are looked up beside the model.\n";

class CollectLog final : public LogSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Shortest text that reads back to the same float32.
std::string number(float v) {
  if (!std::isfinite(v)) return "null";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string s(buffer, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string quotedText(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string sjisString(const std::string& sjis) { return quotedText(sjisToUtf8(sjis)); }
std::string optionalFile(const std::string& sjis) {
  return sjis.empty() ? "null" : sjisString(sjis);
}

std::string color(const Color4& c) {
  std::string out = "[";
  for (float v : {c.r, c.g, c.b, c.a}) {
    if (out.size() > 1) out += ", ";
    out += number(v);
  }
  return out + "]";
}

std::string toJson(const ModelData& model) {
  std::string out = "{\"frames\": [";
  for (std::size_t i = 0; i < model.frames.size(); ++i) {
    const Frame& f = model.frames[i];
    const Mesh* mesh = f.mesh >= 0 ? &model.meshes[static_cast<std::size_t>(f.mesh)] : nullptr;
    out += i ? ",\n            " : "";
    out += "{\"index\": " + std::to_string(i) + ", \"name\": " + sjisString(f.name) +
           ", \"parent\": " + std::to_string(f.parent) +
           ", \"visible\": " + (f.visible ? "true" : "false") +
           ", \"smoothingAngle\": " + number(f.smoothingAngle) +
           ", \"hasMesh\": " + (mesh ? "true" : "false") +
           ", \"vertices\": " + std::to_string(mesh ? mesh->positionCount : 0) +
           ", \"triangles\": " + std::to_string(mesh ? mesh->triangleCount : 0) + "}";
  }
  out += "],\n \"materials\": [";
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    const Material& m = model.materials[i];
    out += i ? ",\n               " : "";
    out += "{\"name\": " + sjisString(m.name) + ", \"diffuse\": " + color(m.diffuse) +
           ", \"ambient\": " + color(m.ambient) + ", \"specular\": " + color(m.specular) +
           ", \"emissive\": " + color(m.emissive) + ", \"power\": " + number(m.power) +
           ", \"tex\": " + optionalFile(m.tex) + ", \"aplane\": " + optionalFile(m.aplane) +
           ", \"bump\": " + optionalFile(m.bump) + "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("kovalmi-mqo 1.0.0");
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "info") != 0) {
    std::fputs("kovalmi-mqo: expected: info FILE.mqo\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Names resolve from the current directory, as the game's do; the model's
  // own folder is taken from FILE, so textures are found beside it.
  // The model itself is looked at through the file layer first: anything but
  // a regular file is refused at once, with what it is. A missing name is
  // left to the game's reader, which finds names regardless of letter case
  // and says so in the game's words.
  {
    kovalmi::files::InputFile model;
    if (model.open(argv[2]) == kovalmi::files::OpenResult::Refused) {
      std::fprintf(stderr, "kovalmi-mqo: %s\n", model.error().c_str());
      return 1;
    }
  }
  CollectLog log;
  AssetFileLayer files(&log);
  auto model = loadModelFile(files, argv[2], log);
  if (!model) {
    std::string text = log.text();
    if (text.empty()) text = std::string("kovalmi-mqo: ") + argv[2] + ": cannot be read\n";
    if (text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stderr);
    return 1;
  }
  std::fputs(toJson(*model).c_str(), stdout);
  return 0;
}
