#pragma once
// The scene description: a scene as JSON data, built by SceneManager through the
// ComponentRegistry.
//
// {
//   "objects": [
//     { "id": "boot",                      // optional; names the object for references
//       "name": "Bootstrap",               // default "New Game Object"
//       "active": true,                    // default true
//       "parent": "someId",                // optional; else a root (or see "children")
//       "components": [
//         { "type": "Mervalo.Client.RemoteContent.MervaloRemoteBootstrap",
//           "id": "bootstrap",             // optional; names the component for references
//           "enabled": true,               // default true
//           "fields": { "checkForAppUpdate": false, "service": {"ref": "service"} } } ],
//       "children": [ { ...an object... } ] } ]
// }
//
// Objects are listed depth first: an object's "children" follow it in listing order, and an
// object with "parent" is appended to that parent's children in listing order. The scene wakes
// in this listing order (components of equal execution order). Ids are one namespace for
// objects and components. A component type that is not registered is skipped with a warning; a
// field its type does not list is ignored with a warning. Bad JSON (or JSON nested deeper than the
// JSON reader allows), a wrong value, an unknown or duplicate id, a parent cycle, or an object
// hierarchy deeper than 128 levels throws SceneDescriptionError and builds nothing. Building takes
// time linear in the description.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class Component;
class Engine;

// Builds the objects of `description` into the scene `sceneHandle` without running any
// lifecycle callback. Returns the components in wake order. On failure, nothing is left behind.
std::vector<Component*> BuildSceneObjects(Engine& engine, int sceneHandle,
                                          const std::string& sceneName,
                                          std::string_view description);
// The same for a description the JSON reader (platform::Json::Parse) has parsed already.
std::vector<Component*> BuildSceneObjectsFromTree(Engine& engine, int sceneHandle,
                                                  const std::string& sceneName,
                                                  const nlohmann::json& description);

}  // namespace engine
