#include "engine/render/cairo_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace engine::render {
namespace {

constexpr const char* kLibrary = "libcairo.so.2";

struct Loaded {
  CairoLibrary table;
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
#define MERVALO_CAIRO_RESOLVE(name)                                                             \
  loaded.table.name = reinterpret_cast<decltype(&cairo_##name)>(dlsym(handle, "cairo_" #name)); \
  if (!loaded.table.name && loaded.error.empty())                                               \
    loaded.error = std::string(kLibrary) + " lacks cairo_" #name;
  MERVALO_CAIRO_FUNCTIONS(MERVALO_CAIRO_RESOLVE)
#undef MERVALO_CAIRO_RESOLVE
  return loaded;
}

}  // namespace

const CairoLibrary& Cairo() {
  static const Loaded loaded = LoadOnce();
  if (!loaded.error.empty()) throw std::runtime_error("Cairo is not available: " + loaded.error);
  return loaded.table;
}

}  // namespace engine::render
