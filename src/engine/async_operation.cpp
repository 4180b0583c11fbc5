/*
 * Stores the outcome before raising `completed`, so handlers read final values; repeated calls
 * return early.
 */
#include "engine/async_operation.h"

namespace engine {

void AsyncOperation::Finish(bool succeeded, std::string error, Scene scene) {
  if (done_) return;
  done_ = true;
  succeeded_ = succeeded;
  error_ = std::move(error);
  scene_ = scene;
  completed.Invoke(*this);
}

}  // namespace engine
