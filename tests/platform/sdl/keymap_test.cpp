// SDL scancodes to the DirectInput codes of the game's key state.
#include "platform/sdl/keymap.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>

namespace kovalmi::platform::sdl {
namespace {

TEST(KeyMap, EveryKeyTheGameReads) {
  const std::pair<SDL_Scancode, int> keys[] = {
      {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_Z, 44},     {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_F1, 59},    {SDL_SCANCODE_F2, 60},    {SDL_SCANCODE_F3, 61},
      {SDL_SCANCODE_F4, 62},    {SDL_SCANCODE_F5, 63},    {SDL_SCANCODE_F6, 64},
      {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}};
  for (const auto& [scancode, code] : keys) {
    EXPECT_EQ(directInputCode(scancode), code) << SDL_GetScancodeName(scancode);
  }
}

TEST(KeyMap, RestOfTheKeyboard) {
  // Several pairs differ only by the 0x80 bit that DirectInput sets for extended keys: Return is
  // 0x1C and keypad Enter 0x1C + 0x80 = 0x9C. Mixing them up would make two keys act as one.
  const std::pair<SDL_Scancode, int> keys[] = {
      {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_F10, 0x44},    {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D}};
  for (const auto& [scancode, code] : keys) {
    EXPECT_EQ(directInputCode(scancode), code) << SDL_GetScancodeName(scancode);
  }
}

TEST(KeyMap, NoTwoKeysShareACodeAndStrangersGetNone) {
  std::map<int, int> owner;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const int code = directInputCode(s);
    // A code has to fit as an index into a key state of 256 bytes.
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 255);
    // 0 means no code, so any number of scancodes may share it.
    if (code == 0) continue;
    // emplace leaves an existing entry alone and returns false, so on a clash owner[code] still
    // names the first scancode in the message.
    EXPECT_TRUE(owner.emplace(code, s).second)
        << "code " << code << " for scancodes " << owner[code] << " and " << s;
  }
  // Without this, a mapping that returned 0 for everything would pass the loop with an empty map.
  EXPECT_GT(owner.size(), 100u);
  EXPECT_EQ(directInputCode(SDL_SCANCODE_UNKNOWN), 0);
  // Values outside SDL's range must also give 0, on both sides: -1 lies just below it and
  // SDL_NUM_SCANCODES is the first value the loop leaves out.
  EXPECT_EQ(directInputCode(-1), 0);
  EXPECT_EQ(directInputCode(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(directInputCode(1 << 30), 0);
}

}  // namespace
}  // namespace kovalmi::platform::sdl
