// The two parts of the machine that move on their own: the sliding pocket and
// the pusher table, plus the camera easing that rides with the pusher step.
//
// Both parts step a velocity toward a speed limit that is tested before the
// step, and flip direction once the position has passed a turning point. The
// velocity is never reset at a turn, so each part brakes through zero and
// overshoots its turning points: the pocket swings between about 48 and 440,
// the pusher between about 5 and 146.
#include "field/field.h"

namespace kovalmi {

void pocketStep(Machine& m) {
  FieldState& f = m.field;
  // The pocket moves by last frame's velocity before the velocity changes.
  f.pocketOffset = f.pocketOffset + f.pocketVelocity;
  if (f.pocketDirection == 0) {
    if (f.pocketVelocity <= 2.0f) f.pocketVelocity = f.pocketVelocity + 0.1f;
    if (f.pocketOffset >= 420.0f) f.pocketDirection = 1;  // and brakes this same frame
  }
  if (f.pocketDirection == 1) {
    if (f.pocketVelocity >= -2.0f) f.pocketVelocity = f.pocketVelocity - 0.1f;
    if (f.pocketOffset <= 70.0f) f.pocketDirection = 0;
  }
}

void pusherStep(Machine& m) {
  GameState& s = m.state;
  if (s.pusherDirection == 0) {
    if (s.pusherVelocity <= 2.5f) s.pusherVelocity = s.pusherVelocity + 0.2f;
    if (s.pusherOffset >= 130.0f) s.pusherDirection = 1;  // and brakes this same frame
  }
  if (s.pusherDirection == 1) {
    if (s.pusherVelocity >= -2.5f) s.pusherVelocity = s.pusherVelocity - 0.2f;
    if (s.pusherOffset <= 24.0f) s.pusherDirection = 0;
  }
  // Unlike the pocket, the table moves by the velocity of this frame.
  s.pusherOffset = s.pusherOffset + s.pusherVelocity;
}

void cameraEasingStep(Machine& m) {
  // 10 units a frame toward the view the bonus game selects; any other
  // bonusView (a damaged save) freezes the camera.
  const GameState& s = m.state;
  FieldState& f = m.field;
  if (s.bonusView == 0) {
    if (f.cameraY > 0.0f) f.cameraY = f.cameraY - 10.0f;
    if (f.cameraZ < 100.0f) f.cameraZ = f.cameraZ + 10.0f;
  } else if (s.bonusView == 1) {
    if (f.cameraY < 100.0f) f.cameraY = f.cameraY + 10.0f;
    if (f.cameraZ > 0.0f) f.cameraZ = f.cameraZ - 10.0f;
  }
}

}  // namespace kovalmi
