#pragma once
// Component: behaviour attached to a GameObject. Derive from it and override what you need:
//
//   class Spinner final : public engine::Component {
//    public:
//     std::string_view TypeName() const override { return "Demo.Spinner"; }
//     float speed = 1;                       // a field a scene description may set
//    protected:
//     void Awake() override { ... }
//     void Update() override { ... }
//   };
//
// Lifecycle, driven by the engine on the main thread:
// - Awake: once, at once when added to an object that is active in the hierarchy, else when the
//   object first becomes active. Called even when the component is disabled.
// - OnEnable / OnDisable: whenever the component becomes / stops being enabled on an object that is
//   active in the hierarchy (after Awake), including at destruction.
// - Start: once, before the component's first FixedUpdate or Update.
// - FixedUpdate (per fixed step), Update (per frame): while active and enabled.
// - OnDestroy: at the end of the frame in which it or its object was destroyed, or at once when
//   its scene is unloaded (only when it woke).
// An exception escaping a lifecycle method (a std::exception or anything else) is logged as an
// error; the frame goes on.
// A type that does not override Update (FixedUpdate) costs nothing per frame: the engine finds
// that out the first time it calls it. An override must not call Component::Update itself.
//
// TypeName() is the original full type name (e.g. "Mervalo.Client.UI.SomePanel"); the default
// answers the name the type was registered under in the ComponentRegistry, else the C++ name.
// ExecutionOrder(): lower runs first (Update order, and Awake/OnEnable order at scene load); read
// once, when the component is added.
// Instantiate copies a component with Clone() or, for registered copyable types, the copy
// constructor: every member is copied, then reference fields are remapped.
// Messages: a component lists the message names it answers with OnMessage in its constructor;
// GameObject::SendMessage(name) runs them. Copies made by Instantiate keep the message table.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class Engine;
class SceneManager;
class ReferenceMap;

class Component : public Object {
 public:
  Component() = default;
  // Copies settings (the enabled flag and the message table); never the owner, state or routines.
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;

  virtual std::string_view TypeName() const;
  // The part of TypeName after its last '.'.
  std::string_view SimpleTypeName() const;
  virtual int ExecutionOrder() const { return 0; }

  // Instantiate copies a component with Clone(); the default answers nullptr, and then the
  // ComponentRegistry's copy (registered types) is used. RemapReferences is called on the copy
  // with the map from original to copied objects; registered Ref fields are remapped already.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  virtual void RemapReferences(const ReferenceMap& map) { (void)map; }

  // Routines (see routine.h).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Runs the handler registered for `name`; false when this component has none.
  bool ReceiveMessage(std::string_view name);
  bool HandlesMessage(std::string_view name) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() { skipsFixedUpdate_ = true; }
  virtual void Update() { skipsUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  void OnMessage(std::string name, std::function<void(Component&)> handler);
  template <class T>
  void OnMessage(std::string name, void (T::*method)()) {
    OnMessage(std::move(name), [method](Component& c) { (static_cast<T&>(c).*method)(); });
  }

 private:
  friend class Engine;
  friend class GameObject;
  friend class SceneManager;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyQueued_ = false;
  bool dying_ = false;
  bool destroyedCalled_ = false;
  bool dead_ = false;  // torn down (IsAlive without the indirection)
  bool skipsUpdate_ = false;
  bool skipsFixedUpdate_ = false;
  std::vector<std::pair<std::string, std::function<void(Component&)>>> messages_;
  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
};

}  // namespace engine

#include "engine/game_object.h"
