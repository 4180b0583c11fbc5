#pragma once
// SceneManager: the current engine's scenes. Reach it as Engine::Current().sceneManager().
// - Built-in scenes are registered by name with their scene description (JSON, see
//   scene_description.h) and loaded by name.
// - LoadScene builds the scene's objects and components through the ComponentRegistry, resolves
//   references, then wakes the scene: components get Awake/OnEnable in execution order, then in
//   the order the description lists their objects and components.
// - Single: every other loaded scene is unloaded first (after the new scene was built, so a
//   description that fails to build leaves the loaded scenes alone); objects kept with
//   DontDestroyOnLoad survive. The new scene becomes the active scene.
// - Additive: the scene is added; the active scene stays (or it becomes active when there was
//   none).
// - UnloadScene tears its objects down at once (OnDisable, OnDestroy); the last loaded scene
//   cannot be unloaded. New objects go into the active scene; while the active scene is being
//   unloaded (OnDestroy creating objects), into the scene that becomes active after it.
// - A single load started during another single load's unload (from an OnDestroy) is loaded, then
//   unloaded when the outer load finishes: after a single load, only its scene is loaded.
// Errors: any error while a scene is built (a bad description, a component constructor or field
// setter that throws) fails that load and changes nothing; an exception from a handler of
// sceneLoaded, sceneUnloaded or activeSceneChanged is logged as an error and the load goes on.
// - The engine starts with one empty scene named "Untitled" as the active scene.
// - Before the first load of an engine, the Application's before-first-scene-load hooks run.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/async_operation.h"
#include "engine/event.h"
#include "engine/scene.h"

namespace engine {

class Engine;
class GameObject;

// A scene description that cannot be built: bad JSON, a bad field value, an unknown reference.
class SceneDescriptionError : public std::runtime_error {
 public:
  explicit SceneDescriptionError(const std::string& message) : std::runtime_error(message) {}
};

class SceneManager {
 public:
  static constexpr const char* kDontDestroyOnLoadSceneName = "DontDestroyOnLoad";

  explicit SceneManager(Engine& engine);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  void RegisterBuiltInScene(std::string name, std::string description);
  bool HasBuiltInScene(std::string_view name) const;
  std::vector<std::string> BuiltInSceneNames() const;

  // Loads a built-in scene. An unknown name, or a description that fails to build, logs an error
  // and answers an invalid Scene.
  Scene LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads a scene from a description given here (scenes from content bundles). Throws
  // SceneDescriptionError when the scene cannot be built (whatever the building threw); nothing
  // is changed then.
  Scene LoadSceneFromDescription(std::string name, std::string_view description,
                                 LoadSceneMode mode = LoadSceneMode::Single);
  // The same for a description the JSON reader (platform::Json::Parse) has parsed already.
  Scene LoadSceneFromTree(std::string name, const nlohmann::json& description,
                          LoadSceneMode mode = LoadSceneMode::Single);
  bool UnloadScene(Scene scene);
  bool UnloadScene(std::string_view name);

  // Asynchronous forms: the work is done in the dispatcher step of the next frame and the
  // operation finishes there. LoadSceneAsync answers nullptr (with an error line) for a name that
  // is not a built-in scene; UnloadSceneAsync answers nullptr for a scene that is not loaded.
  AsyncOperationPtr LoadSceneAsync(std::string_view name,
                                   LoadSceneMode mode = LoadSceneMode::Single);
  AsyncOperationPtr UnloadSceneAsync(Scene scene);
  // Stands in for freeing assets no open scene uses; finishes in the next frame.
  AsyncOperationPtr UnloadUnusedAssets();

  Scene GetActiveScene() const { return Scene(active_); }
  bool SetActiveScene(Scene scene);
  // Loaded scenes, in load order (the objects kept across loads are not counted).
  int sceneCount() const;
  Scene GetSceneAt(int index) const;
  // The first loaded scene of that name (exact), or an invalid Scene.
  Scene GetSceneByName(std::string_view name) const;
  Scene DontDestroyOnLoadScene() const { return Scene(ddolHandle_); }

  Event<Scene, LoadSceneMode> sceneLoaded;
  Event<Scene> sceneUnloaded;
  Event<Scene, Scene> activeSceneChanged;

  // Used by Scene and the engine.
  struct SceneData {
    int handle = 0;
    std::string name;
    bool loaded = false;
    bool unloading = false;
    // Torn-down roots stay listed until Roots() is next read (see Engine::DetachFromParent).
    mutable std::vector<GameObject*> roots;
    mutable bool staleRoots = false;
    const std::vector<GameObject*>& Roots() const;
  };
  SceneData* Find(int handle);
  const SceneData* Find(int handle) const;
  // Loaded scenes in load order, then the DontDestroyOnLoad scene.
  std::vector<const SceneData*> ScenesInOrder() const;
  void AddRoot(int handle, GameObject* object);
  // The scene new root objects go into.
  int SceneForNewObjects() const;
  void RemoveRoot(int handle, GameObject* object);

 private:
  friend class Engine;
  SceneData& NewScene(std::string name);
  // Builds a new scene with `build` (given its handle and name), then loads it as `mode` says.
  Scene LoadBuiltScene(
      std::string name, LoadSceneMode mode,
      const std::function<std::vector<Component*>(int, const std::string&)>& build);
  void UnloadNow(SceneData& scene);
  void RemoveScene(int handle);
  void RunFirstLoadHooks();

  Engine& engine_;
  std::vector<std::unique_ptr<SceneData>> scenes_;  // loaded (or being built), in load order
  std::unique_ptr<SceneData> ddol_;
  std::map<std::string, std::string, std::less<>> builtIn_;
  int nextHandle_ = 1;
  int active_ = 0;
  int ddolHandle_ = 0;
  bool firstLoadDone_ = false;
  std::vector<int> pendingSingle_;  // single loads unloading the other scenes, innermost last
};

}  // namespace engine
