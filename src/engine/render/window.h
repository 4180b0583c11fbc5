#pragma once
// Window: one SDL2 window showing the renderer's surface, and the source of the UI's input.
// PumpEvents turns SDL's events into the UI's input queue: the left mouse button and touches
// press and release the pointer (y flipped to the UI's y-up pixels; touches are not counted
// twice as mouse clicks), motion moves it, key presses queue keys and typed text queues text
// (for the selected input field); a resize sets the screen size. It answers false once the
// window was closed (or the program asked to quit), or under x11 once the display is lost (the X
// server gone, the window destroyed from outside: x11_display_watch.h). Present copies what the
// renderer repainted (everything after a resize or an expose) to the window. SDL2 is loaded by the
// first Open (sdl_library.h), so a headless run never maps it. Open answers nullptr, with a log
// line, when SDL2 cannot be loaded or finds no video device (no display); under
// SDL_VIDEODRIVER=offscreen it works without one. One window at a time. Main thread only.

#include <memory>
#include <string>

#include "base/image.h"
#include "engine/render/renderer.h"

struct SDL_Window;

namespace engine::render {

struct SdlLibrary;

class Window {
 public:
  static std::unique_ptr<Window> Open(const std::string& title, int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool PumpEvents();
  void Present(const Renderer& renderer);

  int width() const { return width_; }
  int height() const { return height_; }
  // A pixel of what the window shows (row 0 at the top), for tests.
  platform::Color32 PixelAt(int x, int y) const;

 private:
  Window(const SdlLibrary& sdl, SDL_Window* window, int width, int height);

  const SdlLibrary& sdl_;
  SDL_Window* window_;
  int width_, height_;
  bool wholeFrameDue_ = true;
};

}  // namespace engine::render
