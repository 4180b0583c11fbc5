/*
 * Implements the parts of a component that do not depend on its concrete type. Enabling and
 * routines are passed on to the current engine, while type names and the message table are handled
 * here. Changing the enabled flag or stopping routines also works with no engine current; the
 * engine step is then skipped.
 */
#include "engine/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <typeindex>

#include "engine/component_registry.h"
#include "engine/engine.h"

namespace engine {

Component::Component(const Component& other)
    : Object(other), enabled_(other.enabled_), messages_(other.messages_) {}

Component::~Component() = default;

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // An unattached or destroyed component just stores the flag; a live, attached one has the engine
  // bring its state in line.
  if (gameObject_ && IsAlive())
    if (Engine* engine = Engine::TryCurrent()) engine->Sync(*this);
}

bool Component::isActiveAndEnabled() const {
  return IsAlive() && enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

std::string_view Component::TypeName() const {
  if (const auto* info = ComponentRegistry::Global().FindByType(typeid(*this))) return info->name;
  // Caches one name per dynamic type. Map nodes do not move, so returned views stay valid as more
  // types are added.
  static std::map<std::type_index, std::string> demangled;
  auto [it, added] = demangled.try_emplace(typeid(*this));
  if (added) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    it->second = status == 0 && name ? name : typeid(*this).name();
    std::free(name);
  }
  return it->second;
}

std::string_view Component::SimpleTypeName() const {
  // "Demo.Spinner" has its last dot at index 4 and gives "Spinner"; a name without a dot is
  // returned whole.
  std::string_view name = TypeName();
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return Engine::Current().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
  auto state = handle.Lock();
  // A handle to a finished routine or to another component's routine is ignored.
  if (!state || state->owner != this) return;
  if (Engine* engine = Engine::TryCurrent()) engine->StopRoutine(*state);
}

void Component::StopAllRoutines() {
  if (routines_.empty()) return;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return;
  // Moves the list out first, so changes to routines_ during a stop cannot invalidate the loop,
  // and the local pointers keep each state alive.
  auto routines = std::move(routines_);
  routines_.clear();
  for (auto& state : routines) engine->StopRoutine(*state);
  // A routine that asked to stop itself is still running; it ends when it next suspends.
}

void Component::OnMessage(std::string name, std::function<void(Component&)> handler) {
  // A name already present gets the new handler in place, so each name has one entry.
  for (auto& [n, h] : messages_)
    if (n == name) {
      h = std::move(handler);
      return;
    }
  messages_.emplace_back(std::move(name), std::move(handler));
}

bool Component::HandlesMessage(std::string_view name) const {
  for (const auto& [n, h] : messages_)
    if (n == name) return true;
  return false;
}

bool Component::ReceiveMessage(std::string_view name) {
  for (auto& [n, h] : messages_)
    if (n == name) {
      auto handler = h;  // the handler may replace the table
      handler(*this);
      return true;
    }
  return false;
}

}  // namespace engine
