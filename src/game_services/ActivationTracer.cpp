#include "game_services/ActivationTracer.h"

#include <execinfo.h>

#include <cstdlib>
#include <string>

#include "base/log.h"
#include "engine/component_registry.h"
#include "engine/game_object.h"

namespace {

std::string CurrentStackTrace() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += symbols ? symbols[i] : "?";
  }
  std::free(symbols);
  return text;
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global().Register<ActivationTracer>("ActivationTracer");
  return true;
}();

}  // namespace

void ActivationTracer::OnEnable() {
  platform::Log::Info("[ActivationTracer] OnEnable - " + gameObject().name() +
                      " (activeSelf=" + TrueFalse(gameObject().activeSelf()) + ")");
}

void ActivationTracer::OnDisable() {
  platform::Log::Warning("[ActivationTracer] OnDisable - " + gameObject().name() +
                         " (activeSelf=" + TrueFalse(gameObject().activeSelf()) +
                         ")\nStackTrace:\n" + CurrentStackTrace());
}
