/*
 * Opens an SDL window, feeds its events to the UI's input queues and copies rendered frames to its
 * surface. Open makes the window, or answers null so that the caller can go on without one.
 * PumpEvents translates input and notes when a resize or exposure calls for a full copy, which the
 * next successful Present makes. Under X11 a display watch is installed, and once it reports the
 * display lost, pumping stops and the destructor makes no SDL calls.
 */
#include "engine/render/window.h"

#include <cstring>

#include "base/log.h"
#include "engine/render/runtime_library.h"
#include "engine/render/sdl_library.h"
#include "engine/render/sdl_window_manager_info.h"
#include "engine/render/x11_display_watch.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"

namespace engine::render {
namespace {

ui::KeyCode KeyFor(SDL_Keycode key) {
  using ui::KeyCode;
  // Relies on KeyCode listing its letters, and likewise its digits, in sequence: SDLK_c is 2 past
  // SDLK_a and becomes A + 2.
  if (key >= SDLK_a && key <= SDLK_z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
  switch (key) {
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_RETURN:
      return KeyCode::Return;
    case SDLK_KP_ENTER:
      return KeyCode::KeypadEnter;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    default:
      // PumpEvents drops keys that map to None.
      return KeyCode::None;
  }
}

// Under the x11 driver: Xlib's fatal handlers give way to the display watch.
void WatchTheDisplay(SDL_Window* window, const char* driver) {
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // This has to name the same library as SdlLibrary, so that the window belongs to the SDL asked
  // here. Resolving this function apart from the main table means that its absence costs the
  // watch, not the window.
  static RuntimeLibrary library("libSDL2-2.0.so.0");
  SDL_bool (*getInfo)(SDL_Window*, WindowManagerInfo*) = nullptr;
  library.Resolve(getInfo, "SDL_GetWindowWMInfo");
  WindowManagerInfo info{};
  SDL_VERSION(&info.version);
  if (!getInfo || !getInfo(window, &info) || info.subsystem != kWindowManagerX11) {
    platform::Log::Warning("[Window] no X display information; a lost display ends the run");
    return;
  }
  X11DisplayWatch::Watch(info.info.x11.display, info.info.x11.window);
}

}  // namespace

std::unique_ptr<Window> Window::Open(const std::string& title, int width, int height) {
  std::string error;
  const SdlLibrary* sdl = SdlLibrary::Load(&error);
  if (!sdl) {
    platform::Log::Warning("[Window] no display, running headless: " + error);
    return nullptr;
  }
  // The frame is drawn on the CPU already: copying it straight to the window costs less than
  // handing it to a (possibly software) GPU renderer first.
  sdl->SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    platform::Log::Warning(std::string("[Window] no display, running headless: ") +
                           sdl->GetError());
    return nullptr;
  }
  SDL_Window* window =
      sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                        height, SDL_WINDOW_RESIZABLE);
  if (!window) {
    platform::Log::Warning(std::string("[Window] could not open a window: ") + sdl->GetError());
    // Balances InitSubSystem on this path; after success the destructor does it.
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // The watch needs the window's X identifier, so it can start only once the window exists.
  WatchTheDisplay(window, sdl->GetCurrentVideoDriver());
  // The system may grant another size than the one requested, so the real one is read back before
  // the UI and the Window object get it.
  sdl->GetWindowSize(window, &width, &height);
  sdl->StartTextInput();
  ui::Screen::SetSize(width, height);
  platform::Log::Info("[Window] opened " + std::to_string(width) + "x" + std::to_string(height) +
                      " (" + sdl->GetCurrentVideoDriver() + ")");
  return std::unique_ptr<Window>(new Window(*sdl, window, width, height));
}

// Takes over the SDL window, which the destructor destroys. The table is held by reference and
// must outlive this object; the one from Load is static.
Window::Window(const SdlLibrary& sdl, SDL_Window* window, int width, int height)
    : sdl_(sdl), window_(window), width_(width), height_(height) {}

Window::~Window() {
  // A lost display is left alone: tearing the window down would only talk to a dead connection.
  if (X11DisplayWatch::DisplayLost()) return;
  sdl_.StopTextInput();
  sdl_.DestroyWindow(window_);
  sdl_.QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::PumpEvents() {
  if (X11DisplayWatch::DisplayLost()) return false;
  bool open = true;
  SDL_Event event;
  // SDL counts y from the top and the UI from the bottom: in a window 600 high, y 100 becomes 500.
  auto flip = [this](float x, float y) { return ui::Vector2{x, static_cast<float>(height_) - y}; };
  while (sdl_.PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        // The loop goes on after a close request, so events already queued are still handled.
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Updated at once, so pointer events later in the same queue are flipped with the new
          // height.
          width_ = event.window.data1;
          height_ = event.window.data2;
          ui::Screen::SetSize(width_, height_);
          wholeFrameDue_ = true;
        }
        // The exposed area may lie outside the renderer's last repaint, so copying that alone
        // could leave it blank.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) wholeFrameDue_ = true;
        break;
      case SDL_MOUSEMOTION:
        // SDL can also report touches as mouse events. The finger cases below handle them, so
        // letting these through would queue a touch twice.
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        ui::Input::QueuePointer(
            {ui::PointerAction::Kind::Move,
             flip(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y))});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
          break;
        ui::Input::QueuePointer(
            {event.type == SDL_MOUSEBUTTONDOWN ? ui::PointerAction::Kind::Down
                                               : ui::PointerAction::Kind::Up,
             flip(static_cast<float>(event.button.x), static_cast<float>(event.button.y))});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        const auto kind = event.type == SDL_FINGERDOWN ? ui::PointerAction::Kind::Down
                          : event.type == SDL_FINGERUP ? ui::PointerAction::Kind::Up
                                                       : ui::PointerAction::Kind::Move;
        // Finger positions are fractions of the window: x 0.25 in a window 800 wide is 200.
        ui::Input::QueuePointer({kind, flip(event.tfinger.x * static_cast<float>(width_),
                                            event.tfinger.y * static_cast<float>(height_))});
        break;
      }
      case SDL_KEYDOWN:
        if (const ui::KeyCode key = KeyFor(event.key.keysym.sym); key != ui::KeyCode::None)
          ui::Input::QueueKey(key);
        break;
      case SDL_TEXTINPUT:
        ui::Input::QueueText(event.text.text);
        break;
      default:
        break;
    }
  }
  // The display can be lost while events are being polled, hence the second check.
  return open && !X11DisplayWatch::DisplayLost();
}

void Window::Present(const Renderer& renderer) {
  // Fetched for each frame, because a resize invalidates the surface SDL gave before.
  SDL_Surface* target = sdl_.GetWindowSurface(window_);
  if (!target || !renderer.data()) return;
  PixelBox region = renderer.lastRepaint();
  if (wholeFrameDue_) {
    region = {0, 0, static_cast<float>(renderer.width()), static_cast<float>(renderer.height())};
  }
  // After a resize the frame and the window surface can differ in size, so the copy is kept within
  // the window.
  region = region.Intersect({0, 0, static_cast<float>(target->w), static_cast<float>(target->h)});
  if (region.empty()) return;
  // Wraps the renderer's pixels without copying them. The blit just reads them, which is why the
  // const_cast is acceptable, and FreeSurface leaves them to the renderer.
  SDL_Surface* source = sdl_.CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(renderer.data()), renderer.width(), renderer.height(), 32,
      renderer.stride(), SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  // Plain copying: a surface with an alpha channel would otherwise be blended with the window's
  // old contents.
  sdl_.SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect rect{static_cast<int>(region.x0), static_cast<int>(region.y0),
                static_cast<int>(region.x1 - region.x0), static_cast<int>(region.y1 - region.y0)};
  // UpperBlit writes the clipped rectangle back into its destination argument, so a copy leaves
  // rect intact for the update call.
  SDL_Rect destination = rect;
  sdl_.UpperBlit(source, &rect, target, &destination);
  sdl_.FreeSurface(source);
  sdl_.UpdateWindowSurfaceRects(window_, &rect, 1);
  // Cleared only at the end; the early returns above leave a due full copy for the next Present.
  wholeFrameDue_ = false;
}

platform::Color32 Window::PixelAt(int x, int y) const {
  SDL_Surface* surface = sdl_.GetWindowSurface(window_);
  // Without a surface, or outside it, the answer is a default Color32.
  if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return {};
  // Zeroed first, because a format with fewer than 4 bytes per pixel fills just part of it.
  Uint32 pixel = 0;
  sdl_.LockSurface(surface);
  const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
  std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
  sdl_.UnlockSurface(surface);
  platform::Color32 c;
  sdl_.GetRGBA(pixel, surface->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

}  // namespace engine::render
