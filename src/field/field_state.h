// Transient state of the coin field: not saved, zero at program start.
#pragma once

#include <cstdint>

namespace kovalmi {

struct FieldState {
  int32_t currentCoin = 0;     // shared slot index of every slot scan
  int32_t launchCooldown = 0;  // frames since the last launch, held at 5
  float pocketOffset = 0.0f;   // x offset of the sliding pocket
  float pocketVelocity = 0.0f;
  int32_t pocketDirection = 0;  // 0 velocity stepped toward +x, 1 toward -x
  float cameraY = 0.0f;         // eased 0 (normal view) .. 100 (bonus view)
  float cameraZ = 0.0f;         // eased 100 (normal view) .. 0 (bonus view)
};

}  // namespace kovalmi
