#include "engine/render/sdl_library.h"

#include <dlfcn.h>

namespace engine::render {

const SdlLibrary* SdlLibrary::Load(std::string& error) {
  static SdlLibrary library;
  static bool loaded = false;
  if (loaded) return &library;
  // The handle stays open for the life of the process: SDL keeps threads and state of its own.
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "libSDL2-2.0.so.0 could not be loaded";
    return nullptr;
  }
  SdlLibrary found;
  bool complete = true;
#define MERVALO_SDL_LOOKUP(name)                                                    \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, "SDL_" #name)); \
  if (!found.name) {                                                                \
    complete = false;                                                               \
    error = "libSDL2 has no SDL_" #name;                                            \
  }
  MERVALO_SDL_FUNCTIONS(MERVALO_SDL_LOOKUP)
#undef MERVALO_SDL_LOOKUP
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  library = found;
  loaded = true;
  return &library;
}

}  // namespace engine::render
