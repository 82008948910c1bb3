#include "shell/asset_manifest.h"

#include <cstdio>

namespace kovalmi {

void loadAllAssets(Machine& m, Kit& kit) {
  AssetHandles& a = m.assets;
  a.dai = kit.loadModel("data\\push1\\dai.mqo");
  a.push = kit.loadModel("data\\push1\\push.mqo");
  a.wa = kit.loadModel("data\\push1\\wa.mqo");
  a.ber = kit.loadModel("data\\push1\\ber.mqo");
  a.ll = kit.loadModel("data\\push1\\ll.mqo");
  a.winer = kit.loadModel("data\\push1\\winer.mqo");
  a.susumu = kit.loadModel("data\\push1\\susumu.mqo");
  a.dooll = kit.loadModel("data\\push1\\dooll.mqo");
  a.hosi = kit.loadModel("data\\push1\\hosi.mqo");
  a.loo = kit.loadModel("data\\push1\\loo.mqo");
  // The reels are duplicated centre first, then left, then right.
  a.reelModel[1] = kit.duplicateModel(a.loo);
  a.reelModel[0] = kit.duplicateModel(a.loo);
  a.reelModel[2] = kit.duplicateModel(a.loo);
  a.ranp = kit.loadModel("data\\push1\\ranp.mqo");
  a.coin = kit.loadModel("data\\push1\\coin.mqo");
  a.coin1 = kit.loadModel("data\\push1\\coin1.mqo");
  a.coin2 = kit.loadModel("data\\push1\\coin2.mqo");
  a.coin3 = kit.loadModel("data\\push1\\coin3.mqo");
  a.coin4 = kit.loadModel("data\\push1\\coin4.mqo");
  a.coinKindModel[0] = a.coin;
  a.coinKindModel[1] = a.coin1;
  a.coinKindModel[2] = a.coin2;
  a.coinKindModel[3] = a.coin3;
  a.coinKindModel[4] = a.coin4;
  for (int& slot : a.coinSlotModel) slot = kit.duplicateModel(a.coin);

  char path[64];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(path, sizeof path, "image\\image\\loo%02d.png", i + 1);
    a.looImage[i] = kit.loadImage(path, 0);
  }
  int* const effects[10] = {&a.kouka1, &a.kouka2, &a.kouka3, &a.kouka4, &a.kouka5,
                            &a.kouka6, &a.kouka7, &a.kouka8, &a.kouka9, &a.kouka10};
  for (int i = 0; i < 10; ++i) {
    std::snprintf(path, sizeof path, "image\\Sound\\kouka%d.wav", i + 1);
    *effects[i] = kit.loadSound(path, 3, -1);
  }
  a.midi1 = kit.loadSound("image\\Sound\\midi1.wav", 3, -1);
  a.midi2 = kit.loadSound("image\\Sound\\midi2.ogg", 3, -1);
}

}  // namespace kovalmi
