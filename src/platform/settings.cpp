/*
 * Keeps the player's settings as "key = value" text and moves them between that file and a
 * Settings value. Loading reads the bytes under a size limit, parses them over the defaults and
 * reports trouble to the log; the caller gets usable settings whatever the file holds. Text that
 * cannot be parsed is replaced on disk by the defaults through the same formatting and saving used
 * for ordinary saves, so the formatter and the parser must agree on keys and values.
 */
#include "platform/settings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "files/files.h"
#include "files/printable.h"

namespace kovalmi::platform {
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The whole text must be one number: "80%" stops from_chars before the end and fails, as do empty
// text and a number too large for int. `value` is written only on success.
bool parseInt(std::string_view text, int low, int high, int& value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace

// Any step also ends mute, even one that leaves the volume at 0 or 100.
void Settings::stepVolume(int steps) {
  volume += steps * kVolumeStep;
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  mute = false;
}

const char* languageName(Language language) { return language == Language::English ? "en" : "ja"; }

bool parseLanguage(std::string_view text, Language& out) {
  if (text == "ja") {
    out = Language::Japanese;
  } else if (text == "en") {
    out = Language::English;
  } else {
    return false;
  }
  return true;
}

// Japanese is not written, so reading the text back leaves whatever language the parser's `out`
// held before.
std::string formatSettings(const Settings& s) {
  std::string text = "# kovalmi settings\nvolume = " + std::to_string(s.volume) +
                     "\nmute = " + (s.mute ? "1" : "0") + "\n";
  // Written only once chosen, so that the game keeps choosing otherwise.
  if (s.resolution == Resolution::Window) text += "resolution = window\n";
  if (s.resolution == Resolution::Fixed) text += "resolution = 640x480\n";
  if (s.language != Language::Japanese)
    text += std::string("language = ") + languageName(s.language) + "\n";
  if (s.helpShown) text += "help_shown = 1\n";
  return text;
}

bool parseSettings(std::string_view text, Settings& out, std::string& error,
                   std::string* warnings) {
  // Work goes into a copy, so an error on a late line leaves `out` as it was. Keys missing from
  // the text keep the values `out` came with.
  Settings parsed = out;
  std::string passedOver;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed: substr(0, npos) takes all that is left, and
    // the empty rest ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // The comment goes before trimming, so "volume = 40 # low" yields "40". No value can therefore
    // contain a '#'.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? line : trim(line.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? "" : trim(line.substr(equals + 1));
    if (equals == std::string_view::npos || key.empty()) {
      error = "line " + std::to_string(lineNumber) + " is not \"key = value\"";
      return false;
    }
    // A key given twice takes its last value. An unknown key passes without error or warning, and
    // a later save drops it.
    int number = 0;
    if (key == "volume") {
      if (!parseInt(value, 0, 100, number)) {
        error = "line " + std::to_string(lineNumber) + ": volume must be 0..100";
        return false;
      }
      parsed.volume = number;
    } else if (key == "mute") {
      if (!parseInt(value, 0, 1, number)) {
        error = "line " + std::to_string(lineNumber) + ": mute must be 0 or 1";
        return false;
      }
      parsed.mute = number == 1;
    } else if (key == "resolution") {
      if (value == "window") {
        parsed.resolution = Resolution::Window;
      } else if (value == "640x480") {
        parsed.resolution = Resolution::Fixed;
      } else {
        error = "line " + std::to_string(lineNumber) + ": resolution must be window or 640x480";
        return false;
      }
    } else if (key == "language") {
      // A later version may know more languages: this one keeps the rest.
      if (!parseLanguage(value, parsed.language)) {
        parsed.language = Language::Japanese;
        passedOver += "line " + std::to_string(lineNumber) + ": unknown language \"" +
                      std::string(value) + "\" (ja or en); Japanese is shown\n";
      }
    } else if (key == "help_shown") {
      if (!parseInt(value, 0, 1, number)) {
        error = "line " + std::to_string(lineNumber) + ": help_shown must be 0 or 1";
        return false;
      }
      parsed.helpShown = number == 1;
    }
  }
  out = parsed;
  if (warnings) *warnings += passedOver;
  return true;
}

Settings loadSettings(const std::string& path, assets::LogSink& log) {
  Settings settings;
  if (path.empty()) return settings;
  // A regular file only, never waited on: a FIFO or a device at the name is
  // refused at once (and left alone).
  files::InputFile in;
  const files::OpenResult opened = in.open(path);
  // No file is no fault: the defaults apply, with no log line and nothing written.
  if (opened == files::OpenResult::Missing) return settings;
  std::string text;
  bool readable = opened == files::OpenResult::Opened;
  // Reading stops once the text exceeds the limit, at most one buffer beyond it. A file of exactly
  // 65536 bytes gets one more read, finds the end and is accepted.
  while (readable && text.size() <= kMaxFileBytes) {
    char buffer[4096];
    const long n = in.read(buffer, sizeof buffer);
    if (n <= 0) {
      readable = n == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Unlike a damaged file, one that cannot be read is not overwritten.
  if (!readable) {
    log.write("settings: cannot read " + in.error() + "; using the defaults\n");
    return settings;
  }
  std::string error, warnings;
  if (text.size() > kMaxFileBytes)
    error = "the file is too long";
  else if (text.find('\0') != std::string::npos)
    error = "the file is not text";
  if (error.empty() && parseSettings(text, settings, error, &warnings)) {
    for (std::size_t at = 0; at < warnings.size();) {
      const std::size_t end = warnings.find('\n', at);  // every line ends with one
      log.write("settings: " + path + ": " + warnings.substr(at, end + 1 - at));
      at = end + 1;
    }
    return settings;
  }
  settings = Settings{};
  log.write("settings: " + files::escapeControls(path) + " is damaged (" + error +
            "); it is ignored and written again\n");
  saveSettings(path, settings);
  return settings;
}

bool saveSettings(const std::string& path, const Settings& settings) {
  if (path.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  // UTF-8 on every system (a plain string would go through the ANSI code
  // page on Windows).
  const fs::path target(std::u8string(path.begin(), path.end()));
  // Passing `ec` keeps a directory that cannot be created from throwing; the result then rests on
  // replaceFile alone.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Replaced whole: a new file, created exclusively (never through a link
  // planted at its name), synced and renamed over the name; a symbolic link
  // at the name (a dotfile manager's) stays and its target is replaced.
  std::string error;
  return files::replaceFile(path, formatSettings(settings), error);
}

}  // namespace kovalmi::platform
