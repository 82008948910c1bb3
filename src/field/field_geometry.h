// The coin field's geometry and speeds, in world units and units per frame
// (x across the machine with its centre line at 320, y up, z away from the
// player). The pusher's face and the upper table's front edge are the same
// line, kTableEdgeZ in front of the pusher table's offset.
#pragma once

namespace kovalmi::field {

// Upper stage: the pusher table and its walls.
constexpr float kTableEdgeZ = 565.0f;     // front edge and pusher face, from pusherOffset
constexpr float kTableLeftWall = 175.0f;  // side walls of the table and the back of the lower stage
constexpr float kTableRightWall = 465.0f;
constexpr float kTableBackWall = 880.0f;

// Lower stage: the back part between the side walls, the wide front part.
constexpr float kStageWideningZ = 575.0f;   // front of the side walls; LowerBack becomes LowerFront
constexpr float kStageFrontEdgeZ = 330.0f;  // coins in front of it fall toward the tray
constexpr float kStageLeftEdge = 45.0f;     // coins at or beyond a side edge are lost
constexpr float kStageRightEdge = 600.0f;
// The blocks in the front corners and the sides of the opening between them.
constexpr float kCornerBlockZ = 385.0f;
constexpr float kLeftCornerBlockX = 85.0f;
constexpr float kRightCornerBlockX = 550.0f;
constexpr float kOpeningZ = 375.0f;
constexpr float kOpeningLeftX = 105.0f;
constexpr float kOpeningRightTestX = 525.0f;  // tested at 525, set to 535
constexpr float kOpeningRightX = 535.0f;

// Coins entering: the chute and the special-coin entry along the back.
constexpr float kChuteStep = 10.0f;        // chute coins slide toward -x
constexpr float kBarClearance = 175.0f;    // chute coins drop at the bar's offset plus this
constexpr float kBarPushOutX = 190.0f;     // high dropping coins are kept right of the bar edge
constexpr float kBarReachY = -215.0f;      // dropping coins at or above it meet the bar
constexpr float kSpecialEntryStep = 5.0f;  // special coins slide in toward -z
constexpr float kEntryEndZ = 870.0f;       // where sliding-in special coins start to drop

// Launched coins fly toward the back and drop where the flight ends.
constexpr float kFlightStep = 30.0f;
constexpr int kFlightEndZ = 870;  // minus a draw of 0..10 each flying frame

// Heights: dropping onto the table, falling to the lower stage, the tray.
constexpr float kDropStep = 5.0f;
constexpr float kTableLandingY = -255.0f;  // a dropping coin lands below this
constexpr float kUpperTierY = -250.0f;     // height of a coin landing in tier 2
constexpr float kFallStep = 5.0f;
constexpr float kLowerLandingY = -265.0f;                 // a falling coin lands below this
constexpr float kTierY[3] = {-280.0f, -275.0f, -270.0f};  // lower tiers 3, 4, 5
constexpr float kOutStep = 20.0f;                         // falling out toward the tray
constexpr float kTrayY = -500.0f;                         // below it a coin has reached the tray

// The sliding pocket's mouth, relative to pocketOffset, and its height.
constexpr float kPocketMouthLeft = 50.0f;
constexpr float kPocketMouthRight = 85.0f;
constexpr float kPocketMouthY = -340.0f;  // a falling coin at or below it can be caught
constexpr int kMaxSpinStock = 4;

}  // namespace kovalmi::field
