#pragma once
// SDL_SysWMinfo as far as its x11 member goes: SDL_syswm.h would bring in Xlib's headers, which
// clash with ours and the test framework's. Filled by SDL_GetWindowWMInfo after SDL_VERSION sets
// `version`; `subsystem` is kWindowManagerX11 for an X11 window.

#include <SDL2/SDL.h>

namespace engine::render {

struct WindowManagerInfo {
  SDL_version version;
  int subsystem;
  union {
    struct {
      void* display;
      unsigned long window;
    } x11;
    Uint8 dummy[64];
  } info;
};
inline constexpr int kWindowManagerX11 = 2;

}  // namespace engine::render
