/*
 * Turns a JSON scene description into game objects and components in several passes over one
 * Builder. AddObject creates everything and registers ids, then LinkParents, ApplyActiveFlags and
 * SetFields work through the recorded entries, so a reference may name something listed later. The
 * records point into the JSON tree, which must outlive the build. Nothing is woken here: the
 * caller gets the components in wake order. If a pass throws, what was built is discarded before
 * the error goes on.
 */
#include "engine/scene_description.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json.h"
#include "base/log.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

using nlohmann::json;

// Deeper object hierarchies are refused: every walk up a parent chain stays this short.
constexpr int kMaxHierarchyDepth = 128;

[[noreturn]] void TooDeep() {
  throw SceneDescriptionError("the object hierarchy is deeper than " +
                              std::to_string(kMaxHierarchyDepth) + " levels");
}

// The number of ancestors of `object`; past kMaxHierarchyDepth it raises.
int Depth(const GameObject* object) {
  int depth = 0;
  // An object with 128 ancestors passes; the 129th raises.
  for (const GameObject* p = object->parent(); p; p = p->parent())
    if (++depth > kMaxHierarchyDepth) TooDeep();
  return depth;
}

// An object waiting for the later passes. node is borrowed from the JSON tree, and an empty
// parentId means that no parent was named.
struct PendingObject {
  const json* node;
  GameObject* object;
  std::string parentId;
};

// A component waiting for its fields. objectName is kept for error messages.
struct PendingComponent {
  const json* node;
  Component* component;
  const ComponentTypeInfo* type;
  std::string objectName;
};

// Objects and components share this one id table, so an id must be unique across both kinds.
class Resolver final : public RefResolver {
 public:
  std::map<std::string, Object*> ids;
  Object* Resolve(const std::string& id) const override {
    auto it = ids.find(id);
    if (it == ids.end()) throw SceneDescriptionError("unknown reference '" + id + "'");
    return it->second;
  }
};

// A missing key and an explicit null both give the fallback; a value of another type raises
// instead of being converted.
std::string OptionalString(const json& node, const char* key, const std::string& fallback) {
  if (!node.contains(key) || node[key].is_null()) return fallback;
  if (!node[key].is_string())
    throw SceneDescriptionError(std::string("'") + key + "' must be a string");
  return node[key].get<std::string>();
}

// Follows the same rule as OptionalString, so 0 and 1 are refused as flags.
bool OptionalBool(const json& node, const char* key, bool fallback) {
  if (!node.contains(key) || node[key].is_null()) return fallback;
  if (!node[key].is_boolean())
    throw SceneDescriptionError(std::string("'") + key + "' must be true or false");
  return node[key].get<bool>();
}

class Builder {
 public:
  Builder(Engine& engine, int sceneHandle) : engine_(engine), scene_(sceneHandle) {}

  void AddObject(const json& node, GameObject* parent) {
    if (!node.is_object()) throw SceneDescriptionError("an object entry must be a JSON object");
    GameObject* object = NewObjectIn(OptionalString(node, "name", "New Game Object"));
    // Recorded at once, before the checks that may throw, so that Discard can find the object.
    created_.push_back(object);
    PendingObject pending{&node, object, OptionalString(node, "parent", "")};
    // Nesting under 'children' already sets the parent, so a 'parent' id on the same entry is
    // refused even if it names the enclosing object.
    if (parent && !pending.parentId.empty())
      throw SceneDescriptionError("object '" + object->name() +
                                  "' has both a parent and an enclosing object");
    std::string id = OptionalString(node, "id", "");
    if (!id.empty()) AddId(id, object);
    if (parent) object->SetParent(parent);
    objects_.push_back(pending);
    if (node.contains("components")) {
      const json& list = node["components"];
      // Unlike the optional values, an explicit null is refused here, as it is for 'children'.
      if (!list.is_array()) throw SceneDescriptionError("'components' must be an array");
      for (const json& entry : list) AddComponent(entry, *object);
    }
    if (node.contains("children")) {
      const json& children = node["children"];
      if (!children.is_array()) throw SceneDescriptionError("'children' must be an array");
      for (const json& child : children) AddObject(child, object);
    }
  }

  void LinkParents() {
    for (auto& pending : objects_) {
      if (pending.parentId.empty()) continue;
      // The id may belong to a component, in which case the cast gives null and the link is
      // refused.
      auto* parent = dynamic_cast<GameObject*>(resolver_.Resolve(pending.parentId));
      if (!parent)
        throw SceneDescriptionError("parent '" + pending.parentId + "' is not an object");
      int steps = 0;
      // Walks up from the intended parent before linking, so a cycle is never formed. If A names B
      // and B names A, A goes under B first; for B the walk then starts at A, reaches B and
      // raises.
      for (GameObject* p = parent; p; p = p->parent()) {
        if (p == pending.object)
          throw SceneDescriptionError("parent cycle at '" + pending.parentId + "'");
        if (++steps > kMaxHierarchyDepth) TooDeep();
      }
      pending.object->SetParent(parent);
    }
    // Links made in any order can still stack up: check every object once, each walk bounded.
    for (const auto& pending : objects_) Depth(pending.object);
  }

  // Runs after LinkParents, when the objects have their final parents. An object without the flag
  // is set active.
  void ApplyActiveFlags() {
    for (auto& pending : objects_)
      pending.object->SetActive(OptionalBool(*pending.node, "active", true));
  }

  void SetFields(const std::string& sceneName) {
    for (auto& pending : components_) {
      const json& node = *pending.node;
      if (!node.contains("fields") || node["fields"].is_null()) continue;
      const json& fields = node["fields"];
      if (!fields.is_object()) throw SceneDescriptionError("'fields' must be an object");
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        // An unknown field name only warns, so the rest of the scene still loads; a bad value for
        // a known field fails the build.
        const ComponentFieldInfo* field = pending.type->FindField(it.key());
        if (!field) {
          platform::Log::Warning("Scene '" + sceneName + "': " + pending.type->name +
                                 " has no field '" + it.key() + "'; ignored.");
          continue;
        }
        try {
          field->read(*pending.component, it.value(), resolver_);
        } catch (const SceneDescriptionError& e) {
          // Adds the place to the reader's message, for example "object 'Door', Mover.target:
          // unknown reference 'key'". BuildSceneObjectsFromTree then puts the scene name in front.
          throw SceneDescriptionError("object '" + pending.objectName + "', " + pending.type->name +
                                      "." + it.key() + ": " + e.what());
        }
      }
    }
  }

  std::vector<Component*> WakeOrder() const {
    // Components were created in listing order; only the execution order reorders them.
    std::vector<Component*> order;
    for (const auto& pending : components_) order.push_back(pending.component);
    // The sort must be stable to keep listing order among equals: components with orders 0, -10, 0
    // come out as the second, the first, the third.
    std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
      return a->ExecutionOrder() < b->ExecutionOrder();
    });
    return order;
  }

  // Tears down everything built so far without callbacks (nothing has woken).
  void Discard() {
    // Goes from the newest object to the oldest and starts a teardown only at objects without a
    // parent. The IsAlive test skips those that an earlier teardown already took.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if ((*it)->IsAlive() && !(*it)->parent()) Destroy(*it);
  }

  const std::vector<GameObject*>& created() const { return created_; }
  std::vector<PendingObject>& objects() { return objects_; }

 private:
  // Defined below SceneBuildAccess, because their bodies need its complete definition.
  GameObject* NewObjectIn(std::string name);
  void Destroy(GameObject* root);

  void AddId(const std::string& id, Object* object) {
    // emplace leaves an existing entry untouched and reports false, so a repeated id raises
    // instead of redirecting earlier references.
    if (!resolver_.ids.emplace(id, object).second)
      throw SceneDescriptionError("duplicate id '" + id + "'");
  }

  void AddComponent(const json& entry, GameObject& object) {
    if (!entry.is_object()) throw SceneDescriptionError("a component entry must be a JSON object");
    std::string type = OptionalString(entry, "type", "");
    const ComponentTypeInfo* info = ComponentRegistry::Global().Find(type);
    // A skipped component does not register its id, so a field that refers to it later fails with
    // an unknown reference.
    if (!info) {
      platform::Log::Warning("The component type '" + type + "' on object '" + object.name() +
                             "' is not registered; skipped.");
      return;
    }
    Component* component = object.AddComponent(info->create());
    component->SetEnabled(OptionalBool(entry, "enabled", true));
    std::string id = OptionalString(entry, "id", "");
    if (!id.empty()) AddId(id, component);
    // Keeps the address of the entry, which SetFields reads once all ids are known.
    components_.push_back(PendingComponent{&entry, component, info, object.name()});
  }

  Engine& engine_;
  int scene_;
  Resolver resolver_;
  // In creation order, an enclosing object before its children; Discard relies on this list being
  // complete.
  std::vector<GameObject*> created_;
  std::vector<PendingObject> objects_;
  std::vector<PendingComponent> components_;
};

}  // namespace

// Needs the engine's private object creation and teardown.
struct SceneBuildAccess {
  static GameObject* NewObject(Engine& engine, std::string name, int scene) {
    return engine.NewObject(std::move(name), scene);
  }
  static void Teardown(Engine& engine, GameObject& root) { engine.Teardown(root); }
};

GameObject* Builder::NewObjectIn(std::string name) {
  return SceneBuildAccess::NewObject(engine_, std::move(name), scene_);
}
void Builder::Destroy(GameObject* root) { SceneBuildAccess::Teardown(engine_, *root); }

std::vector<Component*> BuildSceneObjects(Engine& engine, int sceneHandle,
                                          const std::string& sceneName,
                                          std::string_view description) {
  // The shared reader bounds the nesting, so the depth-first build below stays shallow.
  json doc;
  try {
    doc = platform::Json::Parse(description);
  } catch (const platform::JsonReaderError&) {
    // No object exists yet at this point, so there is nothing to discard.
    throw SceneDescriptionError("Scene '" + sceneName + "': the description is not valid JSON");
  }
  return BuildSceneObjectsFromTree(engine, sceneHandle, sceneName, doc);
}

std::vector<Component*> BuildSceneObjectsFromTree(Engine& engine, int sceneHandle,
                                                  const std::string& sceneName, const json& doc) {
  Builder builder(engine, sceneHandle);
  try {
    if (!doc.is_object()) throw SceneDescriptionError("the description must be a JSON object");
    // A description without 'objects' is valid and gives an empty result.
    if (doc.contains("objects")) {
      const json& objects = doc["objects"];
      if (!objects.is_array()) throw SceneDescriptionError("'objects' must be an array");
      for (const json& node : objects) builder.AddObject(node, nullptr);
    }
    // Linking comes after all objects were added, since a parent may be listed after its child.
    builder.LinkParents();
    builder.ApplyActiveFlags();
    builder.SetFields(sceneName);
  } catch (const SceneDescriptionError& e) {
    builder.Discard();
    std::string what = e.what();
    // A message that already names a scene is passed on unchanged, so the prefix is not added
    // twice.
    if (what.rfind("Scene '", 0) == 0) throw;
    throw SceneDescriptionError("Scene '" + sceneName + "': " + what);
  } catch (...) {
    // Other exceptions, such as one thrown while a component is created, get the same cleanup but
    // keep their type and text.
    builder.Discard();
    throw;
  }
  return builder.WakeOrder();
}

}  // namespace engine
