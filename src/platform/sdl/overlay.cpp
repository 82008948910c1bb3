/*
 * Turns short messages and the help page into opaque RGBA pictures composed on the CPU, keeps them
 * as textures and copies them pixel for pixel into the window's framebuffer. draw() and drawPage()
 * both ask fitPicture where the game's picture lies, take a kept label or page of that scale or
 * compose and upload a new one, and then blit it. They share labelScale_, so a change of the
 * picture's height throws away labels and page together. dim() darkens whatever the window already
 * holds, so it has to run after the game's picture is drawn and before the page.
 */
#include "platform/sdl/overlay.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <vector>

#include "platform/backends.h"
#include "platform/sdl/gl_shaders.h"
#include "platform/sdl/view_math.h"

namespace kovalmi::platform::sdl {
namespace {

// Both arrays are indexed by label()'s `kind` and hold sizes for a picture 480 pixels high. At
// scale 960 the centred font of 48 becomes 96 and its padding of 24 becomes 48.
constexpr int kFontSizes[2] = {48, 20};  // Centre, Top
constexpr int kPadding[2] = {24, 8};
constexpr SDL_Color kTextColor = {255, 230, 80, 255};
constexpr Uint8 kBox[3] = {24, 24, 40};
constexpr Uint8 kBorder[3] = {255, 230, 80};

}  // namespace

Overlay::Overlay(assets::LogSink& log, std::string fontFile)
    : log_(log), fontFile_(std::move(fontFile)) {}

// Deletes OpenGL objects and closes fonts, so it has to run while the context is current and
// before TTF_Quit. fonts_ can hold nullptr for sizes that did not open.
Overlay::~Overlay() {
  forgetLabels();
  if (dimProgram_) glDeleteProgram(dimProgram_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  for (auto& [size, f] : fonts_)
    if (f) TTF_CloseFont(f);
}

// Ends the life of each pointer label() and page() have returned. OpenGL ignores the name 0 in its
// delete calls, so a page that was never built needs no check. The fonts stay, because they are
// kept by pixel size and not by scale.
void Overlay::forgetLabels() {
  for (auto& [text, l] : labels_) {
    glDeleteFramebuffers(1, &l.framebuffer);
    glDeleteTextures(1, &l.texture);
  }
  labels_.clear();
  glDeleteFramebuffers(1, &page_.framebuffer);
  glDeleteTextures(1, &page_.texture);
  page_ = {};
  pageKey_.clear();
}

// Opens each size once and keeps the result, nullptr included, so a size that failed is not tried
// again on each redraw. The failure is logged once for all sizes, and not at all when there is no
// font file; callers then go on without text.
TTF_Font* Overlay::font(int size) {
  auto found = fonts_.find(size);
  if (found != fonts_.end()) return found->second;
  TTF_Font* f = nullptr;
  if (!fontFile_.empty() && TTF_WasInit()) f = TTF_OpenFont(fontFile_.c_str(), size);
  if (!f && !fontFile_.empty() && !fontFailureLogged_) {
    fontFailureLogged_ = true;
    log_.write("overlay: cannot open the font; messages show no text\n");
  }
  fonts_[size] = f;
  return f;
}

// The label is a picture of its own: an opaque box with a border and the
// text, kept in a texture with a framebuffer to blit it from. Its sizes are
// those of a 640 x 480 picture times scale / 480.
const Overlay::Label* Overlay::label(const std::string& text, Place place, int scale) {
  if (scale != labelScale_) {
    forgetLabels();  // the window changed its size: the old ones are not shown again
    labelScale_ = scale;
  }
  const int kind = place == Place::Centre ? 0 : 1;
  // The place is part of the key because the same text has another font size and padding there:
  // "0PAUSE" and "1PAUSE" are two labels.
  const std::string key = std::to_string(kind) + text;
  auto found = labels_.find(key);
  if (found != labels_.end()) return &found->second;

  // Rounds to the nearest pixel and never gives 0. At scale 720 a size of 20 gives (14400 + 240) /
  // 480 = 30; at scale 100 the border's 2 would give 0 and is raised to 1.
  const auto scaled = [scale](int size) { return std::max(1, (size * scale + 240) / 480); };
  const int fontSize = scaled(kFontSizes[kind]);
  TTF_Font* f = font(fontSize);
  SDL_Surface* rendered = nullptr;
  if (f && !text.empty()) {
    SDL_Surface* raw = TTF_RenderUTF8_Blended(f, text.c_str(), kTextColor);
    if (raw) {
      rendered = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  const int pad = scaled(kPadding[kind]);
  const int line = scaled(2);  // the border's width
  // Without a font or text the box is sized as if for a text three font sizes wide, so a message
  // still shows as an empty box.
  const int textWidth = rendered ? rendered->w : fontSize * 3;
  const int textHeight = rendered ? rendered->h : fontSize;
  Label l;
  l.width = textWidth + 2 * pad;
  // One padding in height against two in width: half of it goes above the text and half below. The
  // text therefore always fits, and the copy below needs no bounds checks.
  l.height = textHeight + pad;
  // Box, border and text composed on the CPU (R, G, B, A bytes), rows top first.
  std::vector<Uint8> pixels(static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 4);
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      Uint8* p =
          &pixels[(static_cast<size_t>(y) * static_cast<size_t>(l.width) + static_cast<size_t>(x)) *
                  4];
      const bool border = x < line || y < line || x >= l.width - line || y >= l.height - line;
      const Uint8* c = border ? kBorder : kBox;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  if (rendered) {
    SDL_LockSurface(rendered);
    const int ox = pad, oy = pad / 2;
    for (int y = 0; y < rendered->h; ++y) {
      const Uint8* row = static_cast<const Uint8*>(rendered->pixels) + y * rendered->pitch;
      for (int x = 0; x < rendered->w; ++x) {
        const Uint8* s = row + x * 4;
        Uint8* p = &pixels[(static_cast<size_t>(oy + y) * static_cast<size_t>(l.width) +
                            static_cast<size_t>(ox + x)) *
                           4];
        const int a = s[3];
        // Mixes the text over the box by its own alpha and leaves the box's alpha at 255. For the
        // red byte, text 255 at alpha 128 over 24 gives (255 * 128 + 24 * 127) / 255 = 139.
        for (int i = 0; i < 3; ++i) p[i] = static_cast<Uint8>((s[i] * a + p[i] * (255 - a)) / 255);
      }
    }
    SDL_UnlockSurface(rendered);
    SDL_FreeSurface(rendered);
  }
  const Label uploaded = upload(pixels, l.width, l.height);
  // Map nodes do not move, so the pointer holds until forgetLabels(). A Label has no destructor:
  // dropping an entry without deleting its texture and framebuffer would leak both.
  return &labels_.emplace(key, uploaded).first->second;
}

void Overlay::draw(const std::string& text, Place place, int drawableWidth, int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0) return;
  // The picture's place in the window (see GlRenderer::blitToWindow).
  const PictureRect picture = fitPicture(drawableWidth, drawableHeight);
  const Label* l = label(text, place, picture.height);
  if (!l) return;
  const int x = (drawableWidth - l->width) / 2;
  // picture.y counts from the window's bottom, so the sum is the picture's upper edge. A Top box
  // hangs 12 pixels of a 480-high picture below it, 24 when the picture is 960 high, while a
  // Centre box is centred in the whole window.
  const int pictureTop = picture.y + picture.height;  // in OpenGL's upward y
  const int y = place == Place::Centre ? (drawableHeight - l->height) / 2
                                       : pictureTop - l->height - 12 * picture.height / 480;
  blit(*l, x, y);
}

// The caller owns the returned texture and framebuffer. The bindings and the unpack alignment
// changed here are read first and put back at the end, so the renderer's own state is not
// disturbed.
Overlay::Label Overlay::upload(const std::vector<uint8_t>& pixels, int width, int height) {
  // OpenGL's rows go bottom first.
  std::vector<Uint8> flipped(pixels.size());
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&pixels[static_cast<size_t>(y) * rowBytes], rowBytes,
                &flipped[static_cast<size_t>(height - 1 - y) * rowBytes]);

  Label l;
  l.width = width;
  l.height = height;
  GLint previousRead = 0, previousTexture = 0, previousAlignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  glGenTextures(1, &l.texture);
  glBindTexture(GL_TEXTURE_2D, l.texture);
  // Rows are packed without gaps. With an alignment of 8 left set, a row of 3 pixels (12 bytes)
  // would be read as 16 and the picture would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  // The default minifying filter expects mipmaps, and only level 0 exists here.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &l.framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, l.framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, l.texture, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  return l;
}

// Source and target rectangles have the same size, so nothing is scaled. A framebuffer blit does
// not blend either: the box replaces what is under it. Framebuffer 0 is the window.
void Overlay::blit(const Label& l, int x, int y) {
  GLint previousRead = 0, previousDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, l.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, l.width, l.height, x, y, x + l.width, y + l.height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

// Each call leaves 40 percent of the brightness, so 200 becomes 80, and a second call on the same
// picture would make it 32. The picture therefore has to be drawn afresh before each call.
void Overlay::dim(int drawableWidth, int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0 || dimFailed_) return;
  // The program is built on the first call and kept. Vertex numbers 0, 1 and 2 give the corners
  // (-1, -1), (3, -1) and (-1, 3), a triangle that covers the whole viewport without any vertex
  // buffer. After a failed build dimFailed_ stops later calls from trying and logging again.
  if (!dimProgram_) {
    // One triangle over the viewport in translucent black.
    static constexpr const char* kVertex = R"(
void main() {
  vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
    static constexpr const char* kFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 0.0, 0.0, 0.6); }
)";
    dimProgram_ = linkProgram(kVertex, kFragment, kGlslVersion, log_);
    if (!dimProgram_) {
      dimFailed_ = true;  // the page still shows, over the undimmed picture
      return;
    }
    // A core profile context refuses to draw without a vertex array bound, even when the shader
    // reads no attributes.
    glGenVertexArrays(1, &emptyVao_);
  }
  GLint previousDraw = 0, previousProgram = 0, previousVao = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
  const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                  cull = glIsEnabled(GL_CULL_FACE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, drawableWidth, drawableHeight);
  // Depth values or culling left on by the scene could reject the triangle, so both are off for
  // this draw and switched back on afterwards if they were on.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(dimProgram_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(static_cast<GLuint>(previousVao));
  glUseProgram(static_cast<GLuint>(previousProgram));
  if (!blend) glDisable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

namespace {

// The page's look, in pixels of a 640 x 480 picture.
struct PageStyle {
  // lineHeight is the step to the next line. The text is centred in it, so what it has beyond the
  // text's height becomes space above and below.
  int fontSize, lineHeight;
  SDL_Color color;
};
constexpr PageStyle kTitleStyle = {22, 28, {255, 230, 80, 255}};
constexpr PageStyle kHeadingStyle = {15, 19, {255, 230, 80, 255}};
constexpr PageStyle kRowStyle = {13, 15, {235, 235, 235, 255}};
constexpr PageStyle kFooterStyle = {13, 22, {255, 230, 80, 255}};
constexpr int kPageBottom = 8;  // from the picture's bottom, leaving the top to notices
constexpr SDL_Color kPadColor = {150, 190, 255, 255};  // the gamepad's column
constexpr int kPageMargin = 14;                        // inside the box
constexpr int kColumnGap = 14;

// The result refers to constants that live as long as the program, so callers may keep the
// reference.
const PageStyle& styleOf(HelpLine::Kind kind) {
  switch (kind) {
    case HelpLine::Kind::Title:
      return kTitleStyle;
    case HelpLine::Kind::Heading:
      return kHeadingStyle;
    case HelpLine::Kind::Footer:
      return kFooterStyle;
    case HelpLine::Kind::Row:
      break;
  }
  return kRowStyle;
}

// A text rendered for composing: RGBA rows, top first (nullptr for none).
SDL_Surface* renderText(TTF_Font* font, const std::string& text, SDL_Color color) {
  if (!font || text.empty()) return nullptr;
  SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text.c_str(), color);
  if (!raw) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(raw);
  return rgba;
}

// Blends `text` onto `pixels` (width x height RGBA) with its top left at (ox, oy).
void compose(std::vector<uint8_t>& pixels, int width, int height, SDL_Surface* text, int ox,
             int oy) {
  if (!text) return;
  SDL_LockSurface(text);
  for (int y = 0; y < text->h; ++y) {
    // Text may reach past the box, for example when a font is taller than its line; those pixels
    // are skipped, since writing them would leave the buffer.
    if (oy + y < 0 || oy + y >= height) continue;
    const Uint8* row = static_cast<const Uint8*>(text->pixels) + y * text->pitch;
    for (int x = 0; x < text->w; ++x) {
      if (ox + x < 0 || ox + x >= width) continue;
      const Uint8* src = row + x * 4;
      Uint8* p = &pixels[(static_cast<size_t>(oy + y) * static_cast<size_t>(width) +
                          static_cast<size_t>(ox + x)) *
                         4];
      const int a = src[3];
      for (int i = 0; i < 3; ++i) p[i] = static_cast<Uint8>((src[i] * a + p[i] * (255 - a)) / 255);
    }
  }
  SDL_UnlockSurface(text);
}

}  // namespace

// The page as one picture: a dark box with a border, the lines top down;
// in each part (from one heading to the next) the rows' keys, meanings and
// buttons stand in columns as wide as that part's widest.
const Overlay::Label* Overlay::page(const HelpPage& page, int scale) {
  // The key holds the scale and everything the lines show. The paused window is redrawn again and
  // again, and an unchanged page then costs only this string and a blit.
  std::string key = std::to_string(scale);
  for (const HelpLine& line : page)
    key += "\n" + std::to_string(static_cast<int>(line.kind)) + line.key + "\t" + line.meaning +
           "\t" + line.pad;
  if (key == pageKey_ && page_.texture) return &page_;
  glDeleteFramebuffers(1, &page_.framebuffer);
  glDeleteTextures(1, &page_.texture);
  page_ = {};
  pageKey_ = key;

  const auto scaled = [scale](int size) { return std::max(1, (size * scale + 240) / 480); };
  struct Rendered {
    SDL_Surface* key = nullptr;
    SDL_Surface* meaning = nullptr;
    SDL_Surface* pad = nullptr;
  };
  std::vector<Rendered> rendered(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    const PageStyle& style = styleOf(page[i].kind);
    TTF_Font* f = font(scaled(style.fontSize));
    rendered[i].key = renderText(f, page[i].key, style.color);
    rendered[i].meaning = renderText(f, page[i].meaning, style.color);
    rendered[i].pad = renderText(f, page[i].pad, kPadColor);
  }
  const int margin = scaled(kPageMargin), gap = scaled(kColumnGap);
  const auto widthOf = [](SDL_Surface* s) { return s ? s->w : 0; };
  // Columns per part.
  std::vector<int> meaningX(page.size(), margin), padX(page.size(), margin);
  int width = 0, height = margin;
  // A part is its first line plus the rows that follow it; any other kind of line starts a new
  // part. The first line may itself be a row, so the kind is checked again inside. drawPage()
  // turns empty pages away, so the width ends up above 0.
  for (size_t start = 0; start < page.size();) {
    size_t end = start + 1;
    while (end < page.size() && page[end].kind == HelpLine::Kind::Row) ++end;
    int keys = 0, meanings = 0;
    for (size_t i = start; i < end; ++i)
      if (page[i].kind == HelpLine::Kind::Row) {
        keys = std::max(keys, widthOf(rendered[i].key));
        meanings = std::max(meanings, widthOf(rendered[i].meaning));
      }
    for (size_t i = start; i < end; ++i) {
      if (page[i].kind == HelpLine::Kind::Row) {
        // At scale 480, with keys up to 60 wide and meanings up to 200, the meanings start at 14 +
        // 10 + 60 + 14 = 98 and the buttons at 98 + 200 + 14 = 312. A button text 50 wide then
        // needs a box of 312 + 50 + 14 = 376.
        meaningX[i] = margin + scaled(10) + keys + gap;
        padX[i] = meaningX[i] + meanings + gap;
        width = std::max(width, padX[i] + widthOf(rendered[i].pad) + margin);
      } else {
        width = std::max(width, 2 * margin + widthOf(rendered[i].key));
      }
      height += scaled(styleOf(page[i].kind).lineHeight);
    }
    start = end;
  }
  height += margin / 2;

  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const int line = scaled(2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Uint8* p =
          &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                  4];
      const bool border = x < line || y < line || x >= width - line || y >= height - line;
      const Uint8* c = border ? kBorder : kBox;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  // Steps by the same scaled line heights that were summed into `height` above; the two have to
  // stay alike or the last lines would be cut off.
  int y = margin;
  for (size_t i = 0; i < page.size(); ++i) {
    const int lineHeight = scaled(styleOf(page[i].kind).lineHeight);
    const auto heightOf = [](SDL_Surface* t) { return t ? t->h : 0; };
    const int textHeight = std::max(
        {heightOf(rendered[i].key), heightOf(rendered[i].meaning), heightOf(rendered[i].pad)});
    // Negative slack is allowed: a text 19 high in a line of 15 starts 2 pixels above it.
    const int top = y + (lineHeight - textHeight) / 2;
    switch (page[i].kind) {
      case HelpLine::Kind::Title:
      case HelpLine::Kind::Footer:
        compose(pixels, width, height, rendered[i].key, (width - widthOf(rendered[i].key)) / 2,
                top);
        break;
      case HelpLine::Kind::Heading:
        compose(pixels, width, height, rendered[i].key, margin, top);
        break;
      case HelpLine::Kind::Row:
        compose(pixels, width, height, rendered[i].key, margin + scaled(10), top);
        compose(pixels, width, height, rendered[i].meaning, meaningX[i], top);
        compose(pixels, width, height, rendered[i].pad, padX[i], top);
        break;
    }
    y += lineHeight;
  }
  // The texts are now part of `pixels`. Every surface is freed here, including those of lines
  // whose kind shows only its key.
  for (Rendered& r : rendered)
    for (SDL_Surface* surface : {r.key, r.meaning, r.pad})
      if (surface) SDL_FreeSurface(surface);
  page_ = upload(pixels, width, height);
  return &page_;
}

void Overlay::drawPage(const HelpPage& help, int drawableWidth, int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0 || help.empty()) return;
  const PictureRect picture = fitPicture(drawableWidth, drawableHeight);
  // The same check as in label(): whichever runs first after a resize clears both caches, and the
  // other then finds the scale already up to date.
  if (picture.height != labelScale_) {
    forgetLabels();
    labelScale_ = picture.height;
  }
  const Label* l = page(help, picture.height);
  if (!l) return;
  // The blit counts y from the bottom, so this is the gap under the box: 8 pixels for a picture
  // 480 high, 16 for one 960 high.
  blit(*l, (drawableWidth - l->width) / 2,
       picture.y + std::max(0, (kPageBottom * picture.height + 240) / 480));
}

}  // namespace kovalmi::platform::sdl
