/*
 * Opens libcairo on the first call and resolves each listed function under its name with "cairo_"
 * in front; a reported error is kept with the table, so later calls throw again without retrying.
 */
#include "engine/render/cairo_library.h"

#include <stdexcept>
#include <string>

#include "engine/render/runtime_library.h"

namespace engine::render {

const CairoLibrary& Cairo() {
  static const auto loaded = OpenRuntimeTable<CairoLibrary>(
      "libcairo.so.2", [](RuntimeLibrary& library, CairoLibrary& table) {
#define MERVALO_CAIRO_RESOLVE(name) library.Resolve(table.name, "cairo_" #name);
        MERVALO_CAIRO_FUNCTIONS(MERVALO_CAIRO_RESOLVE)
#undef MERVALO_CAIRO_RESOLVE
      });
  if (!loaded.error.empty()) throw std::runtime_error("Cairo is not available: " + loaded.error);
  return loaded.table;
}

}  // namespace engine::render
