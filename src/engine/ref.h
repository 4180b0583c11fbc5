#pragma once
// Ref<T>: a weak reference to an engine object (a GameObject or a Component type). It tests false
// once the object has been torn down (destroyed at the end of a frame, or its scene unloaded), and
// get() then answers nullptr. Keep Refs, not raw pointers, in anything that outlives a frame:
// fields, lambdas and task continuations that may resume after their component is gone.
// Two Refs are equal when they name the same object, or when both are none (a dead Ref is none).

#include <memory>
#include <type_traits>

#include "engine/object.h"

namespace engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: none converts implicitly, as a pointer does
  Ref(T* object) : object_(object), life_(object ? object->Life() : nullptr) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT

  T* get() const { return life_ && life_->alive ? object_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    object_ = nullptr;
    life_.reset();
  }

  template <class U>
  bool operator==(const Ref<U>& other) const {
    return static_cast<const Object*>(get()) == static_cast<const Object*>(other.get());
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  T* object_ = nullptr;
  std::shared_ptr<ObjectLife> life_;
};

}  // namespace engine
