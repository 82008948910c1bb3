// The machine's content: every file of the game folder, made from code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace kovalmi::content {

struct OutputFile {
  std::string path;  // relative to the game folder, '/' separated
  std::vector<uint8_t> bytes;
};
using Files = std::vector<OutputFile>;

// The back panel, world x 30..610 and y -238..90, painted at this many
// texels per world unit.
constexpr float kPanelTexelsPerUnit = 2.0f;
constexpr float kPanelLeft = 30.0f, kPanelRight = 610.0f, kPanelBottom = -238.0f, kPanelTop = 90.0f;

// Reel strip: symbols 7, 0, 1, ..., 7, 0 from the top, one square tile each,
// so every symbol has both neighbours on the strip.
constexpr int kReelTile = 128;
constexpr int kReelTiles = 10;
// Display atlases: one tile per frame, stacked from the top.
constexpr int kDisplayTileWidth = 256, kDisplayTileHeight = 80;
constexpr int kWinerFrames = 11, kSusumuFrames = 13;

// A reel symbol (0 pays 80, 1 50, 2 30, 3 20, 4 10, 5 3, 6 the bonus,
// 7 the special coin) centred at (cx, cy) in a square of side `size`.
void paintReelSymbol(Canvas& canvas, int symbol, float cx, float cy, float size);

void addTextures(Files& files);     // data/push1/*.png
void addImages(Files& files);       // image/image/loo01.png .. loo08.png
void addModels(Files& files);       // data/push1/*.mqo
void addSounds(Files& files);       // image/Sound/*
void addFactorySave(Files& files);  // data/push1/Savedata2.dat
// The program's icon at each of kIconSizes px: icons/kovalmi-SIZE.png. Not
// read by the game; installed into the desktop's icon theme, and the 48 px
// one is compiled into the program as its window icon.
constexpr int kIconSizes[] = {48, 128, 256};
void addIcons(Files& files);

}  // namespace kovalmi::content
