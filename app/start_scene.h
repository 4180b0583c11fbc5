#pragma once
// The built-in start scene of the shell. Later the boot object carries the bootstrap and the
// content service; for now it only holds the object the boot will live on.

namespace shell {

inline constexpr const char* kStartSceneName = "Start";

inline constexpr const char* kStartSceneDescription = R"json({
  "objects": [
    { "id": "boot", "name": "Bootstrap", "components": [] }
  ]
})json";

}  // namespace shell
