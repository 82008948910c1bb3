// The player's comforts in the window: pause, mute and volume. They change
// the sound and the window, never the game. Volume and mute are kept in the
// settings file between runs (settings.h).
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
  // volume unmutes, `mute` mutes.
  void load(std::optional<int> volume, bool mute);
  const Settings& settings() const { return settings_; }

  // Carries out `command` on `audio`. A volume or mute change is written to
  // the file as it now stands; the answer is the notice to show for it ("" for
  // pause and resume).
  std::string apply(PlayerCommand command, AudioDevice& audio);

 private:
  std::string path_;
  assets::LogSink& log_;
  Settings settings_;
};

}  // namespace kovalmi::platform
