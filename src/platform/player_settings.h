// The player's comforts in the window: pause, mute, volume and the texts'
// language. They change the sound, the window and the texts, never the
// machine. Volume, mute and language are kept in the settings file between
// runs (settings.h), and so is whether the help has opened by itself.
#pragma once

#include <optional>
#include <string>

#include "assets/log.h"
#include "platform/backends.h"
#include "platform/settings.h"

namespace kovalmi::platform {

class PlayerSettings {
 public:
  // `path`: the settings file, "" = not kept.
  PlayerSettings(std::string path, assets::LogSink& log) : path_(std::move(path)), log_(log) {}

  // Reads the file, then the command line's choice for this one run: a
  // volume unmutes, `mute` mutes, a language holds for this run (the file's
  // stays unless the player switches).
  void load(std::optional<int> volume, bool mute, std::optional<Language> language = {});
  const Settings& settings() const { return settings_; }
  Language language() const { return language_; }
  // True the first time a player starts the game: the help opens by itself
  // once, and the file remembers that it has.
  bool firstStart();

  // Carries out `command` on `audio`. A volume or mute change is written to
  // the file as it now stands, and so is a language switch; the answer is
  // the notice to show for it ("" for pause and resume).
  std::string apply(PlayerCommand command, AudioDevice& audio);

 private:
  std::string path_;
  assets::LogSink& log_;
  Settings settings_;
  Language language_ = Language::Japanese;  // this run's
  void save();
};

}  // namespace kovalmi::platform
