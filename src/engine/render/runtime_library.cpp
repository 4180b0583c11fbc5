/*
 * Opens a shared library with dlopen and looks its functions up by name, keeping the text of the
 * first failure.
 */
#include "engine/render/runtime_library.h"

#include <dlfcn.h>

namespace engine::render {

RuntimeLibrary::RuntimeLibrary(const char* name) : name_(name) {
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + name_;
  }
}

void* RuntimeLibrary::Find(const char* symbol) {
  void* found = handle_ ? dlsym(handle_, symbol) : nullptr;
  // A failed open has already set error_, so lookups after it leave that reason standing.
  if (!found && error_.empty()) error_ = name_ + " lacks " + symbol;
  return found;
}

}  // namespace engine::render
