// The SDL2 window with its OpenGL context, the keyboard state kept from key
// events, and the message pump that holds while the window is inactive.
#include <epoxy/gl.h>  // before any SDL OpenGL header

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/backends.h"
#include "platform/sdl/font_lookup.h"
#include "platform/sdl/gl_renderer.h"
#include "platform/sdl/keymap.h"

namespace kovalmi::platform {
namespace {

class SdlVideo final : public Video {
 public:
  SdlVideo(assets::LogSink& log, bool offscreen) : log_(log), offscreen_(offscreen) {}

  ~SdlVideo() override {
    renderer_.reset();  // GL objects go while the context is current
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (ttfStarted_) TTF_Quit();
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool init() {
    // Offscreen needs no display server at all (Mesa's software rasterizer).
    if (offscreen_) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      log_.write(std::string("video: SDL cannot start: ") + SDL_GetError() + "\n");
      return false;
    }
    started_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // With no display SDL quietly falls back to its offscreen driver; a
    // player would then see nothing at all.
    if (!offscreen_ && driver && std::strcmp(driver, "offscreen") == 0) {
      log_.write("video: no display to open a window on\n");
      return false;
    }
    return true;
  }

  void setIcon(const assets::Image& icon) override {
    if (!window_ || !visible_ || icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
      return;
    // SDL copies the pixels; the surface only borrows them for the call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  bool open(const char* title, int width, int height, bool visible) override {
    if (window_) return renderer_ != nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= visible && !offscreen_ ? SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE : SDL_WINDOW_HIDDEN;
    visible_ = visible && !offscreen_;
    window_ = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, flags);
    if (!window_) {
      log_.write(std::string("video: cannot open the window: ") + SDL_GetError() + "\n");
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      log_.write(std::string("video: no OpenGL 3.3 context: ") + SDL_GetError() + "\n");
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (epoxy_gl_version() < 33) {
      log_.write("video: OpenGL 3.3 is needed\n");
      return false;
    }
    SDL_GL_SetSwapInterval(1);  // vertical sync where the driver allows it
    if (visible_) SDL_SetWindowMinimumSize(window_, 160, 120);

    std::string fontFile;
    if (TTF_Init() == 0) {
      ttfStarted_ = true;
      fontFile = sdl::findJapaneseFont();
      if (fontFile.empty()) log_.write("text: no Japanese font found; texts are not shown\n");
    } else {
      log_.write(std::string("text: SDL_ttf cannot start: ") + TTF_GetError() + "\n");
    }
#if defined(__GLIBC__)
    // Mesa's software rasterizer allocates and frees megabytes of triangle
    // bins every frame. By default glibc hands such memory back to the
    // system at once and faults it in again on the next frame, which made a
    // frame of 1000 coins cost up to eight times its normal time. Keep it.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    auto renderer = std::make_unique<sdl::GlRenderer>(log_, fontFile);
    if (!renderer->ok()) return false;
    renderer_ = std::move(renderer);
    return true;
  }

  bool pumpEvents() override {
    drainEvents();
    // The game stops while its window is in the background.
    while (!quit_ && visible_ && !active_) {
      SDL_Delay(1);
      drainEvents();
    }
    return quit_;
  }

  void keyboard(uint8_t keys[256]) override { std::memcpy(keys, keys_, sizeof keys_); }

  Renderer* renderer() override { return renderer_.get(); }

  void present() override {
    if (!renderer_) return;
    if (visible_) {
      int width = 0, height = 0;
      SDL_GL_GetDrawableSize(window_, &width, &height);
      renderer_->blitToWindow(width, height);
      SDL_GL_SwapWindow(window_);
    } else {
      // No window to show it in: the frame ends when its picture is complete.
      renderer_->finishFrame();
    }
  }

 private:
  void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT:
          windowEvent(event.window.event);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          keyEvent(event.key);
          break;
        default:
          break;
      }
    }
  }

  void windowEvent(Uint8 what) {
    switch (what) {
      case SDL_WINDOWEVENT_CLOSE:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_RESTORED:
        active_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_MINIMIZED:
        active_ = false;
        // Keys released elsewhere send no key-up here.
        std::memset(keys_, 0, sizeof keys_);
        break;
      default:
        break;
    }
  }

  void keyEvent(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.scancode == SDL_SCANCODE_F11) {
      // Full screen on and off; the game never sees this key.
      if (down && !key.repeat && visible_) {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      }
      return;
    }
    const int code = sdl::directInputCode(key.keysym.scancode);
    if (code > 0) keys_[code] = down ? 1 : 0;
  }

  assets::LogSink& log_;
  bool offscreen_;
  bool started_ = false;
  bool visible_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool ttfStarted_ = false;
  std::unique_ptr<sdl::GlRenderer> renderer_;
  uint8_t keys_[256] = {};
  bool quit_ = false;
  // A new window counts as active: without a window manager (a bare X
  // server) no focus event may ever come.
  bool active_ = true;
  bool fullscreen_ = false;
};

}  // namespace

std::unique_ptr<Video> createSdlVideo(assets::LogSink& log, bool offscreen) {
  auto video = std::make_unique<SdlVideo>(log, offscreen);
  if (!video->init()) return nullptr;
  return video;
}

}  // namespace kovalmi::platform
