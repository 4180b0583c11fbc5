#pragma once
// AsyncOperation: an engine operation that finishes in a later frame (an asynchronous scene
// load or unload, freeing unused assets). isDone() turns true in the dispatcher step of the frame
// in which the work is done, progress() then reads 1, and `completed` is raised once. A routine
// waits for it with co_await *operation (or WaitUntil on isDone()).

#include <coroutine>
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/routine.h"
#include "engine/scene.h"

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.0f : progress_; }
  // False when the work failed (e.g. the scene description could not be built); see error().
  bool succeeded() const { return succeeded_; }
  const std::string& error() const { return error_; }
  // The loaded scene of a scene load that succeeded.
  Scene scene() const { return scene_; }

  Event<AsyncOperation&> completed;

  // Used by the engine.
  void Finish(bool succeeded, std::string error = {}, Scene scene = {});

  auto operator co_await() {
    return WaitUntil([self = shared_from_this()] { return self->done_; });
  }

 private:
  bool done_ = false;
  bool succeeded_ = false;
  float progress_ = 0;
  std::string error_;
  Scene scene_;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace engine
