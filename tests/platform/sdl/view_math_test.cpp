// The projection and camera the scene was composed for.
#include "platform/sdl/view_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kovalmi::platform::sdl {
namespace {

// World point to screen pixel (x right, y down from the top left) and depth -1..1.
glm::vec3 toScreen(const CameraPose& camera, glm::vec3 world) {
  const glm::vec4 clip = projectionMatrix() * viewMatrix(camera) * glm::vec4(world, 1.0f);
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {(ndc.x + 1.0f) * 320.0f, (1.0f - ndc.y) * 240.0f, ndc.z};
}

TEST(ViewMath, ClipPlanesComeFromTheScreenHeight) {
  EXPECT_FLOAT_EQ(kEyeDistance, 415.6922f);
  EXPECT_FLOAT_EQ(kNearPlane, 41.56922f);
  EXPECT_FLOAT_EQ(kFarPlane, 20415.691f);
}

TEST(ViewMath, GameCameraLooksThirtyDegreesDown) {
  const CameraPose c = cameraFromAngles(320.0f, 0.0f, 100.0f, 0.5235988f, 0.0f, 0.0f);
  EXPECT_NEAR(c.direction.x, 0.0f, 1e-6f);
  EXPECT_NEAR(c.direction.y, -0.5f, 1e-6f);
  EXPECT_NEAR(c.direction.z, 0.8660254f, 1e-6f);
  EXPECT_NEAR(c.up.x, 0.0f, 1e-6f);
  EXPECT_NEAR(c.up.y, 0.8660254f, 1e-6f);
  EXPECT_NEAR(c.up.z, 0.5f, 1e-6f);
  // The point straight ahead lies at the picture's centre.
  const glm::vec3 s = toScreen(c, c.position + 500.0f * c.direction);
  EXPECT_NEAR(s.x, 320.0f, 1e-3f);
  EXPECT_NEAR(s.y, 240.0f, 1e-3f);
}

TEST(ViewMath, DirectionFollowsBothAngles) {
  const float cases[][2] = {
      {0.0f, 0.0f}, {0.3f, 1.0f}, {-0.7f, -2.5f}, {1.2f, std::numbers::pi_v<float>}};
  for (const auto& [v, h] : cases) {
    const CameraPose c = cameraFromAngles(0, 0, 0, v, h, 0.0f);
    EXPECT_NEAR(c.direction.x, std::cos(v) * std::sin(h), 1e-6f) << v << " " << h;
    EXPECT_NEAR(c.direction.y, -std::sin(v), 1e-6f);
    EXPECT_NEAR(c.direction.z, std::cos(v) * std::cos(h), 1e-6f);
    EXPECT_NEAR(glm::dot(c.direction, c.up), 0.0f, 1e-6f);
    EXPECT_GT(c.up.y, 0.0f);  // never upside down for |v| < π/2
  }
}

TEST(ViewMath, TwistTurnsThePictureAboutTheViewAxis) {
  const CameraPose c = cameraFromAngles(0, 0, 0, 0.0f, 0.0f, std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(c.direction.z, 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(c.up.x), 1.0f, 1e-6f);
}

// With the default camera the plane z = 0 maps one world unit to one pixel,
// world y = 0 at the bottom of the picture.
TEST(ViewMath, DefaultCameraMapsPlaneZeroToPixels) {
  const CameraPose c = defaultCamera();
  const float points[][2] = {{320, 240}, {0, 0}, {640, 480}, {10, 450}, {600, 30}};
  for (const auto& [x, y] : points) {
    const glm::vec3 s = toScreen(c, {x, y, 0.0f});
    EXPECT_NEAR(s.x, x, 1e-3f);
    EXPECT_NEAR(s.y, 480.0f - y, 1e-3f);
  }
}

TEST(ViewMath, DepthRunsFromNearToFarPlane) {
  const CameraPose c = defaultCamera();
  const float eyeZ = c.position.z;
  EXPECT_NEAR(toScreen(c, {320, 240, eyeZ + kNearPlane}).z, -1.0f, 1e-5f);
  EXPECT_NEAR(toScreen(c, {320, 240, eyeZ + kFarPlane}).z, 1.0f, 1e-4f);
  // Further away is deeper: z points away from the viewer.
  EXPECT_LT(toScreen(c, {320, 240, 0}).z, toScreen(c, {320, 240, 100}).z);
}

TEST(ViewMath, WorldIsLeftHandedOnScreen) {
  // From the game's camera: +x is to the right, +y is up.
  const CameraPose c = cameraFromAngles(320, 0, 100, 0.5235988f, 0, 0);
  const glm::vec3 centre = toScreen(c, {320, -300, 600});
  EXPECT_GT(toScreen(c, {420, -300, 600}).x, centre.x);
  EXPECT_LT(toScreen(c, {320, -200, 600}).y, centre.y);
  // Nearer points on the floor (smaller z) lie lower in the picture.
  EXPECT_GT(toScreen(c, {320, -300, 400}).y, centre.y);
}

TEST(ViewMath, HalfTurnAboutYMirrorsXAndZ) {
  const float position[3] = {320, -300, 600};
  const float rotation[3] = {0, std::numbers::pi_v<float>, 0};
  const glm::mat4 m = modelMatrix(position, rotation);
  const glm::vec4 p = m * glm::vec4(10, 20, 30, 1);
  EXPECT_NEAR(p.x, 310.0f, 1e-4f);
  EXPECT_NEAR(p.y, -280.0f, 1e-4f);
  EXPECT_NEAR(p.z, 570.0f, 1e-4f);
  const float none[3] = {0, 0, 0};
  const glm::vec4 q = modelMatrix(position, none) * glm::vec4(10, 20, 30, 1);
  EXPECT_EQ(q, glm::vec4(330, -280, 630, 1));
}

// The 4:3 picture in windows of every shape: bars beside or above it, centred.
TEST(ViewMath, PictureFitsTheWindowWithItsShapeKept) {
  const struct {
    int windowWidth, windowHeight;
    PictureRect expected;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1920, 1080, {240, 0, 1440, 1080}},
      {1600, 900, {200, 0, 1200, 900}}, {1280, 1024, {0, 32, 1280, 960}},
      {1366, 768, {171, 0, 1024, 768}}, {200, 120, {20, 0, 160, 120}},
  };
  for (const auto& c : cases) {
    const PictureRect r = fitPicture(c.windowWidth, c.windowHeight);
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
              std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
        << c.windowWidth << " x " << c.windowHeight;
  }
}

}  // namespace
}  // namespace kovalmi::platform::sdl
