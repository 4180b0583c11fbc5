#pragma once
// SdlLibrary: the SDL2 entry points the window uses, from the library loaded when the first
// window opens rather than linked: a headless run never maps SDL2 or the display and audio
// libraries it pulls in. Load() answers the resolved table, or nullptr with the reason when the
// library or one of its functions is missing; the library stays loaded for the process. Only
// window.cpp includes this header. Main thread only.

#include <SDL2/SDL.h>

#include <string>

namespace engine::render {

// clang-format off
#define MERVALO_SDL_FUNCTIONS(X)                                                          \
  X(SetHintWithPriority) X(InitSubSystem) X(QuitSubSystem) X(GetError)                    \
  X(GetCurrentVideoDriver) X(CreateWindow) X(DestroyWindow) X(GetWindowSize)              \
  X(GetWindowSurface) X(UpdateWindowSurfaceRects) X(StartTextInput) X(StopTextInput)      \
  X(PollEvent) X(CreateRGBSurfaceWithFormatFrom) X(SetSurfaceBlendMode) X(UpperBlit)      \
  X(FreeSurface) X(LockSurface) X(UnlockSurface) X(GetRGBA)
// clang-format on

struct SdlLibrary {
#define MERVALO_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  MERVALO_SDL_FUNCTIONS(MERVALO_SDL_MEMBER)
#undef MERVALO_SDL_MEMBER

  static const SdlLibrary* Load(std::string* error);
};

}  // namespace engine::render
