#include "platform/player_settings.h"

namespace kovalmi::platform {

void PlayerSettings::load(std::optional<int> volume, bool mute) {
  settings_ = loadSettings(path_, log_);
  if (volume) {
    settings_.volume = *volume;
    settings_.mute = false;
  }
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
  }
  audio.setVolume(settings_.effectiveVolume());
  if (!path_.empty() && !saveSettings(path_, settings_))
    log_.write("settings: cannot write " + path_ + "\n");
  return settings_.mute ? "MUTE" : "VOLUME " + std::to_string(settings_.volume) + "%";
}

}  // namespace kovalmi::platform
