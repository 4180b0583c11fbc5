// The engine's object lifecycle: creation, activation, destruction and memory release.

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "platform/log.h"

namespace engine {
namespace {

void CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (std::size_t i = out.size() - 1; i < out.size(); ++i)
    for (GameObject* child : out[i]->children()) out.push_back(child);
}

// Depth first, parents before children, siblings in order.
void CollectPreorder(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (GameObject* child : root.children()) CollectPreorder(*child, out);
}

}  // namespace

GameObject* Engine::NewObject(std::string name, int sceneHandle) {
  std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
  GameObject* raw = object.get();
  raw->sceneHandle_ = sceneHandle;
  raw->storeIndex_ = objects_.size();
  raw->activeInHierarchy_ = true;
  objects_.push_back(std::move(object));
  scenes_->AddRoot(sceneHandle, raw);
  return raw;
}

void Engine::AttachComponent(GameObject& object, std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->gameObject_ = &object;
  object.components_.push_back(std::move(component));
  int order = raw->ExecutionOrder();
  auto at = std::upper_bound(behaviours_.begin(), behaviours_.end(), order,
                             [](int o, const Component* c) { return o < c->ExecutionOrder(); });
  behaviours_.insert(at, raw);
  if (!LifecycleSuppressed()) Sync(*raw);
}

void Engine::Sync(Component& c) {
  if (LifecycleSuppressed() || !c.IsAlive() || !c.gameObject_) return;
  GameObject& o = *c.gameObject_;
  if (o.activeInHierarchy_ && !c.awoken_ && !c.dying_ && !o.dying_) {
    c.awoken_ = true;
    Invoke(c, &Component::Awake, "Awake");
    if (!c.IsAlive()) return;
  }
  bool want = c.awoken_ && c.enabled_ && o.activeInHierarchy_ && !o.dying_ && !c.dying_;
  if (want && !c.enableCalled_) {
    c.enableCalled_ = true;
    Invoke(c, &Component::OnEnable, "OnEnable");
    if (!c.started_ && !c.startQueued_ && c.enableCalled_) {
      c.startQueued_ = true;
      startQueue_.push_back(&c);
    }
  } else if (!want && c.enableCalled_) {
    c.enableCalled_ = false;
    Invoke(c, &Component::OnDisable, "OnDisable");
  }
}

void Engine::RefreshActivation(GameObject& root) {
  std::vector<GameObject*> objects;
  CollectPreorder(root, objects);
  std::vector<char> was(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    GameObject* o = objects[i];
    was[i] = o->activeInHierarchy_;
    o->activeInHierarchy_ = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    GameObject* o = objects[i];
    if (!o->IsAlive()) continue;
    bool deactivated = was[i] && !o->activeInHierarchy_;
    auto components = o->components_.size();
    std::vector<Component*> snapshot;
    snapshot.reserve(components);
    for (auto& c : o->components_) snapshot.push_back(c.get());
    for (Component* c : snapshot) {
      if (deactivated) c->StopAllRoutines();
      Sync(*c);
    }
  }
}

void Engine::SetSceneRecursive(GameObject& object, int sceneHandle) {
  object.sceneHandle_ = sceneHandle;
  for (GameObject* child : object.children_) SetSceneRecursive(*child, sceneHandle);
}

void Engine::QueueDestroy(Object* object) {
  if (!object || !object->IsAlive() || shuttingDown_) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (go->destroyQueued_) return;
    go->destroyQueued_ = true;
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (c->destroyQueued_) return;
    c->destroyQueued_ = true;
  }
  destroyQueue_.push_back(object);
}

void Engine::RunDestroyQueue() {
  while (!destroyQueue_.empty()) {
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Object* object : queue) {
      if (!object->IsAlive()) continue;
      if (auto* go = dynamic_cast<GameObject*>(object)) {
        Teardown(*go);
      } else if (auto* c = dynamic_cast<Component*>(object)) {
        Teardown(*c);
      }
    }
  }
}

void Engine::Teardown(GameObject& root) {
  if (!root.IsAlive() || root.dying_) return;
  std::vector<GameObject*> objects;
  CollectPreorder(root, objects);
  for (GameObject* o : objects) o->dying_ = true;
  // OnDisable for everything that was enabled, then OnDestroy for everything that woke.
  for (GameObject* o : objects)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      c->StopAllRoutines();
      Sync(*c);
    }
  for (GameObject* o : objects)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->IsAlive() && c->awoken_ && !c->destroyedCalled_) {
        c->destroyedCalled_ = true;
        Invoke(*c, &Component::OnDestroy, "OnDestroy");
      }
    }
  // Children created under the dying tree by OnDestroy go with it.
  objects.clear();
  CollectSubtree(root, objects);
  for (GameObject* o : objects) {
    for (auto& c : o->components_) {
      c->StopAllRoutines();
      c->MarkDead();
    }
  }
  if (root.parent_) {
    auto& siblings = root.parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
    root.parent_ = nullptr;
  } else {
    scenes_->RemoveRoot(root.sceneHandle_, &root);
  }
  for (GameObject* o : objects) {
    o->MarkDead();
    o->activeInHierarchy_ = false;
    std::size_t index = o->storeIndex_;
    auto owned = std::move(objects_[index]);
    if (index + 1 != objects_.size()) {
      objects_[index] = std::move(objects_.back());
      objects_[index]->storeIndex_ = index;
    }
    objects_.pop_back();
    deadObjects_.push_back(std::move(owned));
  }
}

void Engine::Teardown(Component& c) {
  if (!c.IsAlive() || c.dying_) return;
  c.dying_ = true;
  c.StopAllRoutines();
  Sync(c);
  if (c.awoken_ && !c.destroyedCalled_) {
    c.destroyedCalled_ = true;
    Invoke(c, &Component::OnDestroy, "OnDestroy");
  }
  c.StopAllRoutines();
  c.MarkDead();
  auto& list = c.gameObject_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      deadComponents_.push_back(std::move(*it));
      list.erase(it);
      break;
    }
}

void Engine::CollectGarbage() {
  auto dead = [](const Component* c) { return !c->IsAlive(); };
  behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), dead),
                    behaviours_.end());
  startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), dead),
                    startQueue_.end());
  routines_.erase(
      std::remove_if(routines_.begin(), routines_.end(), [](const auto& s) { return s->finished; }),
      routines_.end());
  deadComponents_.clear();
  deadObjects_.clear();
}

}  // namespace engine
