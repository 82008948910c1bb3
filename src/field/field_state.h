// Transient state of the coin field: not saved, zero at program start.
#pragma once

#include <cstdint>

namespace kovalmi {

// Spatial index of the coins that can push or be pushed (tiers 1..5): per
// tier a grid of 32-unit cells, each an intrusive doubly linked list of slots,
// plus one list per tier for coins with a NaN or infinite coordinate. A coin
// can only push another one less than 30.00001 units away, so with 32-unit
// cells every possible partner lies in the 3 x 3 block around the pusher's
// cell. Rebuilt at the start of every coin-field step and kept current as
// coins move, so it carries no meaning between steps.
constexpr int kGridTiers = 5;
constexpr int kGridColumns = 32;  // x from kGridOriginX, 32 units each
constexpr int kGridRows = 32;     // z from kGridOriginZ, 32 units each
constexpr float kGridOriginX = -192.0f;
constexpr float kGridOriginZ = 128.0f;
constexpr int kGridCellsPerTier = kGridColumns * kGridRows + 1;  // last: the unbounded list
constexpr int kGridHeads = kGridTiers * kGridCellsPerTier;

struct CoinGrid {
  int16_t head[kGridHeads];   // first slot of each list, -1 when empty
  int16_t next[1000];         // list links per slot, -1 at the ends
  int16_t prev[1000];
  int16_t cell[1000];         // list holding the slot, -1 when not indexed
  int16_t pushed[1000];       // scratch: slots moved by one push call
};

struct FieldState {
  int32_t currentCoin = 0;     // shared slot index of every slot scan
  int32_t launchCooldown = 0;  // frames since the last launch, held at 5
  float pocketOffset = 0.0f;   // x offset of the sliding pocket
  float pocketVelocity = 0.0f;
  int32_t pocketDirection = 0;  // 0 velocity stepped toward +x, 1 toward -x
  float cameraY = 0.0f;         // eased 0 (normal view) .. 100 (bonus view)
  float cameraZ = 0.0f;         // eased 100 (normal view) .. 0 (bonus view)
  CoinGrid grid{};              // push index of the coin-field step
};

}  // namespace kovalmi
