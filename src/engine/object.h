#pragma once
// Base of everything the engine owns and hands out through weak references: game objects and
// components. Each has an instance id that is never reused in the process and a life token that
// Ref<T> checks. The token goes dead the moment the engine tears the object down (end of the frame
// for Destroy, at once for a scene unload); the memory itself is released later, at the end of the
// frame, so code still running on a torn-down object does not touch freed memory.
// A copy is a new object: it gets a fresh id and a fresh life token.

#include <cstdint>
#include <memory>

namespace engine {

struct ObjectLife {
  bool alive = true;
};

class Object {
 public:
  Object();
  Object(const Object&);
  Object& operator=(const Object&) { return *this; }  // identity is never assigned
  virtual ~Object();

  std::int64_t GetInstanceID() const { return id_; }
  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<ObjectLife>& Life() const { return life_; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::int64_t id_;
  std::shared_ptr<ObjectLife> life_;
};

}  // namespace engine
