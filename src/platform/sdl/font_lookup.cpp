/*
 * Asks fontconfig for a font file by trying patterns in order of preference and taking the first
 * match that really contains a Japanese probe glyph. The configuration is loaded for one search
 * and destroyed before the path is returned.
 */
#include "platform/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace kovalmi::platform::sdl {
namespace {

// デ: a katakana glyph every Japanese font has and a Latin fallback lacks.
// FcFontMatch never fails, so the match itself proves nothing.
constexpr FcChar32 kProbeGlyph = 0x30C7;

std::string matchWithGlyph(FcConfig* config, const char* pattern) {
  std::string file;
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!want) return file;
  // Fontconfig expects both substitutions before a match; they apply the configured rules and fill
  // in missing properties.
  FcConfigSubstitute(config, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, want, &result);
  if (found) {
    FcChar8* path = nullptr;
    FcCharSet* charset = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetCharSet(found, FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, kProbeGlyph)) {
      // Copied into the string now, because `path` points into `found` and dies with it.
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(found);
  }
  FcPatternDestroy(want);
  return file;
}

}  // namespace

std::string findJapaneseFont() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string file;
  for (const char* pattern : {"IPAGothic", "sans-serif:lang=ja", "monospace:lang=ja"}) {
    file = matchWithGlyph(config, pattern);
    if (!file.empty()) break;
  }
  FcConfigDestroy(config);
  return file;
}

}  // namespace kovalmi::platform::sdl
