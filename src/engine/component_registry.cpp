/*
 * Stores component types by name and indexes the same entries by C++ type. byName_ owns the
 * entries and byType_ just points at them, so both must change together. Register passes through
 * Add, and the builder then fills in fields through the returned reference.
 */
#include "engine/component_registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "base/log.h"

namespace engine {

namespace detail {
// Enclosing readers catch this error and prefix their position, so a bad third element of "speeds"
// reads "'speeds': item 2: expected a number".
void FieldError(const std::string& message) { throw SceneDescriptionError(message); }
}  // namespace detail

namespace {

std::string ReadableTypeName(std::type_index type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

ComponentTypeInfo& ComponentRegistry::Add(ComponentTypeInfo info) {
  // The same C++ type again is a reload (type identity compares by mangled name across
  // libraries); another type taking the name hides the first one, which is worth a word.
  if (const ComponentTypeInfo* earlier = Find(info.name); earlier && earlier->type != info.type)
    platform::Log::Warning("[ComponentRegistry] Component type name \"" + info.name +
                           "\" registered again by " + ReadableTypeName(info.type) +
                           ", replacing " + ReadableTypeName(earlier->type));
  Unregister(info.name);
  auto owned = std::make_unique<ComponentTypeInfo>(std::move(info));
  ComponentTypeInfo& ref = *owned;
  // A type registered under a second name is found by type under the newer one, while both names
  // can still create it.
  byType_[ref.type] = &ref;
  // Moving the pointer leaves the heap entry in place, so ref stays valid.
  byName_[ref.name] = std::move(owned);
  return ref;
}

const ComponentTypeInfo* ComponentRegistry::Find(std::string_view typeName) const {
  auto it = byName_.find(typeName);
  return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentTypeInfo* ComponentRegistry::FindByType(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) const {
  const auto* info = Find(typeName);
  return info ? info->create() : nullptr;
}

bool ComponentRegistry::Unregister(std::string_view typeName) {
  auto it = byName_.find(typeName);
  if (it == byName_.end()) return false;
  auto t = byType_.find(it->second->type);
  // The index may already point at a newer entry: with one type registered as "A" and then "B",
  // removing "A" must keep the pointer to "B".
  if (t != byType_.end() && t->second == it->second.get()) byType_.erase(t);
  byName_.erase(it);
  return true;
}

}  // namespace engine
