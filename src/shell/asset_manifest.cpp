/*
 * Walks one table from top to bottom, loads each file according to its kind and stores the
 * resulting handle in AssetHandles. A row reaches its destination through a function pointer and
 * may name a second function that makes duplicates right after the load. Those functions read
 * handles stored earlier, so the order of rows matters: duplicateCoinSlots hangs on the last coin
 * row but copies coinKindModel[0], loaded four rows before it.
 */
#include "shell/asset_manifest.h"

namespace kovalmi {
namespace {

enum class AssetKind { Model, Image, Sound };

using HandleOf = int* (*)(AssetHandles&);
using Afterwards = void (*)(AssetHandles&, Kit&);

// Turns a member pointer fixed at compile time into a plain function, so that a constexpr row can
// name its destination before an AssetHandles exists.
template <int AssetHandles::*handle>
int* field(AssetHandles& a) {
  return &(a.*handle);
}
// The same for one element of an array member: element<&A::coinKindModel, 3> gives the address of
// coinKindModel[3]. The index is not checked against the array's size.
template <auto array, int i>
int* element(AssetHandles& a) {
  return &(a.*array)[i];
}

// The reels are duplicated centre first, then left, then right.
void duplicateReels(AssetHandles& a, Kit& kit) {
  // Index 1 is the centre: drawScene places indexes 0, 1 and 2 at x = 230, 320 and 410.
  a.reelModel[1] = kit.duplicateModel(a.reelSourceModel);
  a.reelModel[0] = kit.duplicateModel(a.reelSourceModel);
  a.reelModel[2] = kit.duplicateModel(a.reelSourceModel);
}

// A position is stored with the model, and drawScene draws each ordinary coin where its own model
// was last placed. Sharing one model would draw a coin at the previous coin's place.
void duplicateCoinSlots(AssetHandles& a, Kit& kit) {
  for (int& slot : a.coinSlotModel) slot = kit.duplicateModel(a.coinKindModel[0]);
}

struct AssetFile {
  AssetKind kind;
  // Gives the address to fill within the AssetHandles passed in, so the table itself holds no
  // state.
  HandleOf handle;
  const char* path;
  Afterwards afterwards = nullptr;  // duplicates made right after this load
};

using A = AssetHandles;
constexpr AssetKind kModel = AssetKind::Model;
constexpr AssetKind kImage = AssetKind::Image;
constexpr AssetKind kSound = AssetKind::Sound;

// Every asset file, in load order, with the handle it loads into.
constexpr AssetFile kAssetFiles[] = {
    {kModel, field<&A::cabinetModel>, "data\\push1\\dai.mqo"},
    {kModel, field<&A::pusherModel>, "data\\push1\\push.mqo"},
    {kModel, field<&A::launcherModel>, "data\\push1\\wa.mqo"},
    {kModel, field<&A::dispenserBarModel>, "data\\push1\\ber.mqo"},
    {kModel, field<&A::pocketModel>, "data\\push1\\ll.mqo"},
    {kModel, field<&A::winnerDisplayModel>, "data\\push1\\winer.mqo"},
    {kModel, field<&A::bonusAdvanceModel>, "data\\push1\\susumu.mqo"},
    {kModel, field<&A::mascotModel>, "data\\push1\\dooll.mqo"},
    {kModel, field<&A::starLampsModel>, "data\\push1\\hosi.mqo"},
    {kModel, field<&A::reelSourceModel>, "data\\push1\\loo.mqo", duplicateReels},
    {kModel, field<&A::spinLampsModel>, "data\\push1\\ranp.mqo"},
    {kModel, element<&A::coinKindModel, 0>, "data\\push1\\coin.mqo"},
    {kModel, element<&A::coinKindModel, 1>, "data\\push1\\coin1.mqo"},
    {kModel, element<&A::coinKindModel, 2>, "data\\push1\\coin2.mqo"},
    {kModel, element<&A::coinKindModel, 3>, "data\\push1\\coin3.mqo"},
    {kModel, element<&A::coinKindModel, 4>, "data\\push1\\coin4.mqo", duplicateCoinSlots},
    {kImage, element<&A::reelSymbolImage, 0>, "image\\image\\loo01.png"},
    {kImage, element<&A::reelSymbolImage, 1>, "image\\image\\loo02.png"},
    {kImage, element<&A::reelSymbolImage, 2>, "image\\image\\loo03.png"},
    {kImage, element<&A::reelSymbolImage, 3>, "image\\image\\loo04.png"},
    {kImage, element<&A::reelSymbolImage, 4>, "image\\image\\loo05.png"},
    {kImage, element<&A::reelSymbolImage, 5>, "image\\image\\loo06.png"},
    {kImage, element<&A::reelSymbolImage, 6>, "image\\image\\loo07.png"},
    {kImage, element<&A::reelSymbolImage, 7>, "image\\image\\loo08.png"},
    {kSound, field<&A::launchSound>, "image\\Sound\\kouka1.wav"},
    {kSound, field<&A::trayCoinSound>, "image\\Sound\\kouka2.wav"},
    {kSound, field<&A::dispenserDropSound>, "image\\Sound\\kouka3.wav"},
    {kSound, field<&A::specialDropSound>, "image\\Sound\\kouka4.wav"},
    {kSound, field<&A::chimeSound>, "image\\Sound\\kouka5.wav"},
    {kSound, field<&A::pocketCatchSound>, "image\\Sound\\kouka6.wav"},
    {kSound, field<&A::reelSpinSound>, "image\\Sound\\kouka7.wav"},
    {kSound, field<&A::reelStopSound>, "image\\Sound\\kouka8.wav"},
    {kSound, field<&A::awardSound>, "image\\Sound\\kouka9.wav"},
    {kSound, field<&A::timeUpSound>, "image\\Sound\\kouka10.wav"},
    {kSound, field<&A::bonusMusic>, "image\\Sound\\midi1.wav"},
    {kSound, field<&A::backgroundMusic>, "image\\Sound\\midi2.ogg"},
};

// The kit's result is passed on as it is, so a failure value ends up in the handle.
int load(Kit& kit, const AssetFile& f) {
  switch (f.kind) {
    case AssetKind::Model:
      return kit.loadModel(f.path);
    case AssetKind::Image:
      return kit.loadImage(f.path, kImageNoFlags);
    case AssetKind::Sound:
      return kit.loadSound(f.path, kSoundPlayBuffers, kNoUnionHandle);
  }
  // Each enumerator returns above; this covers a value outside the enum.
  return -1;
}

}  // namespace

// A failed load doesn't end the walk. Its result is stored like a good one, and the row's
// duplicates are still attempted from the stored handles.
void loadAllAssets(Machine& m, Kit& kit) {
  for (const AssetFile& f : kAssetFiles) {
    *f.handle(m.assets) = load(kit, f);
    if (f.afterwards) f.afterwards(m.assets, kit);
  }
}

}  // namespace kovalmi
