// The player's settings, kept between runs in a small text file:
// `$XDG_CONFIG_HOME/kovalmi/settings` (by default `~/.config/kovalmi/settings`).
//
//   # kovalmi settings
//   volume = 70        master volume in percent, 0..100 (the keys step it by 10)
//   mute = 0           1 = no sound
//   resolution = window  the scene drawn at the window's own size; 640x480:
//                      drawn at 640 x 480 and scaled up. Without the line the
//                      game chooses: the window's size on a graphics card,
//                      640 x 480 on a software rasterizer
//   language = en      the texts in English; ja (the default): Japanese, the
//                      machine's own. An unknown language gives Japanese with
//                      a line in the log, and the rest of the file holds
//   help_shown = 1     the pause screen's help has opened by itself once
//
// `#` starts a comment, blank lines are ignored, unknown keys are skipped
// (a later version may add some). A line that is not `key = value`, or a
// value out of range, makes the whole file damaged: it is ignored (the
// defaults hold) and written again.
#pragma once

#include <string>
#include <string_view>

#include "assets/log.h"
#include "core/language.h"

namespace kovalmi::platform {

// The size the scene is drawn at in the window.
enum class Resolution {
  Automatic,  // the window's own on a graphics card, 640 x 480 on a software rasterizer
  Window,     // the window's own (the largest 4:3 picture in it)
  Fixed,      // 640 x 480, scaled to the window
};

struct Settings {
  static constexpr int kVolumeStep = 10;
  int volume = 100;  // percent
  bool mute = false;
  Resolution resolution = Resolution::Automatic;
  Language language = Language::Japanese;
  bool helpShown = false;

  int effectiveVolume() const { return mute ? 0 : volume; }
  void stepVolume(int steps);  // kept within 0..100; unmutes
  bool operator==(const Settings& o) const {
    return volume == o.volume && mute == o.mute && resolution == o.resolution &&
           language == o.language && helpShown == o.helpShown;
  }
};

// The settings file's path from the environment ("" when neither
// XDG_CONFIG_HOME nor HOME is set; on Windows %APPDATA%\Kovalmi\settings,
// "" without APPDATA). One implementation per system: settings_path_<system>.cpp.
std::string settingsPath();

// Text of the file and back. parseSettings: false (and `error`) for a
// damaged text, leaving `out` as it was; a value it passes over with the
// default kept (an unknown language) adds a line to `warnings`.
std::string formatSettings(const Settings& settings);
bool parseSettings(std::string_view text, Settings& out, std::string& error,
                   std::string* warnings = nullptr);

// The language setting's words: "ja" and "en".
const char* languageName(Language language);
bool parseLanguage(std::string_view text, Language& out);

// Reads `path` (a regular file only, never waited on). A missing file gives
// the defaults quietly; a damaged or unreadable one, or a FIFO, folder or
// device at the name, gives the defaults with one line to `log`, and only a
// damaged file is written again with them.
Settings loadSettings(const std::string& path, assets::LogSink& log);
// Replaces the file whole through the file layer (a new file created
// exclusively, synced and renamed over it; a symbolic link at the name stays
// and its target is replaced), creating the folder; false when it cannot.
bool saveSettings(const std::string& path, const Settings& settings);

}  // namespace kovalmi::platform
