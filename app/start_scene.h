#pragma once
// The built-in start scene of the shell. Listed first, the boot object holds the content service
// and the boot component (objects wake in listing order); then the loading screen, whose root is
// a child object so hiding the overlay never disables the screen's own component; the retry
// button; the update gate with its popup card. Beneath them all the start screen (the loading
// screen's backdrop, title and tagline) shows whenever nothing covers it, so no frame is black. The
// loading screen shows the title, the status, a gold progress bar and the percent. The splash
// overlay is made by the boot at run time.
//
// Settings the scene is built with: the manifest public key record (JSON with "xml",
// "modulusBase64", "exponentBase64"), the update check's base URL (empty: the production
// default) and the splash file in the read-only data folder. From the environment:
// MERVALO_MANIFEST_PUBLIC_KEY_FILE names a file holding the key record; MERVALO_BACKEND_URL the
// backend the update check asks.

#include <string>

namespace shell {

inline constexpr const char* kStartSceneName = "Start";

struct StartSceneSettings {
  std::string manifestPublicKeyJson;  // empty: no key (every manifest is then refused)
  std::string updateCheckBaseUrl;     // empty: the production default
  std::string splashVideoFileName = "splash.y4m";
};

// Reads the settings from the environment; an unreadable or malformed key file is logged as an
// error and leaves the key empty.
StartSceneSettings StartSceneSettingsFromEnvironment();

// The scene description (JSON text) built with `settings`.
std::string StartSceneDescription(const StartSceneSettings& settings);

}  // namespace shell
