// The sixteen models, each designed in world coordinates where the game
// draws it (see docs/content.md for the machine's map).
#include <cmath>
#include <string>

#include "content.h"
#include "mqo_builder.h"

namespace kovalmi::content {

namespace {

constexpr float kPi = 3.14159265358979f;

void add(Files& files, const std::string& name, const ModelBuilder& model) {
  const std::string text = model.toText();
  files.push_back({"data/push1/" + name + ".mqo", std::vector<uint8_t>(text.begin(), text.end())});
}

Material paint(const char* name, Rgba color, float emissive = 0.0f) {
  Material m;
  m.name = name;
  m.color = color;
  m.emissive = emissive;
  return m;
}

Material shiny(const char* name, Rgba color, float specular, float power) {
  Material m = paint(name, color);
  m.specular = specular;
  m.power = power;
  return m;
}

Material textured(const char* name, const char* file, float emissive = 0.0f) {
  Material m = paint(name, rgb(255, 255, 255), emissive);
  m.texture = file;
  return m;
}

// A horizontal textured floor split into tiles, each carrying the whole texture.
void tiledTop(MeshObject& o, float x0, float x1, float z0, float z1, float y, int nx, int nz,
              int material) {
  const float dx = (x1 - x0) / static_cast<float>(nx), dz = (z1 - z0) / static_cast<float>(nz);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j)
      o.quad({x0 + dx * static_cast<float>(i), y, z0 + dz * static_cast<float>(j)}, {dx, 0, 0},
             {0, 0, dz}, material);
}

UvRect tile(int index, int count) {
  // Half a texel in from the edges so neighbouring tiles never bleed in.
  const float pad = 0.5f / (static_cast<float>(count) * 80.0f);
  return {0.002f, static_cast<float>(index) / static_cast<float>(count) + pad, 0.998f,
          static_cast<float>(index + 1) / static_cast<float>(count) - pad};
}

// --- dai: the cabinet and every fixed part ----------------------------------
ModelBuilder makeDai() {
  ModelBuilder m(kMachinePlacement);
  Material cabinetPaint = textured("cabinet", "cabinet.png");
  cabinetPaint.specular = 0.3f;
  cabinetPaint.power = 12;
  const int cabinet = m.material(cabinetPaint);
  Material polished = textured("chrome", "chrome.png", 0.1f);
  polished.specular = 0.8f;
  polished.power = 40;
  const int chrome = m.material(polished);
  // The pocket rail under the player's hands: dark smoked metal, so the
  // texts over it in the bonus view stay legible.
  Material smokedMetal = textured("smoked", "smoked.png");
  smokedMetal.specular = 0.25f;
  smokedMetal.power = 30;
  const int smoked = m.material(smokedMetal);
  const int gold = m.material(shiny("gold", rgb(235, 180, 50), 0.6f, 20));
  const int floor = m.material(textured("floor", "floor.png"));
  const int panel = m.material(textured("panel", "panel.png", 0.35f));
  const int dark = m.material(paint("dark", rgb(18, 18, 24)));
  const int acrylic = m.material(shiny("wall", rgb(70, 110, 200), 0.7f, 25));
  const int sign = m.material(textured("sign", "sign.png", 0.4f));

  // Lower stage: front part (x 45..600, front edge z 330) and back part
  // between the side walls, under the pusher. Coins lie on y -280.
  MeshObject& stage = m.object("stage", 30.0f);
  tiledTop(stage, 45, 600, 330, 590, -280, 4, 2, floor);
  stage.box({45, -300, 330}, {600, -280, 590}, chrome, "+y");
  tiledTop(stage, 140, 500, 590, 1250, -280, 2, 4, floor);
  stage.box({140, -300, 590}, {500, -280, 1250}, chrome, "+y-z");
  // Corner blocks and the sides of the front opening.
  stage.box({45, -300, 330}, {90, -250, 370}, gold);
  stage.box({550, -300, 330}, {600, -250, 370}, gold);
  // Side walls of the pusher table and of the stage behind z 575.
  stage.box({140, -300, 575}, {160, -195, 1250}, acrylic);
  stage.box({480, -300, 575}, {500, -195, 1250}, acrylic);
  stage.box({140, -197, 575}, {160, -193, 1250}, chrome);
  stage.box({480, -197, 575}, {500, -193, 1250}, chrome);
  // Decks beside the walls, behind the wide front part.
  stage.box({30, -300, 590}, {140, -238, 940}, cabinet);
  stage.box({500, -300, 590}, {610, -238, 940}, cabinet);
  stage.box({30, -240, 586}, {140, -236, 596}, gold);
  stage.box({500, -240, 586}, {610, -236, 596}, gold);
  // Dark slot the pusher slides into.
  stage.quad({140, -300, 1250}, {360, 0, 0}, {0, 62, 0}, dark);

  // Cabinet: sides, the recessed front under the stage, tray and pocket rail.
  MeshObject& body = m.object("cabinet", 20.0f);
  body.box({-60, -600, 200}, {30, 170, 1000}, cabinet);
  body.box({610, -600, 200}, {700, 170, 1000}, cabinet);
  body.box({30, -600, 200}, {36, 170, 216}, gold);
  body.box({604, -600, 200}, {610, 170, 216}, gold);
  body.quad({30, -560, 350}, {580, 0, 0}, {0, 260, 0}, cabinet);
  body.box({30, -396, 305}, {610, -389, 345}, smoked);
  body.box({30, -545, 190}, {610, -530, 350}, dark);
  body.box({30, -545, 180}, {610, -490, 190}, cabinet);
  body.box({30, -492, 178}, {610, -488, 192}, gold);

  // Back panel carrying the displays, with the reel bezel standing out of it.
  MeshObject& back = m.object("panel", 20.0f);
  back.quad({kPanelLeft, kPanelBottom, 910}, {kPanelRight - kPanelLeft, 0, 0},
            {0, kPanelTop - kPanelBottom, 0}, panel);
  back.box({kPanelLeft, kPanelBottom, 910}, {kPanelRight, kPanelTop, 940}, cabinet, "-z");
  back.box({186, -59, 896}, {454, -54, 910}, gold);
  back.box({186, -166, 896}, {454, -161, 910}, gold);
  back.box({186, -161, 896}, {191, -59, 910}, gold);
  back.box({449, -161, 896}, {454, -59, 910}, gold);
  back.box({271, -161, 902}, {279, -59, 910}, chrome);
  back.box({361, -161, 902}, {369, -59, 910}, chrome);
  // Top sign.
  back.quad({-60, 90, 880}, {760, 0, 0}, {0, 80, 0}, sign);
  back.box({-60, 90, 880}, {700, 170, 960}, cabinet, "-z");

  // Chute: paid coins come out of the payout unit at the right and slide
  // toward -x at y -175, z 870, onto the dispenser bar.
  MeshObject& chute = m.object("chute", 20.0f);
  chute.box({470, -183, 852}, {610, -175, 888}, chrome);
  chute.box({470, -175, 886}, {610, -163, 892}, chrome);
  // Kept low so the star lamps above it stay in sight.
  chute.box({470, -175, 845}, {610, -150, 905}, gold);
  chute.box({466, -175, 855}, {470, -160, 885}, dark);
  // Entry shelf of the special coins (x 320, from z 935, y -215).
  chute.box({302, -221, 860}, {338, -215, 945}, chrome);
  return m;
}

// --- push: the pusher table, front edge at world z 565 + pusherOffset ------
ModelBuilder makePush() {
  ModelBuilder m(kMachinePlacement);
  const int top = m.material(textured("table", "table.png"));
  const int face = m.material(textured("face", "face.png", 0.15f));
  const int side = m.material(shiny("side", rgb(200, 205, 215), 0.8f, 30));
  MeshObject& o = m.object("pusher", 20.0f);
  o.quad({161, -256, 565}, {318, 0, 0}, {0, 0, 675}, top);
  o.quad({161, -281, 565}, {318, 0, 0}, {0, 25, 0}, face);
  o.box({161, -281, 565}, {479, -256, 1240}, side, "+y-z");
  return m;
}

// --- wa: the launcher's drop marker, drawn at (launcherX, -216, 880) -------
ModelBuilder makeWa() {
  ModelBuilder m(Placement{{320, -216, 880}, true});
  const int glow = m.material(paint("marker", rgb(80, 255, 120), 0.8f));
  MeshObject& o = m.object("marker", 10.0f);
  // An arrow above the dispenser bar points down at the drop point; the ring
  // around the drop point shows from above.
  o.face({{320, -136, 878}, {310, -146, 878}, {330, -146, 878}}, glow, {}, {0, 0, -1});
  o.quad({316, -158, 878}, {8, 0, 0}, {0, 12, 0}, glow);
  o.annulus({320, -215.5f, 880}, 21, 17, 24, glow);
  for (int i = 0; i < 4; ++i) {
    const float a = kPi / 4 + kPi / 2 * static_cast<float>(i);
    const float c = std::cos(a), s = std::sin(a);
    const Vec3 tipPoint{320 + 24 * c, -215.5f, 880 + 24 * s};
    const Vec3 left{320 + 34 * c - 5 * s, -215.5f, 880 + 34 * s + 5 * c};
    const Vec3 right{320 + 34 * c + 5 * s, -215.5f, 880 + 34 * s - 5 * c};
    o.face({tipPoint, left, right}, glow, {}, {0, 1, 0});
  }
  return m;
}

// --- ber: the dispenser bar, left edge at world x 175 + barOffset ----------
ModelBuilder makeBer() {
  ModelBuilder m(kMachinePlacement);
  const int chrome = m.material(shiny("bar", rgb(210, 215, 225), 0.8f, 30));
  const int edge = m.material(paint("edge", rgb(255, 120, 20), 0.6f));
  MeshObject& o = m.object("bar", 20.0f);
  o.box({180, -183, 852}, {425, -175, 888}, chrome);
  o.box({175, -183, 852}, {180, -175, 888}, edge);
  o.box({175, -175, 886}, {425, -163, 892}, chrome);
  return m;
}

// --- ll: the sliding pocket, mouth at world x 50..85 + pocketOffset --------
ModelBuilder makeLl() {
  ModelBuilder m(kMachinePlacement);
  const int cup = m.material(shiny("pocket", rgb(255, 140, 20), 0.5f, 20));
  const int glow = m.material(paint("rim", rgb(255, 240, 120), 0.7f));
  const int inside = m.material(paint("inside", rgb(40, 20, 10)));
  MeshObject& o = m.object("pocket", 20.0f);
  o.box({42, -389, 305}, {50, -340, 345}, cup);
  o.box({85, -389, 305}, {93, -340, 345}, cup);
  o.box({50, -389, 341}, {85, -336, 345}, cup);
  o.box({50, -389, 301}, {85, -350, 305}, cup);
  o.box({50, -389, 305}, {85, -385, 341}, inside);
  o.box({42, -340, 305}, {50, -337, 345}, glow);
  o.box({85, -340, 305}, {93, -337, 345}, glow);
  return m;
}

// --- display models, one Object per frame ----------------------------------
ModelBuilder makeWiner() {
  ModelBuilder m(kMachinePlacement);
  const int screen = m.material(textured("winner", "winer.png", 0.9f));
  for (int f = 0; f < kWinerFrames; ++f)
    m.object("win" + std::to_string(f), 0.0f)
        .quad({245, -55, 906}, {150, 0, 0}, {0, 46, 0}, screen, tile(f, kWinerFrames));
  return m;
}

ModelBuilder makeSusumu() {
  ModelBuilder m(kMachinePlacement);
  const int screen = m.material(textured("advance", "susumu.png", 0.9f));
  for (int f = 0; f < kSusumuFrames; ++f)
    m.object("step" + std::to_string(f), 0.0f)
        .quad({49, -56, 906}, {162, 0, 0}, {0, 48, 0}, screen, tile(f, kSusumuFrames));
  return m;
}

ModelBuilder makeHosi() {
  ModelBuilder m(kMachinePlacement);
  const int off = m.material(shiny("star_off", rgb(110, 80, 20), 0.4f, 15));
  const int on = m.material(paint("star_on", rgb(255, 230, 60), 0.9f));
  const float xs[3] = {475, 517, 559};
  for (int f = 0; f < 6; ++f)
    m.object("star" + std::to_string(f), 10.0f)
        .star({xs[f % 3], -117, f < 3 ? 908.0f : 907.8f}, 18, 7.5f, 5, 5, f < 3 ? off : on);
  return m;
}

ModelBuilder makeRanp() {
  ModelBuilder m(kMachinePlacement);
  const int off = m.material(shiny("lamp_off", rgb(70, 16, 16), 0.6f, 25));
  Material lit = shiny("lamp_on", rgb(255, 110, 40), 0.6f, 25);
  lit.emissive = 0.7f;
  const int on = m.material(lit);
  const float xs[4] = {78, 106, 134, 162};
  for (int f = 0; f < 8; ++f)
    m.object("lamp" + std::to_string(f), 60.0f)
        .dome({xs[f % 4], -117, f < 4 ? 909.0f : 908.8f}, 11, 12, 4, f < 4 ? off : on);
  return m;
}

// A reel drum, axis along x at y -110, z 955, radius 60; the window shows
// 45 degrees of strip above and below the symbol in front.
ModelBuilder makeLoo() {
  ModelBuilder m(kMachinePlacement);
  const int strip = m.material(textured("reel", "reel.png", 0.5f));
  constexpr int kSteps = 8;
  constexpr float kHalfAngle = kPi / 4;
  for (int k = 0; k < 8; ++k) {
    MeshObject& o = m.object("reel" + std::to_string(k), 60.0f);
    const float centreV = (static_cast<float>(k) + 1.5f) / kReelTiles;
    const auto at = [](float x, float a) {
      return Vec3{x, -110 + 60 * std::sin(a), 955 - 60 * std::cos(a)};
    };
    for (int i = 0; i < kSteps; ++i) {
      const float a0 = -kHalfAngle + 2 * kHalfAngle * static_cast<float>(i) / kSteps;
      const float a1 = -kHalfAngle + 2 * kHalfAngle * static_cast<float>(i + 1) / kSteps;
      // One symbol per 45 degrees; up the drum is up the strip.
      const float v0 = centreV - a0 / kHalfAngle / kReelTiles;
      const float v1 = centreV - a1 / kHalfAngle / kReelTiles;
      const Vec3 out = at(320, (a0 + a1) / 2) - Vec3{320, -110, 955};
      o.face({at(288, a0), at(288, a1), at(352, a1), at(352, a0)}, strip,
             {{0, v0}, {0, v1}, {1, v1}, {1, v0}}, out);
    }
  }
  return m;
}

// --- coins: radius 15, 5 thick, standing on their y -------------------------
ModelBuilder coinModel(const char* file, Rgba rim, bool special) {
  ModelBuilder m(Placement{{0, 0, 0}, special});
  Material faceMaterial = shiny("face", rgb(255, 255, 255), 0.7f, 25);
  faceMaterial.texture = file;
  faceMaterial.emissive = 0.2f;  // polished: bright even where the light falls flat
  const int face = m.material(faceMaterial);
  const int edge = m.material(shiny("edge", rim, 0.8f, 30));
  m.object("coin", 45.0f).cylinder({0, 0, 0}, 15, 5, 12, edge, face);
  return m;
}

// --- dooll: a little mascot on the top sign (loaded, never drawn) ---------
ModelBuilder makeDooll() {
  ModelBuilder m(kMachinePlacement);
  const int body = m.material(paint("body", rgb(240, 120, 160)));
  const int head = m.material(paint("head", rgb(255, 220, 190)));
  MeshObject& o = m.object("doll", 40.0f);
  o.box({590, 170, 912}, {610, 195, 928}, body);
  o.cylinder({600, 195, 920}, 9, 14, 12, head, head);
  return m;
}

}  // namespace

void addModels(Files& files) {
  add(files, "dai", makeDai());
  add(files, "push", makePush());
  add(files, "wa", makeWa());
  add(files, "ber", makeBer());
  add(files, "ll", makeLl());
  add(files, "winer", makeWiner());
  add(files, "susumu", makeSusumu());
  add(files, "dooll", makeDooll());
  add(files, "hosi", makeHosi());
  add(files, "loo", makeLoo());
  add(files, "ranp", makeRanp());
  add(files, "coin", coinModel("coin.png", rgb(105, 108, 122), false));
  add(files, "coin1", coinModel("coin1.png", rgb(30, 70, 200), true));
  add(files, "coin2", coinModel("coin2.png", rgb(20, 140, 40), true));
  add(files, "coin3", coinModel("coin3.png", rgb(190, 20, 20), true));
  add(files, "coin4", coinModel("coin4.png", rgb(220, 160, 20), true));
}

}  // namespace kovalmi::content
