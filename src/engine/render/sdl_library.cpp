#include "engine/render/sdl_library.h"

#include <dlfcn.h>

namespace engine::render {
namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

struct Loaded {
  SdlLibrary table;
  std::string error;  // empty when every function resolved
};

Loaded LoadOnce() {
  Loaded loaded;
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    loaded.error = why ? why : std::string("cannot load ") + kLibrary;
    return loaded;
  }
#define MERVALO_SDL_RESOLVE(name)                                                           \
  loaded.table.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(handle, "SDL_" #name)); \
  if (!loaded.table.name && loaded.error.empty())                                           \
    loaded.error = std::string(kLibrary) + " lacks SDL_" #name;
  MERVALO_SDL_FUNCTIONS(MERVALO_SDL_RESOLVE)
#undef MERVALO_SDL_RESOLVE
  return loaded;
}

}  // namespace

const SdlLibrary* SdlLibrary::Load(std::string* error) {
  static const Loaded loaded = LoadOnce();
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace engine::render
