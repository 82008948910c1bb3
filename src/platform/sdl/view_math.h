// The picture's geometry: the projection the game's scene was composed for,
// the camera given by position and angles, and the model placement. World
// coordinates are left-handed: x right, y up, z away from the viewer. And
// where the picture lies in the window.
#pragma once

#include <glm/glm.hpp>

namespace kovalmi::platform::sdl {

// Derived from the screen height: d = (480 / 2) * sqrt(3).
constexpr float kEyeDistance = 240.0f * 1.7320509f;   // 415.6922
constexpr float kNearPlane = kEyeDistance * 0.1f;     // 41.56922
constexpr float kFarPlane = kEyeDistance + 20000.0f;  // 20415.691
constexpr float kFieldOfViewY = 1.0471976f;           // π/3
constexpr float kAspect = 640.0f / 480.0f;

struct CameraPose {
  glm::vec3 position{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit, where the camera looks
  glm::vec3 up{0.0f, 1.0f, 0.0f};         // unit, the picture's up
};

// The view from (x, y, z) along (cos v sin h, -sin v, cos v cos h): the
// camera turned by twist t about its view axis, then tilted down by v, then
// turned by h about the world's y axis.
CameraPose cameraFromAngles(float x, float y, float z, float vertical, float horizontal,
                            float twist);
// (320, 240, -415.6922) looking along +z with y up: the plane z = 0 fills the
// screen with one world unit per pixel.
CameraPose defaultCamera();

// World to camera space (x right, y up, z forward).
glm::mat4 viewMatrix(const CameraPose& camera);
// Camera space to OpenGL clip space, depth -1 at the near plane, +1 at the far one.
glm::mat4 projectionMatrix();
// Translation after rotation about x, then y, then z (radians).
glm::mat4 modelMatrix(const float position[3], const float rotation[3]);
// A turn about the model's own y axis, applied before its placement.
glm::mat4 turnAboutY(float radians);

// Where the 4:3 picture lies in a window of the given size in pixels: the
// largest 4:3 rectangle that fits, centred (x and y from the bottom left);
// the rest of the window is black bars.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};
PictureRect fitPicture(int windowWidth, int windowHeight);

}  // namespace kovalmi::platform::sdl
