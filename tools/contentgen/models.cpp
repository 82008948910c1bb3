// The sixteen models, each designed in world coordinates where the game
// draws it (see docs/content.md for the machine's map).
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "content.h"
#include "mqo_builder.h"

namespace kovalmi::content {

namespace {

static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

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

// A painted texture with a highlight of its own.
Material glossy(const char* name, const char* file, float emissive, float specular, float power) {
  Material m = textured(name, file, emissive);
  m.specular = specular;
  m.power = power;
  return m;
}

// A surface that shows its texture as painted, whatever the light: the
// arcade's own lamps light it.
Material selfLit(const char* name, const char* file) {
  Material m = textured(name, file, 1.0f);
  m.diffuse = 0.0f;
  m.ambient = 0.0f;
  return m;
}

// A horizontal textured floor on the grid lines xs by zs, the texture
// repeating every tileX by tileZ from (xs[0], zs[0]); each grid point painted
// with the light `light` leaves there (1 = open floor, less in corners).
void shadedTop(MeshObject& o, const std::vector<float>& xs, const std::vector<float>& zs, float y,
               float tileX, float tileZ, int material,
               const std::function<float(float, float)>& light) {
  const auto uv = [&](float x, float z) { return Uv{(x - xs[0]) / tileX, (z - zs[0]) / tileZ}; };
  const auto grey = [&](float x, float z) {
    const float l = light(x, z);
    return Rgba{l, l, l, 1.0f};
  };
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
      const float x0 = xs[i], x1 = xs[i + 1], z0 = zs[j], z1 = zs[j + 1];
      o.face({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}, material,
             {uv(x0, z0), uv(x0, z1), uv(x1, z1), uv(x1, z0)}, {0, 1, 0},
             {grey(x0, z0), grey(x0, z1), grey(x1, z1), grey(x1, z0)});
    }
}

// Soft shade next to a wall: `depth` of the light lost at the wall, gone
// about `reach` away from it.
float nearWall(float distance, float depth, float reach) {
  if (distance < 0.0f) return 1.0f;
  return 1.0f - depth * std::exp(-distance / reach);
}

UvRect tile(int index, int count) {
  // Half a texel in from the edges so neighbouring tiles never bleed in.
  const float pad = 0.5f / (static_cast<float>(count) * 80.0f);
  return {0.002f, static_cast<float>(index) / static_cast<float>(count) + pad, 0.998f,
          static_cast<float>(index + 1) / static_cast<float>(count) - pad};
}

// --- dai: the cabinet and every fixed part ----------------------------------
// The materials of the cabinet's fixed parts: their indices in the model.
struct DaiMaterials {
  int cabinet, chrome, smoked, gold, floor, panel, dark, acrylic, sign, sidePaint, innerPaint,
      towerPaint, front, bronze;
};

DaiMaterials addDaiMaterials(ModelBuilder& m) {
  DaiMaterials mat;
  const Material cabinetPaint = glossy("cabinet", "cabinet.png", 0.0f, 0.3f, 12);
  mat.cabinet = m.material(cabinetPaint);
  mat.chrome = m.material(glossy("chrome", "chrome.png", 0.1f, 0.8f, 40));
  // The pocket rail under the player's hands: dark smoked metal, so the
  // texts over it in the bonus view stay legible.
  mat.smoked = m.material(glossy("smoked", "smoked.png", 0.0f, 0.25f, 30));
  mat.gold = m.material(shiny("gold", rgb(235, 180, 50), 0.6f, 20));
  mat.floor = m.material(textured("floor", "floor.png"));
  mat.panel = m.material(textured("panel", "panel.png", 0.35f));
  mat.dark = m.material(paint("dark", rgb(18, 18, 24)));
  mat.acrylic = m.material(shiny("wall", rgb(70, 110, 200), 0.7f, 25));
  mat.sign = m.material(textured("sign", "sign.png", 0.4f));
  Material sideMaterial = cabinetPaint;
  sideMaterial.name = "side";
  mat.sidePaint = m.material(sideMaterial);
  // The side bodies' faces toward the playfield get no direct light, so
  // their painted light carries a little glow of its own.
  mat.innerPaint = m.material(glossy("inner", "inner.png", 0.25f, 0.3f, 12));
  mat.towerPaint = m.material(glossy("tower", "tower.png", 0.1f, 0.3f, 12));
  mat.front = m.material(textured("front", "front.png", 0.2f));
  // Dark bronze edging where the counters stand over the towers.
  mat.bronze = m.material(shiny("bronze", rgb(110, 72, 24), 0.15f, 20));
  return mat;
}

void addStage(ModelBuilder& m, const DaiMaterials& mat) {
  const int cabinet = mat.cabinet, chrome = mat.chrome, gold = mat.gold, floor = mat.floor,
            dark = mat.dark, acrylic = mat.acrylic;
  // Lower stage: front part (x 45..600, front edge z 330) and back part
  // between the side walls, under the pusher. Coins lie on y -280.
  MeshObject& stage = m.object("stage", 30.0f);
  // Painted shade: along the decks' front faces and the cabinet's sides on
  // the front part, along the pusher table's walls and under the back panel
  // behind it.
  shadedTop(stage, {45, 65, 140, 320, 500, 580, 600}, {330, 560, 590}, -280, 138.75f, 130.0f, floor,
            [](float x, float z) {
              float l = nearWall(std::min(x - 45.0f, 600.0f - x), 0.45f, 14.0f);
              if (x <= 140.0f || x >= 500.0f) l *= nearWall(590.0f - z, 0.5f, 18.0f);
              return l;
            });
  stage.box({45, -300, 330}, {600, -280, 590}, chrome, "+y");
  shadedTop(stage, {140, 160, 190, 320, 450, 480, 500}, {590, 700, 960, 1250}, -280, 180.0f, 165.0f,
            floor, [](float x, float z) {
              const float wall = std::min(x - 160.0f, 480.0f - x);
              return nearWall(wall, 0.5f, 16.0f) *
                     (1.0f - 0.55f * std::clamp((z - 700.0f) / 260.0f, 0.0f, 1.0f));
            });
  stage.box({140, -300, 590}, {500, -280, 1250}, chrome, "+y-z");
  // Corner blocks and the sides of the front opening.
  stage.box({45, -300, 330}, {90, -250, 370}, gold);
  stage.box({550, -300, 330}, {600, -250, 370}, gold);
  // Side walls of the pusher table and of the stage behind z 575.
  // (Bottoms, and faces against the cabinet, are never seen: left out.)
  stage.box({140, -300, 575}, {160, -195, 1250}, acrylic, "-y");
  stage.box({480, -300, 575}, {500, -195, 1250}, acrylic, "-y");
  stage.box({140, -197, 575}, {160, -193, 1250}, chrome);
  stage.box({480, -197, 575}, {500, -193, 1250}, chrome);
  // Decks beside the walls, behind the wide front part.
  stage.box({30, -300, 590}, {140, -238, 940}, cabinet, "-y+z-x");
  stage.box({500, -300, 590}, {610, -238, 940}, cabinet, "-y+z+x");
  stage.box({30, -240, 586}, {140, -236, 596}, gold);
  stage.box({500, -240, 586}, {610, -236, 596}, gold);
  // Dark slot the pusher slides into.
  stage.quad({140, -300, 1250}, {360, 0, 0}, {0, 62, 0}, dark);
}

// One side body, from x0 to x0 + 90: its box, the inner face in panels, the
// arm rail, the gold front edge and the tower at the back.
void addSideBody(MeshObject& body, const DaiMaterials& mat, float x0) {
  const int chrome = mat.chrome, smoked = mat.smoked, gold = mat.gold, sidePaint = mat.sidePaint,
            innerPaint = mat.innerPaint, towerPaint = mat.towerPaint, bronze = mat.bronze;
  const float x1 = x0 + 90.0f;
  const bool left = x0 < 0.0f;
  const float inner = left ? x1 : x0;    // the face toward the playfield
  const float in = left ? -1.0f : 1.0f;  // from that face into the body
  // Faces no view can see are left out: the rasterizer would still have to
  // walk their pixels. Only the front shows of the body's box; its face
  // toward the playfield is made of panels.
  const std::string outer = left ? "-x" : "+x", inside = left ? "+x" : "-x";
  body.box({x0, -600, 200}, {x1, -226, 860}, sidePaint, "+y-y+z" + outer + inside);
  // The inner face in three panels between chrome strips.
  const float zs[4] = {200, 420, 640, 860};
  for (int i = 0; i < 3; ++i) {
    if (left)
      body.quad({inner, -600, zs[i]}, {0, 0, zs[i + 1] - zs[i]}, {0, 374, 0}, innerPaint);
    else
      body.quad({inner, -600, zs[i + 1]}, {0, 0, zs[i] - zs[i + 1]}, {0, 374, 0}, innerPaint);
  }
  for (int i = 1; i < 3; ++i)
    body.box({std::min(inner, inner - 3 * in), -600, zs[i] - 3},
             {std::max(inner, inner - 3 * in), -230, zs[i] + 3}, chrome);
  // Arm rail: a chrome cap with bevelled edges round a smoked top.
  body.box({x0 - 4, -226, 196}, {x1 + 4, -218, 864}, chrome, "+y-y+z" + outer);
  body.box({x0 + 6, -214, 196}, {x1 - 6, -212, 864}, smoked, "-y+z" + outer);
  body.face({{x0 - 4, -218, 196}, {x0 + 6, -214, 196}, {x0 + 6, -214, 864}, {x0 - 4, -218, 864}},
            chrome, {}, {-1, 1, 0});
  body.face({{x1 + 4, -218, 196}, {x1 - 6, -214, 196}, {x1 - 6, -214, 864}, {x1 + 4, -218, 864}},
            chrome, {}, {1, 1, 0});
  body.face({{x0 - 4, -218, 196}, {x0 + 6, -214, 196}, {x1 - 6, -214, 196}, {x1 + 4, -218, 196}},
            chrome, {}, {0, 1, -1});
  // Front edge of the body: a gold strip.
  body.box({x0, -600, 196}, {x1, -590, 200}, gold);
  body.box({left ? x1 - 6 : x0, -590, 196}, {left ? x1 : x0 + 6, -226, 200}, gold);
  // The tower at the back, up to the sign, with bronze edges.
  body.box({x0, -226, 860}, {x1, 170, 1000}, towerPaint, "+y-y+z" + outer);
  body.box({x0, -600, 860}, {x1, -226, 1000}, sidePaint, "+y-y+z-z" + outer);
  body.box({left ? x1 - 4 : x0, -226, 856}, {left ? x1 : x0 + 4, 90, 860}, bronze);
  body.box({left ? x0 : x1 - 4, -226, 856}, {left ? x0 + 4 : x1, 90, 860}, bronze);
}

void addCabinet(ModelBuilder& m, const DaiMaterials& mat) {
  const int cabinet = mat.cabinet, smoked = mat.smoked, gold = mat.gold, dark = mat.dark,
            front = mat.front;
  // Cabinet: a low body on each side with a chrome arm rail on top, a
  // tower at the back carrying the sign, the recessed front under the stage,
  // tray and pocket rail. Above the side bodies the arcade shows.
  MeshObject& body = m.object("cabinet", 20.0f);
  for (const float x0 : {-60.0f, 610.0f}) addSideBody(body, mat, x0);
  body.quad({30, -560, 350}, {580, 0, 0}, {0, 260, 0}, front);
  body.box({30, -396, 305}, {610, -389, 345}, smoked);
  body.box({30, -545, 190}, {610, -530, 350}, dark);
  body.box({30, -545, 180}, {610, -490, 190}, cabinet);
  body.box({30, -492, 178}, {610, -488, 192}, gold);
}

MeshObject& addBack(ModelBuilder& m, const DaiMaterials& mat) {
  const int cabinet = mat.cabinet, chrome = mat.chrome, gold = mat.gold, panel = mat.panel,
            dark = mat.dark, sign = mat.sign;
  // The back: the panel carrying the displays, with the reel bezel standing
  // out of it, the sign, the chute, and the glass over the playfield.
  MeshObject& back = m.object("back", 20.0f);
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
  back.box({470, -183, 852}, {610, -175, 888}, chrome);
  back.box({470, -175, 886}, {610, -163, 892}, chrome);
  // Kept low so the star lamps above it stay in sight.
  back.box({470, -175, 845}, {610, -150, 905}, gold);
  back.box({466, -175, 855}, {470, -160, 885}, dark);
  // Entry shelf of the special coins (x 320, from z 935, y -215).
  back.box({302, -221, 860}, {338, -215, 945}, chrome);
  return back;
}

void addGlass(ModelBuilder& m, MeshObject& back, const DaiMaterials& mat) {
  const int chrome = mat.chrome;
  // Glass: guard panes on the decks just outside the pusher table's walls,
  // chrome-capped, and glare on the displays' glass. Translucent, so they
  // are drawn after everything solid.
  Material paneMaterial = textured("pane", "glass.png", 0.15f);
  paneMaterial.color = rgb(205, 225, 240, 72);
  paneMaterial.specular = 0.5f;
  paneMaterial.power = 40;
  const int pane = m.material(paneMaterial);
  Material glareMaterial = textured("glare", "glare.png", 0.3f);
  glareMaterial.color = rgb(255, 255, 255, 64);
  const int glare = m.material(glareMaterial);
  // The panes start where they rise over the walls (lower down the walls
  // hide them) and stop 35 above them.
  for (const float x : {134.0f, 506.0f}) {
    const bool left = x < 320.0f;
    if (left)
      back.quad({x, -228, 600}, {0, 0, 305}, {0, 68, 0}, pane);
    else
      back.quad({x, -228, 905}, {0, 0, -305}, {0, 68, 0}, pane);
    back.box({x - 2, -162, 600}, {x + 2, -158, 905}, chrome);
    back.box({x - 2, -238, 596}, {x + 2, -158, 600}, chrome);
  }
  // Over each display, a slanted strip of reflected light: only the strip
  // is drawn, its texture fading out to both sides.
  const auto glareStrip = [&](float x0, float x1, float y0, float y1, float z) {
    const float w = x1 - x0, h = y1 - y0;
    const float width = w * 0.28f, lean = h * 0.6f, start = x0 + w * 0.12f + lean;
    back.face({{start, y1, z},
               {start + width, y1, z},
               {start + width - lean, y0, z},
               {start - lean, y0, z}},
              glare, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 0, -1});
  };
  glareStrip(191, 449, -161, -59, 895);
  glareStrip(242, 398, -58, -6, 905);
  glareStrip(46, 214, -58, -6, 905);
}

void addArcade(ModelBuilder& m) {
  // The arcade around the machine, seen past the side bodies: a back wall
  // lined with lit machines, and the neighbouring pushers' sides. Painted
  // with their own light; dark above the eye line, where the counters stand.
  MeshObject& hall = m.object("arcade", 0.0f);
  // Nearest first, so the wall behind is not painted where they stand.
  const int neighbour = m.material(selfLit("neighbour", "neighbour.png"));
  const int wall = m.material(selfLit("hall", "hall.png"));
  const int shade = m.material(paint("shade", rgb(14, 12, 22)));
  // Only where it shows past the towers (the sight lines past their outer
  // edges meet the wall at about x -830 and 1470).
  hall.quad({-2580, -1500, 2600}, {1740, 0, 0}, {0, 2900, 0}, wall, {0, 0, 1.2f, 1});
  hall.quad({1480, -1500, 2600}, {1740, 0, 0}, {0, 2900, 0}, wall, {0.8f, 0, 2, 1});
  // Their sides show only above about y -560 over the arm rails.
  constexpr float kSideShown = 560.0f / 1440.0f;
  hall.quad({-480, -620, 250}, {0, 0, 1250}, {0, 560, 0}, neighbour, {0, 0, 1, kSideShown});
  hall.quad({1120, -620, 1500}, {0, 0, -1250}, {0, 560, 0}, neighbour, {1, 0, 0, kSideShown});
  hall.quad({-1250, -60, 250}, {770, 0, 0}, {0, 0, 1250}, shade);
  hall.quad({1120, -60, 250}, {770, 0, 0}, {0, 0, 1250}, shade);
}

ModelBuilder makeDai() {
  ModelBuilder m(kMachinePlacement);
  const DaiMaterials mat = addDaiMaterials(m);
  addStage(m, mat);
  addCabinet(m, mat);
  MeshObject& back = addBack(m, mat);
  addGlass(m, back, mat);
  addArcade(m);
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
    const float a =
        std::numbers::pi_v<float> / 4 + std::numbers::pi_v<float> / 2 * static_cast<float>(i);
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
  constexpr float kHalfAngle = std::numbers::pi_v<float> / 4;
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
