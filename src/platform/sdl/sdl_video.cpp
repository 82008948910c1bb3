// The SDL2 window with its OpenGL context, the keyboard state kept from key
// events (each press kept until a frame has read it: KeyTaps), the
// gamepads, and the message pump that holds while the window is inactive or
// the player has paused. P and H (pause and its help page), M, - and +
// (mute, volume), L (the texts' language) and F11 are the platform's own keys
// and never reach the game. While paused, the window shows the help page over
// the dimmed picture; a key the game does not read ends the pause, ESC ends
// it and quits as ever, the game's other keys do nothing. The size the pictures are drawn
// at follows the window (the player's resolution setting).
//
// SdlVideo, in order: start-up (init, setIcon, open with its GL context and
// text), the Video calls of a frame (pumpEvents, keyboard, present), events
// (window, keys, gamepad actions, the player's commands, pause), and the
// picture scaled into the window with its notice.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <epoxy/gl.h>  // before any SDL OpenGL header

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/key_codes.h"
#include "platform/backends.h"
#include "platform/quit_signals.h"
#include "platform/sdl/font_lookup.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/gl_profile.h"
#include "platform/sdl/gl_renderer.h"
#include "platform/sdl/key_taps.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/view_math.h"
#include "platform/sdl/window_hidden.h"
#include "platform/sdl/window_loss.h"

namespace kovalmi::platform {
namespace {

constexpr uint32_t kPausedRedrawMs = 100;  // the paused window is redrawn this often
constexpr uint32_t kNoticeStepMs = 250;    // at most this much of a notice's time per picture

// Mesa's software rasterizers by the names they give as GL_RENDERER
// ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer").
bool softwareRenderer(const char* name) {
  std::string lower = name ? name : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (lower.find(known) != std::string::npos) return true;
  return false;
}

class SdlVideo final : public Video {
 public:
  SdlVideo(assets::LogSink& log, bool offscreen) : log_(log), offscreen_(offscreen) {}

  ~SdlVideo() override {
    gamepads_.reset();
    if (padsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (sdl::windowLoss() && visible_) {
      // Closing a window that is gone, or whose display is, only makes
      // errors (or, for a lost display, cannot be done at all): its
      // resources go with the process, which ends now.
      (void)overlay_.release();
      (void)renderer_.release();
      if (ttfStarted_) TTF_Quit();
      return;
    }
    overlay_.reset();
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
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width,
                                           icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  bool open(const char* title, int width, int height, bool visible) override {
    if (window_) return renderer_ != nullptr;
    sdl::requestGlContext();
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
      log_.write(std::string("video: no ") + sdl::kGlContextName + " context: " + SDL_GetError() +
                 "\n");
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (!sdl::glContextIsEnough()) {
      log_.write(std::string("video: ") + sdl::kGlContextName + " is needed\n");
      return false;
    }
    SDL_GL_SetSwapInterval(1);  // vertical sync where the driver allows it
    if (visible_) {
      SDL_SetWindowMinimumSize(window_, 160, 120);
      sdl::watchWindow(window_);
    }
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    rendererName_ = rendererName ? rendererName : "";
    software_ = softwareRenderer(rendererName);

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
    if (visible_) {
      overlay_ = std::make_unique<sdl::Overlay>(log_, fontFile);
      // Controllers present now are reported as connected by the first pump.
      if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        padsStarted_ = true;
        gamepads_ = std::make_unique<sdl::Gamepads>();
      } else {
        log_.write(std::string("gamepad: SDL cannot start its controllers: ") + SDL_GetError() +
                   "\n");
      }
    }
    return true;
  }

  bool pumpEvents() override {
    if (windowGone()) return true;
    drainEvents();
    // The game stops while its window is in the background or paused; the
    // paused window keeps showing the last picture under "PAUSE". A quit from
    // outside ends the wait: on Windows the console's Ctrl+C comes while the
    // console, not the game, is the active window, and nothing reaches SDL.
    uint32_t lastDrawn = 0;
    while (!windowGone() && !quit_ && !quitSignalled() && visible_ && (!active_ || paused_)) {
      if (paused_ && active_ && SDL_GetTicks() - lastDrawn >= kPausedRedrawMs) {
        lastDrawn = SDL_GetTicks();
        showPicture();
      }
      SDL_Delay(paused_ ? 5 : 1);
      drainEvents();
    }
    if (windowGone()) return true;
    choosePictureSize();  // for the next frame, after F11 or a resize
    return quit_ || quitSignalled();
  }

  void keyboard(uint8_t keys[256]) override {
    taps_.read(keys);
    if (gamepads_) gamepads_->addKeys(keys);
  }

  void setCommandHandler(std::function<void(PlayerCommand)> handler) override {
    commands_ = std::move(handler);
  }

  using Video::showNotice;
  void showNotice(const std::string& text, int ms) override {
    notice_ = text;
    noticeLeftMs_ = ms;
    noticeShown_ = false;  // its time counts from when it first shows
    if (paused_) showPicture();
  }

  void setHelpPage(HelpPage page) override {
    helpPage_ = std::move(page);
    if (paused_) showPicture();
  }

  void pause() override { setPaused(true); }

  void setResolution(Resolution resolution) override {
    resolution_ = resolution;
    if (!visible_ || !renderer_) return;
    // Not a "video:" line: those are the faults.
    log_.write("picture: " + rendererName_ + (software_ ? " (a software rasterizer)" : "") +
               (atWindowSize() ? "; the scene is drawn at the window's size\n"
                               : "; the scene is drawn at 640 x 480 and scaled to the window\n"));
    choosePictureSize();
  }

  Renderer* renderer() override { return renderer_.get(); }

  std::string lossReason() const override {
    const char* loss = visible_ ? sdl::windowLoss() : nullptr;
    return loss ? loss : "";
  }

  void present() override {
    if (!renderer_ || windowGone()) return;
    if (visible_) {
      showPicture();
      sdl::pictureShown();
    } else {
      // No window to show it in: the frame ends when its picture is complete.
      renderer_->finishFrame();
    }
  }

 private:
  // The window was destroyed from outside or its display connection lost
  // (sdl/window_loss.h): the game quits, and saves, as after a close.
  bool windowGone() {
    if (visible_ && sdl::windowLoss()) quit_ = true;
    return visible_ && sdl::windowLoss();
  }

  // The next event; false when there is none, or the display is gone.
  static bool pollEvent(SDL_Event& event) {
    struct Poll {
      SDL_Event* event;
      int got;
    } poll{&event, 0};
    const bool done = sdl::guarded(
        [](void* p) {
          auto* q = static_cast<Poll*>(p);
          q->got = SDL_PollEvent(q->event);
        },
        &poll);
    return done && poll.got != 0;
  }

  void drainEvents() {
    SDL_Event event;
    while (pollEvent(event)) {
      if (gamepads_) padAction(gamepads_->handleEvent(event, SDL_GetTicks()));
      switch (event.type) {
        case SDL_QUIT:
          quit_ = true;
          break;
        case SDL_SYSWMEVENT:
          sdl::systemEvent(event);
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
      case SDL_WINDOWEVENT_HIDDEN:
        // In the browser: saved and ended as after a close (sdl/window_hidden.h).
        if (sdl::hidingEndsTheGame()) quit_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_MINIMIZED:
        active_ = false;
        // Keys released elsewhere send no key-up here.
        taps_.clear();
        if (gamepads_) gamepads_->release();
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
        sdl::guarded(
            [](void* self) {
              auto* video = static_cast<SdlVideo*>(self);
              SDL_SetWindowFullscreen(video->window_,
                                      video->fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            },
            this);
      }
      return;
    }
    if (const auto command = platformKey(key.keysym.scancode)) {
      if (down && !key.repeat) {
        if (*command == PlayerCommand::PauseOn)
          setPaused(!paused_);
        else
          send(*command);
      }
      return;
    }
    const int code = sdl::directInputCode(key.keysym.scancode);
    if (paused_ && down) {
      // The pause screen: any key the game does not read closes it (and is
      // not passed on); ESC still saves and quits; the game's other keys and
      // the modifiers do nothing.
      if (modifier(key.keysym.scancode) || key.repeat) return;
      if (code == kKeyEsc || !isGameKey(code)) setPaused(false);
      if (code != kKeyEsc) return;
    }
    if (code <= 0) return;
    if (!down)
      taps_.release(code);
    else if (!key.repeat)
      taps_.press(code);
  }

  static bool modifier(SDL_Scancode scancode) {
    return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
  }

  // P and H pause (PauseOn stands for the toggle), M mutes, - and + step the
  // volume, L switches the language.
  static std::optional<PlayerCommand> platformKey(SDL_Scancode scancode) {
    switch (scancode) {
      case SDL_SCANCODE_P:
      case SDL_SCANCODE_H:
        return PlayerCommand::PauseOn;
      case SDL_SCANCODE_L:
        return PlayerCommand::SwitchLanguage;
      case SDL_SCANCODE_M:
        return PlayerCommand::ToggleMute;
      case SDL_SCANCODE_MINUS:
      case SDL_SCANCODE_KP_MINUS:
        return PlayerCommand::VolumeDown;
      case SDL_SCANCODE_EQUALS:
      case SDL_SCANCODE_KP_PLUS:
        return PlayerCommand::VolumeUp;
      default:
        return std::nullopt;
    }
  }

  void padAction(sdl::Gamepads::Action action) {
    switch (action) {
      case sdl::Gamepads::Action::TogglePause:
        setPaused(!paused_);
        break;
      case sdl::Gamepads::Action::VolumeDown:
        send(PlayerCommand::VolumeDown);
        break;
      case sdl::Gamepads::Action::VolumeUp:
        send(PlayerCommand::VolumeUp);
        break;
      case sdl::Gamepads::Action::ConfirmQuit:
        showNotice("Press BACK again to save and quit");
        break;
      case sdl::Gamepads::Action::None:
        break;
    }
  }

  void send(PlayerCommand command) {
    if (commands_) commands_(command);
  }

  void setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    send(paused ? PlayerCommand::PauseOn : PlayerCommand::PauseOff);
    if (paused_) showPicture();
  }

  std::pair<int, int> drawableSize() const {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return {width, height};
  }

  // The window's own size where the player chose it, or by default where a
  // graphics card draws (a software rasterizer could not keep up).
  bool atWindowSize() const {
    switch (resolution_) {
      case Resolution::Window:
        return true;
      case Resolution::Fixed:
        return false;
      case Resolution::Automatic:
        break;
    }
    return !software_;
  }

  // The picture as large as it shows in the window (never below 640 x 480).
  void choosePictureSize() {
    if (!renderer_ || !visible_) return;
    if (!atWindowSize()) {
      renderer_->setPictureSize(kScreenWidth, kScreenHeight);
      return;
    }
    const auto [width, height] = drawableSize();
    const sdl::PictureRect rect = sdl::fitPicture(width, height);
    renderer_->setPictureSize(rect.width, rect.height);
  }

  // The last picture, scaled into the window, with the pause screen (or
  // "PAUSE" without a page) and the notice over it.
  void showPicture() {
    if (!renderer_ || !visible_ || windowGone()) return;
    const auto [width, height] = drawableSize();
    bool notice = false;
    if (overlay_ && !notice_.empty()) {
      // Its time runs while the window is redrawn: a long wait between two
      // pictures (the first game frame loads every asset) counts as little.
      const uint32_t now = SDL_GetTicks();
      if (noticeShown_)
        noticeLeftMs_ -= static_cast<int>(std::min<uint32_t>(now - noticeTick_, kNoticeStepMs));
      noticeShown_ = true;
      noticeTick_ = now;
      notice = noticeLeftMs_ > 0;
      if (!notice) notice_.clear();
    }
    // Drawing into the window and swapping it talk to the display (the
    // driver asks the window's size, the swap sends the picture), so they run
    // guarded (sdl/window_loss.h). Nothing below the guard holds an object
    // with a destructor while it waits on the display: the texts are members.
    struct Picture {
      SdlVideo* video;
      int width, height;
      bool notice;
    } picture{this, width, height, notice};
    sdl::guarded(
        [](void* p) {
          const Picture& picture = *static_cast<const Picture*>(p);
          SdlVideo& v = *picture.video;
          v.renderer_->blitToWindow(picture.width, picture.height);
          if (v.overlay_ && v.paused_ && v.helpPage_.empty()) {
            v.overlay_->draw(v.pauseText_, sdl::Overlay::Place::Centre, picture.width,
                             picture.height);
          } else if (v.overlay_ && v.paused_) {
            v.overlay_->dim(picture.width, picture.height);
            v.overlay_->drawPage(v.helpPage_, picture.width, picture.height);
          }
          if (v.overlay_ && picture.notice)
            v.overlay_->draw(v.notice_, sdl::Overlay::Place::Top, picture.width, picture.height);
          SDL_GL_SwapWindow(v.window_);
        },
        &picture);
  }

  assets::LogSink& log_;
  bool offscreen_;
  bool started_ = false;
  bool visible_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool ttfStarted_ = false;
  std::unique_ptr<sdl::GlRenderer> renderer_;
  std::unique_ptr<sdl::Overlay> overlay_;
  bool padsStarted_ = false;
  std::unique_ptr<sdl::Gamepads> gamepads_;
  sdl::KeyTaps taps_;  // the keys, with presses kept until a frame has read them
  bool quit_ = false;
  bool paused_ = false;
  HelpPage helpPage_;  // shown while paused
  std::function<void(PlayerCommand)> commands_;
  std::string notice_;
  const std::string pauseText_ = "PAUSE";
  int noticeLeftMs_ = 0;
  bool noticeShown_ = false;
  uint32_t noticeTick_ = 0;   // when it was last drawn
  std::string rendererName_;  // GL_RENDERER
  bool software_ = false;     // a software rasterizer
  Resolution resolution_ = Resolution::Automatic;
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
