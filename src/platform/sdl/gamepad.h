// Game controllers through SDL2's game controller API (with its mapping
// database), mapped onto the keys the game reads:
//
//   D-pad or left stick left / right   Left / Right (aim)
//   A                                  X (launch one coin)
//   right trigger, or B held           Z (launch while held)
//   Back (Select)                      ESC (save and quit), only after a second
//                                      press within 2 s
//   Start                              pause (the platform's, not the game's)
//   left / right shoulder              volume down / up
//
// The debug keys have no buttons. Controllers are picked up when they are
// connected, also after start-up, and several work at once with the keyboard.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>

namespace kovalmi::platform::sdl {

class Gamepads {
 public:
  // What a controller event asks of the platform beyond the game's keys.
  enum class Action { None, TogglePause, VolumeDown, VolumeUp, ConfirmQuit };

  static constexpr int kStickOn = 16384;   // of 32767: the stick counts as pushed
  static constexpr int kStickOff = 12288;  // and as let go again below this
  static constexpr int kTriggerOn = 8192;
  static constexpr uint32_t kQuitConfirmMs = 2000;

  Gamepads() = default;
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes the controller events (added, removed, buttons, axes); `nowMs` is
  // SDL's tick count. Other events are left alone (Action::None).
  Action handleEvent(const SDL_Event& event, uint32_t nowMs);
  // Sets the keys the controllers hold down or pressed since the last call
  // (a tap between two frames still counts once), leaving the others.
  void addKeys(uint8_t keys[256]);
  // Forgets every held button and press (the window lost the focus).
  void release();
  int connected() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    bool dpadLeft = false, dpadRight = false, stickLeft = false, stickRight = false;
    bool a = false, b = false, trigger = false;
  };
  void press(int code) { latched_[code] = 1; }
  void afterChange(const Pad& before, const Pad& after);

  std::map<SDL_JoystickID, Pad> pads_;
  uint8_t latched_[256] = {};
  bool quitArmed_ = false;
  uint32_t quitArmedAt_ = 0;
};

}  // namespace kovalmi::platform::sdl
