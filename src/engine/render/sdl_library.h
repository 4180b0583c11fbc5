#pragma once
// SdlLibrary: the SDL2 functions the window uses, looked up in libSDL2 when the first window
// opens. The program does not link SDL2, so a run that opens no window never loads it and the
// display, input and audio libraries it pulls in. Load answers nullptr, with the reason in
// `error`, when the library or one of the functions is missing; a later call tries again.
// Main thread only.

#include <SDL2/SDL.h>

#include <string>

namespace engine::render {

// clang-format off
#define MERVALO_SDL_FUNCTIONS(X)                                                             \
  X(SetHintWithPriority) X(InitSubSystem) X(QuitSubSystem) X(GetError) X(CreateWindow)       \
  X(DestroyWindow) X(GetWindowSize) X(GetCurrentVideoDriver) X(StartTextInput)               \
  X(StopTextInput) X(PollEvent) X(GetWindowSurface) X(UpdateWindowSurfaceRects)              \
  X(CreateRGBSurfaceWithFormatFrom) X(SetSurfaceBlendMode) X(UpperBlit) X(FreeSurface)       \
  X(LockSurface) X(UnlockSurface) X(GetRGBA)
// clang-format on

struct SdlLibrary {
#define MERVALO_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  MERVALO_SDL_FUNCTIONS(MERVALO_SDL_POINTER)
#undef MERVALO_SDL_POINTER

  static const SdlLibrary* Load(std::string& error);
};

}  // namespace engine::render
