// Keyboard state from key events, the F11 toggle kept from the game, and quit.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gl_support.h"

namespace kovalmi::testing {
namespace {

void pushKey(SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Injected key events do not change SDL's own keyboard state; the video keeps
// its own from the events, so these count.
TEST(SdlVideo, KeyStateFollowsKeyEventsAndQuitSticks) {
  CaptureLog log;
  auto video = platform::createSdlVideo(log, /*offscreen=*/true);
  ASSERT_NE(video, nullptr) << log.text;
  uint8_t keys[256];
  EXPECT_FALSE(video->pumpEvents());
  video->keyboard(keys);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(keys[k], 0) << k;

  pushKey(SDL_SCANCODE_LEFT, true);
  pushKey(SDL_SCANCODE_X, true);
  pushKey(SDL_SCANCODE_F11, true);
  EXPECT_FALSE(video->pumpEvents());
  video->keyboard(keys);
  EXPECT_EQ(keys[203], 1);
  EXPECT_EQ(keys[45], 1);
  EXPECT_EQ(keys[0x57], 0);  // F11 switches full screen and is not the game's

  pushKey(SDL_SCANCODE_X, false);
  EXPECT_FALSE(video->pumpEvents());
  video->keyboard(keys);
  EXPECT_EQ(keys[203], 1);
  EXPECT_EQ(keys[45], 0);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_TRUE(video->pumpEvents());
  EXPECT_TRUE(video->pumpEvents());
}

}  // namespace
}  // namespace kovalmi::testing
