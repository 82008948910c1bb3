/*
 * Turns SDL controller events into held state per controller and into key presses for the game.
 * Event handling updates a pad, then compares it with its earlier copy to latch new presses;
 * addKeys() merges held state and latches into the key array and clears the latches. Pause, volume
 * and the quit prompt go back to the caller as actions instead. The latches and the quit
 * confirmation are shared by all controllers.
 */
#include "platform/sdl/gamepad.h"

#include <cstring>

#include "core/key_codes.h"

namespace kovalmi::platform::sdl {

Gamepads::~Gamepads() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
}

// The controllers stay open and in the map, so each handle is carried over the reset. Disarming
// the quit means Back needs two fresh presses afterwards.
void Gamepads::release() {
  for (auto& [id, pad] : pads_) {
    SDL_GameController* c = pad.controller;
    pad = Pad{};
    pad.controller = c;
  }
  std::memset(latched_, 0, sizeof latched_);
  quitArmed_ = false;
}

// A button that goes down also latches its key, so a press and release
// between two frames is not lost.
void Gamepads::afterChange(const Pad& before, const Pad& after) {
  // D-pad and stick count as one input: pushing the stick while the D-pad is already held that way
  // is no new press.
  if (!(before.dpadLeft || before.stickLeft) && (after.dpadLeft || after.stickLeft))
    press(kKeyLeft);
  if (!(before.dpadRight || before.stickRight) && (after.dpadRight || after.stickRight))
    press(kKeyRight);
  if (!before.a && after.a) press(kKeyX);
  if (!(before.b || before.trigger) && (after.b || after.trigger)) press(kKeyZ);
}

Gamepads::Action Gamepads::handleEvent(const SDL_Event& event, uint32_t nowMs) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which);
      if (!c) return Action::None;
      // The added event carries a device index, but the later events carry the instance ID, so the
      // map is keyed by the latter.
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      auto found = pads_.find(id);
      if (found != pads_.end()) {
        // SDL counts opens of the same controller, so this drops only the extra reference and the
        // stored handle stays valid.
        SDL_GameControllerClose(c);  // already open (SDL reports present ones once more)
      } else {
        pads_[id].controller = c;
      }
      return Action::None;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto found = pads_.find(event.cdevice.which);
      if (found != pads_.end()) {
        SDL_GameControllerClose(found->second.controller);
        pads_.erase(found);
      }
      return Action::None;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto found = pads_.find(event.cbutton.which);
      if (found == pads_.end()) return Action::None;
      Pad& pad = found->second;
      const Pad before = pad;
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      Action action = Action::None;
      switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          pad.dpadLeft = down;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          pad.dpadRight = down;
          break;
        case SDL_CONTROLLER_BUTTON_A:
          pad.a = down;
          break;
        case SDL_CONTROLLER_BUTTON_B:
          pad.b = down;
          break;
        case SDL_CONTROLLER_BUTTON_START:
          if (down) action = Action::TogglePause;
          break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
          if (down) action = Action::VolumeDown;
          break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
          if (down) action = Action::VolumeUp;
          break;
        case SDL_CONTROLLER_BUTTON_BACK:
          if (!down) break;
          // Unsigned subtraction stays right when the tick count wraps. Armed at 10000, a press at
          // 12000 still quits; one at 12001 arms again and asks anew.
          if (quitArmed_ && nowMs - quitArmedAt_ <= kQuitConfirmMs) {
            quitArmed_ = false;
            // ESC is only latched, so the game sees it in one addKeys() call and not as a held
            // key.
            press(kKeyEsc);
          } else {
            quitArmed_ = true;
            quitArmedAt_ = nowMs;
            action = Action::ConfirmQuit;
          }
          break;
        default:
          break;
      }
      afterChange(before, pad);
      return action;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto found = pads_.find(event.caxis.which);
      if (found == pads_.end()) return Action::None;
      Pad& pad = found->second;
      const Pad before = pad;
      const int value = event.caxis.value;
      // From rest, 13000 does not count as right; 16384 does, 13000 then keeps it, and 12288
      // releases it. Left mirrors this with negative values.
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        // Pushed past kStickOn, let go below kStickOff: no flicker around one value.
        pad.stickLeft = pad.stickLeft ? value < -kStickOff : value <= -kStickOn;
        pad.stickRight = pad.stickRight ? value > kStickOff : value >= kStickOn;
      } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        pad.trigger = value >= kTriggerOn;
      }
      afterChange(before, pad);
      return Action::None;
    }
    default:
      return Action::None;
  }
}

// Only ever sets keys, so keyboard input already in the array survives. Call it once per key
// reading: the latches are used up here, and a second call would see only held buttons.
void Gamepads::addKeys(uint8_t keys[256]) {
  for (const auto& [id, pad] : pads_) {
    if (pad.dpadLeft || pad.stickLeft) keys[kKeyLeft] = 1;
    if (pad.dpadRight || pad.stickRight) keys[kKeyRight] = 1;
    if (pad.a) keys[kKeyX] = 1;
    if (pad.b || pad.trigger) keys[kKeyZ] = 1;
  }
  for (int k = 0; k < 256; ++k)
    if (latched_[k]) keys[k] = 1;
  std::memset(latched_, 0, sizeof latched_);
}

}  // namespace kovalmi::platform::sdl
