/*
 * Keeps the scenes in load order in one list and identifies each by an integer handle, with 0
 * meaning none. A load builds objects into a scene not yet marked loaded, unloads the others in
 * single mode, then activates the scene, wakes its components and raises the events. Teardown and
 * event handlers can call back into this class, so the code looks scenes up by handle again after
 * such calls and restarts its searches. The scene for kept objects lives outside the list, so
 * counting, indexing and unloading pass over it. Scene itself is only a handle, resolved through
 * the current engine.
 */
#include "engine/scene_manager.h"

#include <algorithm>

#include "base/log.h"
#include "engine/application.h"
#include "engine/engine.h"
#include "engine/scene_description.h"
#include "engine/unhandled_error.h"

namespace engine {

// Handles start at 1, so "Untitled" gets 1, the scene for kept objects 2 and the first loaded
// scene 3.
SceneManager::SceneManager(Engine& engine) : engine_(engine) {
  SceneData& untitled = NewScene("Untitled");
  untitled.loaded = true;
  active_ = untitled.handle;
  ddol_ = std::make_unique<SceneData>();
  ddol_->handle = nextHandle_++;
  ddol_->name = kDontDestroyOnLoadSceneName;
  ddol_->loaded = true;
  ddolHandle_ = ddol_->handle;
}

SceneManager::~SceneManager() = default;

// The new scene counts as not loaded until its caller sets the flag. Each SceneData is allocated
// separately, so the returned reference survives growth of the list but not RemoveScene.
SceneManager::SceneData& SceneManager::NewScene(std::string name) {
  auto scene = std::make_unique<SceneData>();
  scene->handle = nextHandle_++;
  scene->name = std::move(name);
  scenes_.push_back(std::move(scene));
  return *scenes_.back();
}

SceneManager::SceneData* SceneManager::Find(int handle) {
  if (handle == 0) return nullptr;
  if (ddol_ && handle == ddolHandle_) return ddol_.get();
  for (auto& s : scenes_)
    if (s->handle == handle) return s.get();
  return nullptr;
}

const SceneManager::SceneData* SceneManager::Find(int handle) const {
  return const_cast<SceneManager*>(this)->Find(handle);
}

// Leaves out a scene still being built, but includes one being torn down, whose loaded flag stays
// set until its roots are gone.
std::vector<const SceneManager::SceneData*> SceneManager::ScenesInOrder() const {
  std::vector<const SceneData*> out;
  for (const auto& s : scenes_)
    if (s->loaded) out.push_back(s.get());
  if (ddol_) out.push_back(ddol_.get());
  return out;
}

const std::vector<GameObject*>& SceneManager::SceneData::Roots() const {
  // Dead roots are dropped in one pass on the first read after a teardown, rather than one search
  // per destroyed root. The fields are mutable so that const readers can do this.
  if (staleRoots) {
    std::erase_if(roots, [](const GameObject* root) { return !root->IsAlive(); });
    staleRoots = false;
  }
  return roots;
}

// Tries the active scene, then the innermost single load in progress, then the first loaded scene
// not unloading, and last the scene for kept objects.
int SceneManager::SceneForNewObjects() const {
  const SceneData* active = Find(active_);
  if (active && !active->unloading) return active_;
  if (!pendingSingle_.empty()) return pendingSingle_.back();
  for (const auto& s : scenes_)
    if (s->loaded && !s->unloading) return s->handle;
  return ddolHandle_;
}

void SceneManager::AddRoot(int handle, GameObject* object) {
  if (SceneData* scene = Find(handle)) scene->roots.push_back(object);
}

void SceneManager::RemoveRoot(int handle, GameObject* object) {
  if (SceneData* scene = Find(handle)) {
    // From the back: an object made a moment ago and reparented at once is the last root.
    auto& roots = scene->roots;
    auto it = std::find(roots.rbegin(), roots.rend(), object);
    // Turns the reverse iterator into a forward one to the same element: for B in {A, B, C},
    // next(it) refers to A and its base() points at B.
    if (it != roots.rend()) roots.erase(std::next(it).base());
  }
}

// Registering a name again replaces its description; scenes already loaded from the old one are
// unaffected.
void SceneManager::RegisterBuiltInScene(std::string name, std::string description) {
  builtIn_[std::move(name)] = std::move(description);
}

bool SceneManager::HasBuiltInScene(std::string_view name) const {
  return builtIn_.find(name) != builtIn_.end();
}

std::vector<std::string> SceneManager::BuiltInSceneNames() const {
  std::vector<std::string> names;
  for (const auto& [name, text] : builtIn_) names.push_back(name);
  return names;
}

void SceneManager::RunFirstLoadHooks() {
  if (firstLoadDone_) return;
  // Set before the hooks run, so a hook that loads a scene does not start them again.
  firstLoadDone_ = true;
  Application::RunBeforeFirstSceneLoadHooks();
}

Scene SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto it = builtIn_.find(name);
  if (it == builtIn_.end()) {
    platform::Log::Error("Scene '" + std::string(name) +
                         "' couldn't be loaded because it is not a built-in scene.");
    return Scene();
  }
  std::string description = it->second;  // a hook may register scenes meanwhile
  try {
    return LoadSceneFromDescription(std::string(name), description, mode);
  } catch (const SceneDescriptionError& e) {
    platform::Log::Error(e.what());
    return Scene();
  }
}

Scene SceneManager::LoadSceneFromDescription(std::string name, std::string_view description,
                                             LoadSceneMode mode) {
  // The lambda captures by reference, which works because LoadBuiltScene calls it before returning
  // and does not keep it.
  return LoadBuiltScene(std::move(name), mode, [&](int handle, const std::string& sceneName) {
    return BuildSceneObjects(engine_, handle, sceneName, description);
  });
}

Scene SceneManager::LoadSceneFromTree(std::string name, const nlohmann::json& description,
                                      LoadSceneMode mode) {
  return LoadBuiltScene(std::move(name), mode, [&](int handle, const std::string& sceneName) {
    return BuildSceneObjectsFromTree(engine_, handle, sceneName, description);
  });
}

Scene SceneManager::LoadBuiltScene(
    std::string name, LoadSceneMode mode,
    const std::function<std::vector<Component*>(int, const std::string&)>& build) {
  RunFirstLoadHooks();
  int handle = NewScene(std::move(name)).handle;
  std::vector<Component*> wake;
  try {
    // Ends with the try block, so lifecycle callbacks are held back only during the build and are
    // working again for the unloads and the wake below.
    Engine::SuppressLifecycle suppress(engine_);
    wake = build(handle, Find(handle)->name);
  } catch (const SceneDescriptionError&) {
    RemoveScene(handle);
    throw;
  } catch (...) {
    // The name must be read before RemoveScene destroys the scene data.
    std::string message = "Scene '" + Find(handle)->name + "': " + CurrentExceptionMessage();
    RemoveScene(handle);
    throw SceneDescriptionError(message);
  }

  if (mode == LoadSceneMode::Single) {
    // Until no other scene is loaded: an OnDestroy may load one while another is unloaded.
    pendingSingle_.push_back(handle);
    // Each unload erases from the list, so the search starts over every time. Example: loading B
    // unloads A, and A's OnDestroy loads C as single. The inner load skips A (unloading) and B
    // (not loaded yet), so C gets loaded; this loop then finds C and unloads it before B becomes
    // active.
    for (;;) {
      SceneData* other = nullptr;
      for (const auto& s : scenes_)
        if (s->handle != handle && s->loaded && !s->unloading) {
          other = s.get();
          break;
        }
      if (!other) break;
      UnloadNow(*other);
    }
    pendingSingle_.pop_back();
  }
  SceneData* scene = Find(handle);
  scene->loaded = true;
  if (mode == LoadSceneMode::Single || !Find(active_)) {
    // When the only loaded scene was replaced, UnloadNow has already set active_ to 0, so handlers
    // receive an invalid previous scene.
    Scene previous(active_);
    active_ = handle;
    activeSceneChanged.InvokeLogged("activeSceneChanged", previous, Scene(handle));
  }
  // Runs after activeSceneChanged and before sceneLoaded. A callback of one component may destroy
  // a later one, so each is tested just before its turn.
  for (Component* c : wake)
    if (c->IsAlive()) engine_.Sync(*c);
  sceneLoaded.InvokeLogged("sceneLoaded", Scene(handle), mode);
  return Scene(handle);
}

// Raises sceneUnloaded but not activeSceneChanged, which is left to the callers. The reference
// passed in is dead on return.
void SceneManager::UnloadNow(SceneData& scene) {
  int handle = scene.handle;
  scene.unloading = true;
  // Again while roots are left: an OnDestroy may move an object of this scene to its roots.
  for (bool tornDown = true; tornDown;) {
    tornDown = false;
    // A copy, because teardown callbacks may add or remove roots during the loop.
    auto roots = Find(handle)->Roots();
    for (GameObject* root : roots)
      if (root->IsAlive() && !root->dying_) {
        engine_.Teardown(*root);
        tornDown = true;
      }
  }
  // Cleared before the event, while the data stays until after it, so handlers can still read the
  // scene's name but see it as not loaded.
  Find(handle)->loaded = false;
  if (active_ == handle) {
    active_ = 0;
    for (const auto& s : scenes_)
      if (s->loaded && !s->unloading) {
        active_ = s->handle;
        break;
      }
  }
  sceneUnloaded.InvokeLogged("sceneUnloaded", Scene(handle));
  RemoveScene(handle);
}

void SceneManager::RemoveScene(int handle) {
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                               [handle](const auto& s) { return s->handle == handle; }),
                scenes_.end());
}

bool SceneManager::UnloadScene(Scene scene) {
  SceneData* data = Find(scene.handle());
  if (!data || !data->loaded || data->unloading || data == ddol_.get()) return false;
  if (sceneCount() <= 1) {
    platform::Log::Warning("Unloading the last loaded scene is not supported.");
    return false;
  }
  // Remembered because UnloadNow may pick another active scene; the event is raised only if the
  // handle really changed.
  int previousActive = active_;
  UnloadNow(*data);
  if (active_ != previousActive)
    activeSceneChanged.InvokeLogged("activeSceneChanged", Scene(previousActive), Scene(active_));
  return true;
}

AsyncOperationPtr SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  if (!HasBuiltInScene(name)) {
    platform::Log::Error("Scene '" + std::string(name) +
                         "' couldn't be loaded because it is not a built-in scene.");
    return nullptr;
  }
  auto operation = std::make_shared<AsyncOperation>();
  // The name is copied into a string, since the caller's view may be gone when this runs. The
  // description is looked up then too, so a later registration under that name is the one loaded.
  engine_.Post([this, operation, name = std::string(name), mode] {
    auto it = builtIn_.find(name);
    if (it == builtIn_.end()) {
      operation->Finish(false, "not a built-in scene");
      return;
    }
    std::string description = it->second;
    try {
      Scene scene = LoadSceneFromDescription(name, description, mode);
      operation->Finish(true, {}, scene);
    } catch (...) {
      std::string message = CurrentExceptionMessage();
      platform::Log::Error(message);
      operation->Finish(false, message);
    }
  });
  return operation;
}

// The last loaded scene still gets an operation here; UnloadScene applies its own checks when the
// posted work runs, and a refusal finishes the operation as failed.
AsyncOperationPtr SceneManager::UnloadSceneAsync(Scene scene) {
  const SceneData* data = Find(scene.handle());
  if (!data || !data->loaded || data == ddol_.get()) return nullptr;
  auto operation = std::make_shared<AsyncOperation>();
  engine_.Post([this, operation, scene] {
    bool ok = UnloadScene(scene);
    operation->Finish(ok, ok ? std::string() : std::string("the scene could not be unloaded"));
  });
  return operation;
}

AsyncOperationPtr SceneManager::UnloadUnusedAssets() {
  auto operation = std::make_shared<AsyncOperation>();
  engine_.Post([operation] { operation->Finish(true); });
  return operation;
}

bool SceneManager::UnloadScene(std::string_view name) { return UnloadScene(GetSceneByName(name)); }

bool SceneManager::SetActiveScene(Scene scene) {
  SceneData* data = Find(scene.handle());
  if (!data || !data->loaded || data->unloading || data == ddol_.get()) return false;
  // Choosing the scene that is already active succeeds without raising the event.
  if (active_ != data->handle) {
    Scene previous(active_);
    active_ = data->handle;
    activeSceneChanged.InvokeLogged("activeSceneChanged", previous, scene);
  }
  return true;
}

int SceneManager::sceneCount() const {
  int count = 0;
  for (const auto& s : scenes_)
    if (s->loaded) ++count;
  return count;
}

Scene SceneManager::GetSceneAt(int index) const {
  int i = 0;
  // The index advances only on loaded scenes, so with a loaded, an unfinished and a loaded scene,
  // index 1 gives the third. A negative or too large index matches nothing.
  for (const auto& s : scenes_)
    if (s->loaded && i++ == index) return Scene(s->handle);
  return Scene();
}

Scene SceneManager::GetSceneByName(std::string_view name) const {
  for (const auto& s : scenes_)
    if (s->loaded && s->name == name) return Scene(s->handle);
  return Scene();
}

// Scene

namespace {
// Gives null when no engine is current or the handle is unknown, which the accessors below turn
// into false, 0 or empty results.
const SceneManager::SceneData* Data(int handle) {
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->sceneManager().Find(handle) : nullptr;
}
}  // namespace

// Also true for a scene still being built or unloaded, unlike isLoaded.
bool Scene::IsValid() const { return Data(handle_) != nullptr; }
bool Scene::isLoaded() const {
  const auto* d = Data(handle_);
  return d && d->loaded;
}
std::string Scene::name() const {
  const auto* d = Data(handle_);
  return d ? d->name : std::string();
}
int Scene::rootCount() const {
  const auto* d = Data(handle_);
  return d ? static_cast<int>(d->Roots().size()) : 0;
}
std::vector<GameObject*> Scene::GetRootGameObjects() const {
  // Returned by value, so the caller can destroy or reparent roots while iterating.
  const auto* d = Data(handle_);
  return d ? d->Roots() : std::vector<GameObject*>();
}

}  // namespace engine
