#pragma once
// ComponentRegistry: maps original type names to component factories and field setters, so
// scene descriptions (built-in scenes, scenes from content bundles, types of a loaded code
// module) can create components by name and set their fields.
//
//   engine::ComponentRegistry::Global()
//       .Register<Spinner>("Demo.Spinner")
//       .Field("speed", &Spinner::speed)
//       .Field("target", &Spinner::target);   // Ref<GameObject> or Ref<SomeComponent>
//
// Field types: bool, int32, int64, float, double, std::string, std::optional<std::string>,
// enums (as integers), Ref<GameObject>, Ref<C> for a component type C, std::vector of any of
// these, and plain records whose fields were listed with RecordFields<R>::Get().Field(...).
// JSON values (scene_description.h): a number for numeric fields (an integer field refuses a
// fraction and values out of range), true/false, a string, null for "none"/nullopt, an array for
// a vector, an object for a record, {"ref": "id"} for a reference. A Ref<C> given an object's id
// takes that object's first C; a Ref<GameObject> given a component's id takes its object.
// A value of the wrong kind throws SceneDescriptionError (never quoting the input).
// Instantiate remaps registered reference fields, also inside vectors and records.
// Registering a name again replaces the earlier entry: quietly for the same C++ type (a reloaded
// code module), with a warning naming both types for another one (two modules, or a module and
// the shell, taking one name). Main thread only.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/scene_manager.h"

namespace engine {

// Resolves the ids of a scene description to its objects and components.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // Throws SceneDescriptionError for an unknown id.
  virtual Object* Resolve(const std::string& id) const = 0;
};

template <class V, class = void>
struct FieldCodec;

namespace detail {
template <class V>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class V>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class V>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

[[noreturn]] void FieldError(const std::string& message);
}  // namespace detail

// Field tables of plain records (nested values of component fields).
template <class R>
class RecordFields {
 public:
  static RecordFields& Get() {
    static RecordFields instance;
    return instance;
  }
  template <class V>
  RecordFields& Field(std::string name, V R::*member) {
    readers_[name] = [member](R& record, const nlohmann::json& value, const RefResolver& refs) {
      FieldCodec<V>::Read(value, record.*member, refs);
    };
    if constexpr (requires(V & v, const ReferenceMap& m) { FieldCodec<V>::Remap(v, m); }) {
      remappers_[name] = [member](R& record, const ReferenceMap& map) {
        FieldCodec<V>::Remap(record.*member, map);
      };
    }
    return *this;
  }
  bool Empty() const { return readers_.empty(); }
  void Remap(R& record, const ReferenceMap& map) const {
    for (const auto& [name, remap] : remappers_) remap(record, map);
  }
  void Read(const nlohmann::json& value, R& record, const RefResolver& refs) const {
    if (!value.is_object()) detail::FieldError("expected an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto reader = readers_.find(it.key());
      if (reader == readers_.end()) continue;  // unknown members are ignored
      try {
        reader->second(record, it.value(), refs);
      } catch (const SceneDescriptionError& e) {
        detail::FieldError("'" + it.key() + "': " + e.what());
      }
    }
  }

 private:
  std::map<std::string, std::function<void(R&, const nlohmann::json&, const RefResolver&)>,
           std::less<>>
      readers_;
  std::map<std::string, std::function<void(R&, const ReferenceMap&)>, std::less<>> remappers_;
};

template <>
struct FieldCodec<bool> {
  static void Read(const nlohmann::json& j, bool& out, const RefResolver&) {
    if (!j.is_boolean()) detail::FieldError("expected true or false");
    out = j.get<bool>();
  }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
  static void Read(const nlohmann::json& j, V& out, const RefResolver&) {
    if (j.is_number_unsigned()) {
      auto u = j.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<V>::max()))
        detail::FieldError("integer out of range");
      out = static_cast<V>(u);
    } else if (j.is_number_integer()) {
      auto i = j.get<std::int64_t>();
      if (i < static_cast<std::int64_t>(std::numeric_limits<V>::min()) ||
          (i > 0 && static_cast<std::uint64_t>(i) >
                        static_cast<std::uint64_t>(std::numeric_limits<V>::max())))
        detail::FieldError("integer out of range");
      out = static_cast<V>(i);
    } else if (j.is_number_float()) {
      double d = j.get<double>();
      if (std::trunc(d) != d) detail::FieldError("expected an integer");
      if (d < static_cast<double>(std::numeric_limits<V>::min()) ||
          d > static_cast<double>(std::numeric_limits<V>::max()))
        detail::FieldError("integer out of range");
      out = static_cast<V>(d);
    } else {
      detail::FieldError("expected an integer");
    }
  }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static void Read(const nlohmann::json& j, V& out, const RefResolver&) {
    if (!j.is_number()) detail::FieldError("expected a number");
    out = static_cast<V>(j.get<double>());
  }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
  static void Read(const nlohmann::json& j, V& out, const RefResolver& refs) {
    std::underlying_type_t<V> raw{};
    FieldCodec<std::underlying_type_t<V>>::Read(j, raw, refs);
    out = static_cast<V>(raw);
  }
};

template <>
struct FieldCodec<std::string> {
  static void Read(const nlohmann::json& j, std::string& out, const RefResolver&) {
    if (j.is_null()) {
      out.clear();
      return;
    }
    if (!j.is_string()) detail::FieldError("expected a string");
    out = j.get<std::string>();
  }
};

template <class V>
struct FieldCodec<std::optional<V>> {
  static void Read(const nlohmann::json& j, std::optional<V>& out, const RefResolver& refs) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    V value{};
    FieldCodec<V>::Read(j, value, refs);
    out = std::move(value);
  }
};

template <class V, class A>
struct FieldCodec<std::vector<V, A>> {
  static void Read(const nlohmann::json& j, std::vector<V, A>& out, const RefResolver& refs) {
    if (j.is_null()) {
      out.clear();
      return;
    }
    if (!j.is_array()) detail::FieldError("expected an array");
    std::vector<V, A> values;
    values.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      V value{};
      try {
        FieldCodec<V>::Read(j[i], value, refs);
      } catch (const SceneDescriptionError& e) {
        detail::FieldError("item " + std::to_string(i) + ": " + e.what());
      }
      values.push_back(std::move(value));
    }
    out = std::move(values);
  }
  static void Remap(std::vector<V, A>& values, const ReferenceMap& map) {
    if constexpr (requires(V & v, const ReferenceMap& m) { FieldCodec<V>::Remap(v, m); })
      for (auto& v : values) FieldCodec<V>::Remap(v, map);
  }
};

template <class T>
struct FieldCodec<Ref<T>> {
  static void Read(const nlohmann::json& j, Ref<T>& out, const RefResolver& refs) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
      detail::FieldError("expected null or {\"ref\": id}");
    const std::string id = j["ref"].template get<std::string>();
    Object* target = refs.Resolve(id);
    if constexpr (std::is_same_v<T, GameObject>) {
      if (auto* go = dynamic_cast<GameObject*>(target)) {
        out = go;
      } else {
        out = &static_cast<Component*>(target)->gameObject();
      }
    } else {
      if (auto* t = dynamic_cast<T*>(target)) {
        out = t;
      } else if (auto* go = dynamic_cast<GameObject*>(target)) {
        T* found = go->GetComponent<T>();
        if (!found) detail::FieldError("object '" + id + "' has no component of the field's type");
        out = found;
      } else {
        detail::FieldError("component '" + id + "' is not of the field's type");
      }
    }
  }
  static void Remap(Ref<T>& ref, const ReferenceMap& map) { ref = map.Remap(ref); }
};

// Plain records.
template <class R>
struct FieldCodec<R,
                  std::enable_if_t<std::is_class_v<R> && !detail::IsRef<R>::value &&
                                   !detail::IsVector<R>::value && !detail::IsOptional<R>::value &&
                                   !std::is_same_v<R, std::string>>> {
  static void Read(const nlohmann::json& j, R& out, const RefResolver& refs) {
    const auto& fields = RecordFields<R>::Get();
    if (fields.Empty()) detail::FieldError("record type has no registered fields");
    fields.Read(j, out, refs);
  }
  static void Remap(R& record, const ReferenceMap& map) {
    RecordFields<R>::Get().Remap(record, map);
  }
};

struct ComponentFieldInfo {
  std::string name;
  std::function<void(Component&, const nlohmann::json&, const RefResolver&)> read;
  std::function<void(Component&, const ReferenceMap&)> remap;  // empty for non-reference fields
};

struct ComponentTypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;  // empty: not copyable
  std::vector<ComponentFieldInfo> fields;

  const ComponentFieldInfo* FindField(std::string_view field) const {
    for (const auto& f : fields)
      if (f.name == field) return &f;
    return nullptr;
  }
};

template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentTypeInfo& info) : info_(&info) {}

  template <class V>
  ComponentTypeBuilder& Field(std::string name, V T::*member) {
    ComponentFieldInfo field;
    field.name = std::move(name);
    field.read = [member](Component& c, const nlohmann::json& value, const RefResolver& refs) {
      FieldCodec<V>::Read(value, static_cast<T&>(c).*member, refs);
    };
    if constexpr (requires(V & v, const ReferenceMap& m) { FieldCodec<V>::Remap(v, m); }) {
      field.remap = [member](Component& c, const ReferenceMap& map) {
        FieldCodec<V>::Remap(static_cast<T&>(c).*member, map);
      };
    }
    for (auto& f : info_->fields)
      if (f.name == field.name) {
        f = std::move(field);
        return *this;
      }
    info_->fields.push_back(std::move(field));
    return *this;
  }

 private:
  ComponentTypeInfo* info_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  template <class T>
  ComponentTypeBuilder<T> Register(std::string typeName) {
    static_assert(std::is_base_of_v<Component, T>);
    static_assert(std::is_default_constructible_v<T>,
                  "registered components need a default constructor");
    ComponentTypeInfo info;
    info.name = std::move(typeName);
    info.type = typeid(T);
    info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    if constexpr (std::is_copy_constructible_v<T>) {
      info.clone = [](const Component& c) {
        return std::unique_ptr<Component>(std::make_unique<T>(static_cast<const T&>(c)));
      };
    }
    return ComponentTypeBuilder<T>(Add(std::move(info)));
  }

  const ComponentTypeInfo* Find(std::string_view typeName) const;
  const ComponentTypeInfo* FindByType(std::type_index type) const;
  // A new component of a registered type, or nullptr.
  std::unique_ptr<Component> Create(std::string_view typeName) const;
  bool Unregister(std::string_view typeName);

 private:
  ComponentTypeInfo& Add(ComponentTypeInfo info);
  std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>> byName_;
  std::map<std::type_index, ComponentTypeInfo*> byType_;
};

}  // namespace engine
