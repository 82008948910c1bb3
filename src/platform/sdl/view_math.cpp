/*
 * Builds the matrices that carry a model's points to clip space, and the picture's place in the
 * window. A point goes through modelMatrix, then viewMatrix, then projectionMatrix. glm stores
 * columns and applies the rightmost factor first, so the order of each product below matters.
 */
#include "platform/sdl/view_math.h"

#include <cmath>

namespace kovalmi::platform::sdl {
namespace {

glm::mat3 rotationX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  // Columns.
  return glm::mat3(1, 0, 0, 0, c, s, 0, -s, c);
}
// Takes +z to (sin a, 0, cos a), so a positive angle turns the forward axis towards +x.
glm::mat3 rotationY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(c, 0, -s, 0, 1, 0, s, 0, c);
}
glm::mat3 rotationZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

}  // namespace

CameraPose cameraFromAngles(float x, float y, float z, float vertical, float horizontal,
                            float twist) {
  // rotationX(v) takes the forward axis (0, 0, 1) to (0, -sin v, cos v): a
  // positive vertical angle looks down.
  const glm::mat3 r = rotationY(horizontal) * rotationX(vertical) * rotationZ(twist);
  CameraPose pose;
  pose.position = glm::vec3(x, y, z);
  // The twist leaves the forward axis as it is and shows only in up.
  pose.direction = glm::normalize(r * glm::vec3(0.0f, 0.0f, 1.0f));
  pose.up = glm::normalize(r * glm::vec3(0.0f, 1.0f, 0.0f));
  return pose;
}

CameraPose defaultCamera() {
  CameraPose pose;
  pose.position = glm::vec3(320.0f, 240.0f, -kEyeDistance);
  return pose;
}

// The direction and up must not be parallel, or the cross product is zero and cannot be
// normalized.
glm::mat4 viewMatrix(const CameraPose& camera) {
  const glm::vec3 forward = glm::normalize(camera.direction);
  // Left-handed: right = up x forward.
  const glm::vec3 right = glm::normalize(glm::cross(camera.up, forward));
  // Recomputed so that the three axes are perpendicular even if camera.up leans towards the
  // direction.
  const glm::vec3 up = glm::cross(forward, right);
  glm::mat4 view(1.0f);
  // The axes go into the rows, which inverts the rotation; the last column then moves the camera
  // to the origin.
  for (int i = 0; i < 3; ++i) {
    view[i][0] = right[i];
    view[i][1] = up[i];
    view[i][2] = forward[i];
  }
  view[3][0] = -glm::dot(right, camera.position);
  view[3][1] = -glm::dot(up, camera.position);
  view[3][2] = -glm::dot(forward, camera.position);
  return view;
}

glm::mat4 projectionMatrix() {
  // About 1.732. From the default camera, a point 240 above the centre at z = 0 lands at 240 *
  // 1.732 / 415.69 = 1, the top edge.
  const float f = 1.0f / std::tan(kFieldOfViewY / 2.0f);
  glm::mat4 p(0.0f);
  p[0][0] = f / kAspect;
  p[1][1] = f;
  p[2][2] = (kFarPlane + kNearPlane) / (kFarPlane - kNearPlane);
  p[2][3] = 1.0f;  // w = camera-space z
  p[3][2] = -2.0f * kFarPlane * kNearPlane / (kFarPlane - kNearPlane);
  return p;
}

glm::mat4 modelMatrix(const float position[3], const float rotation[3]) {
  const glm::mat3 r = rotationZ(rotation[2]) * rotationY(rotation[1]) * rotationX(rotation[0]);
  glm::mat4 m(r);
  // Set after the rotation, so the position itself is not rotated.
  m[3] = glm::vec4(position[0], position[1], position[2], 1.0f);
  return m;
}

glm::mat4 turnAboutY(float radians) {
  if (radians == 0.0f) return glm::mat4(1.0f);
  return glm::mat4(rotationY(radians));
}

PictureRect fitPicture(int windowWidth, int windowHeight) {
  PictureRect r;
  r.width = windowWidth;
  // Full width is tried first: 1920 x 1080 would need a height of 1440, so the height becomes
  // 1080, the width 1440 and x 240.
  r.height = windowWidth * 3 / 4;
  if (r.height > windowHeight) {
    r.height = windowHeight;
    r.width = windowHeight * 4 / 3;
  }
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

}  // namespace kovalmi::platform::sdl
