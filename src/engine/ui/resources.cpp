#include "engine/ui/resources.h"

#include <map>

#include "engine/engine.h"

namespace engine::ui {
namespace {

struct Entry {
  std::function<GameObject*(GameObject*)> build;
  Ref<GameObject> loaded;
};

std::map<std::string, Entry, std::less<>>& Registry() {
  static std::map<std::string, Entry, std::less<>> registry;
  return registry;
}

Ref<GameObject> holder;

GameObject* Holder() {
  if (GameObject* h = holder.get()) return h;
  GameObject* h = GameObject::Create("__Resources__");
  h->SetActive(false);
  DontDestroyOnLoad(h);
  holder = h;
  return h;
}

}  // namespace

void Resources::Register(std::string path, std::function<GameObject*(GameObject*)> build) {
  Registry()[std::move(path)] = Entry{std::move(build), {}};
}

GameObject* Resources::Load(std::string_view path) {
  auto it = Registry().find(path);
  if (it == Registry().end()) return nullptr;
  Entry& entry = it->second;
  if (GameObject* loaded = entry.loaded.get()) return loaded;
  GameObject* parent = Holder();
  GameObject* object = entry.build(parent);
  if (!object) return nullptr;
  entry.loaded = object;
  return object;
}

}  // namespace engine::ui
