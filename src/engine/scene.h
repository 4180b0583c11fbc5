#pragma once
// Scene: a value handle naming one scene of the current engine's SceneManager. A default Scene,
// or one whose scene was unloaded, is not valid; its accessors then answer empty values.

#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
 public:
  Scene() = default;
  explicit Scene(int handle) : handle_(handle) {}

  int handle() const { return handle_; }
  bool IsValid() const;
  bool isLoaded() const;
  std::string name() const;
  int rootCount() const;
  std::vector<GameObject*> GetRootGameObjects() const;

  bool operator==(const Scene& other) const { return handle_ == other.handle_; }

 private:
  int handle_ = 0;
};

enum class LoadSceneMode { Single, Additive };

}  // namespace engine
