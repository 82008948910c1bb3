/*
 * Holds the player's choices in settings_, changes them by command, hands the sound ones to the
 * audio device and saves after each change except pausing. load() must run first, since it
 * replaces settings_ whole. The language of this run is held apart in language_.
 */
#include "platform/player_settings.h"

namespace kovalmi::platform {

void PlayerSettings::load(std::optional<int> volume, bool mute, std::optional<Language> language) {
  settings_ = loadSettings(path_, log_);
  language_ = language ? *language : settings_.language;
  if (volume) {
    settings_.volume = *volume;
    settings_.mute = false;
  }
  // Applied last, so mute wins when a volume is given too.
  if (mute) settings_.mute = true;
}

std::string PlayerSettings::apply(PlayerCommand command, AudioDevice& audio) {
  switch (command) {
    case PlayerCommand::PauseOn:
    case PlayerCommand::PauseOff:
      audio.setPaused(command == PlayerCommand::PauseOn);
      return {};
    case PlayerCommand::ToggleMute:
      settings_.mute = !settings_.mute;
      break;
    case PlayerCommand::VolumeDown:
      settings_.stepVolume(-1);
      break;
    case PlayerCommand::VolumeUp:
      settings_.stepVolume(1);
      break;
    case PlayerCommand::SwitchLanguage:
      // Switches from this run's language, not the file's: a Japanese file run in English goes to
      // Japanese.
      language_ = language_ == Language::English ? Language::Japanese : Language::English;
      settings_.language = language_;
      save();
      return language_ == Language::English ? "English" : "日本語";
  }
  audio.setVolume(settings_.effectiveVolume());
  save();
  return settings_.mute ? "MUTE" : "VOLUME " + std::to_string(settings_.volume) + "%";
}

bool PlayerSettings::firstStart() {
  if (settings_.helpShown) return false;
  settings_.helpShown = true;
  save();
  return true;
}

void PlayerSettings::save() {
  if (!path_.empty() && !saveSettings(path_, settings_))
    log_.write("settings: cannot write " + path_ + "\n");
}

}  // namespace kovalmi::platform
