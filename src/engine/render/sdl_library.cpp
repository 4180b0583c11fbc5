/*
 * Resolves the SDL2 function table once, on the first Load; later calls answer the same table, or
 * the same error, without trying the library again.
 */
#include "engine/render/sdl_library.h"

#include "engine/render/runtime_library.h"

namespace engine::render {

const SdlLibrary* SdlLibrary::Load(std::string* error) {
  static const auto loaded = OpenRuntimeTable<SdlLibrary>(
      "libSDL2-2.0.so.0", [](RuntimeLibrary& library, SdlLibrary& table) {
#define MERVALO_SDL_RESOLVE(name) library.Resolve(table.name, "SDL_" #name);
        MERVALO_SDL_FUNCTIONS(MERVALO_SDL_RESOLVE)
#undef MERVALO_SDL_RESOLVE
      });
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace engine::render
