// Transient state of the coin field: not saved, zero at program start.
#pragma once

#include <cstdint>

#include "core/game_state.h"

namespace kovalmi {

// Spatial index of the coins that can push or be pushed (tiers 1..5), built
// at the start of every coin-field step: per tier a grid of 24 by 43 cells,
// its coins sorted by cell so that each row of a query is one run of slots.
// A coin stays in its cell while it keeps within kGridSlack of the cell's
// edges; one that moves further, changes tier, or has a NaN, infinite or huge
// coordinate is "loose" and read by every query of its tier. A push needs a
// distance of 30.00001 or less, so every coin a pusher can reach sits in a
// cell that comes within kGridQueryReach of it. Positions beyond the grid
// count in its border cells. Carries no meaning between steps.
constexpr int kGridTiers = 5;
// Cells are taller than wide: a query then reads three runs (rows) of
// about five cells instead of four or five runs of four.
constexpr float kGridCellX = 24.0f;
constexpr float kGridCellZ = 43.0f;
constexpr int kGridColumns = 28;  // x from kGridOriginX, kGridCellX units each
constexpr int kGridRows = 16;     // z from kGridOriginZ, kGridCellZ units each
constexpr float kGridOriginX = -16.0f;
constexpr float kGridOriginZ = 272.0f;
constexpr float kGridSlack = 12.0f;
constexpr float kGridQueryReach = 42.5f;  // 30.00001 + slack + rounding
constexpr float kGridReach = 1.0e6f;      // beyond this a coordinate makes a coin loose
constexpr int kGridCells = kGridTiers * kGridColumns * kGridRows;
// Queries read eight entries at a time: room for seven past the last slot.
constexpr int kGridEntries = kMaxCoins + 8;

// How a CoinGrid is built and queried: in the fast form where the build and
// processor have one (AVX2 on x86: cells eight slots at a time, push
// directions four at a time; WebAssembly's 128-bit SIMD in the browser), else
// and when set to Portable in the portable form (push directions two at a
// time). All leave the same bytes; tests set it to run both.
enum class CoinGridForm : uint8_t { Fast = 0, Portable = 1 };

struct CoinGrid {
  int16_t cellStart[kGridCells + 1];  // first entry of each cell in `sorted`
  // A query reads at least eight entries from its start, which can be
  // kMaxCoins: the entries past the table are read only, and masked off.
  int16_t sorted[kGridEntries];  // slots by cell; -1 where the coin went loose
  float sortedX[kGridEntries];   // current x and z of each entry; +inf where loose
  float sortedZ[kGridEntries];
  int16_t sortedAt[kMaxCoins];       // entry of each slot in `sorted`, -1 if none
  int16_t cellOf[kMaxCoins];         // scratch of the sort
  uint8_t indexedColumn[kMaxCoins];  // cell and tier each slot was indexed in
  uint8_t indexedRow[kMaxCoins];
  int8_t indexedTier[kMaxCoins];
  uint8_t looseTiers[kMaxCoins];         // bit k-1: the slot is in the loose list of tier k
  int16_t loose[kGridTiers][kMaxCoins];  // per tier, slots in the order they went loose
  int16_t looseCount[kGridTiers];
  int16_t looseTotal;    // entries in all loose lists
  int16_t looseAtBuild;  // of which there since the last rebuild (non-finite or huge)
  // Scratch: slots one push call moves. Eight at a time are stored, of which
  // only those found are counted: room for seven past the last coin.
  int16_t hits[kGridEntries];
  CoinGridForm form = CoinGridForm::Fast;
};

struct FieldState {
  int32_t currentCoin = 0;           // shared slot index of every slot scan
  int32_t launchCooldownFrames = 0;  // frames since the last launch, held at 5
  float pocketOffset = 0.0f;         // x offset of the sliding pocket
  float pocketVelocity = 0.0f;
  int32_t pocketDirection = 0;  // 0 velocity stepped toward +x, 1 toward -x
  float cameraY = 0.0f;         // eased 0 (normal view) .. 100 (bonus view)
  float cameraZ = 0.0f;         // eased 100 (normal view) .. 0 (bonus view)
  CoinGrid grid{};              // push index of the coin-field step
};

}  // namespace kovalmi
