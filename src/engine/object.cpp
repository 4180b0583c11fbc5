/*
 * Numbers objects from 1 upward and marks the shared life token dead on destruction, even without
 * prior teardown.
 */
#include "engine/object.h"

namespace engine {
namespace {
std::int64_t NextInstanceId() {
  static std::int64_t next = 0;
  return ++next;
}
}  // namespace

Object::Object() : id_(NextInstanceId()), life_(std::make_shared<ObjectLife>()) {}
Object::Object(const Object&) : Object() {}
Object::~Object() { life_->alive = false; }

}  // namespace engine
