/*
 * Keeps builders in one process-wide registry but the objects they made in a per-engine extension,
 * so each engine builds its own copy on first Load.
 */
#include "engine/ui/resources.h"

#include <map>

#include "engine/engine.h"

namespace engine::ui {
namespace {

using Builder = std::function<GameObject*(GameObject*)>;

// Builders are registered for the process; what they built belongs to one engine.
std::map<std::string, Builder, std::less<>>& Registry() {
  static std::map<std::string, Builder, std::less<>> registry;
  return registry;
}

struct Loaded {
  Ref<GameObject> holder;
  std::map<std::string, Ref<GameObject>, std::less<>> objects;
};

GameObject* Holder(Loaded& loaded) {
  // A holder that is gone is replaced by a new one on the next build.
  if (GameObject* h = loaded.holder.get()) return h;
  GameObject* h = GameObject::Create("__Resources__");
  h->SetActive(false);
  DontDestroyOnLoad(h);
  loaded.holder = h;
  return h;
}

}  // namespace

void Resources::Register(std::string path, std::function<GameObject*(GameObject*)> build) {
  if (Engine* engine = Engine::TryCurrent()) {
    auto& objects = engine->Extension<Loaded>().objects;
    // Dropping the current engine's entry makes its next Load run the new builder; the old object
    // is not destroyed here.
    if (auto it = objects.find(path); it != objects.end()) objects.erase(it);
  }
  Registry()[std::move(path)] = std::move(build);
}

GameObject* Resources::Load(std::string_view path) {
  auto it = Registry().find(path);
  if (it == Registry().end()) return nullptr;
  Loaded& loaded = Engine::Current().Extension<Loaded>();
  // The map keeps this reference valid even if the builder loads further paths. A failed build
  // leaves the slot empty, so the next Load tries again.
  Ref<GameObject>& slot = loaded.objects[it->first];
  if (GameObject* object = slot.get()) return object;
  GameObject* object = it->second(Holder(loaded));
  if (!object) return nullptr;
  slot = object;
  return object;
}

}  // namespace engine::ui
