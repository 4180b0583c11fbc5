// mervalo-build-bundle: packs scene descriptions into one content bundle.
//
//   mervalo-build-bundle --out <name.bundle> <SceneName>=<scene.json> [...]
//
// Each scene file holds one scene description (src/engine/scene_description.h). The bundle's
// catalog record (name, size and SHA-256) is printed to standard output as JSON.

#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "devserver/content_routes.h"

namespace {

// Arguments are read left to right into an output path and a map of parsed scenes; the bundle is
// built and written only once the whole list has been accepted. A wrong argument or a bad scene
// file therefore ends the run before the output is touched, with exit code 2 for usage and 1 for a
// failure.
int Usage() {
  std::fprintf(stderr, "usage: mervalo-build-bundle --out <name.bundle> <Scene>=<scene.json>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  std::map<std::string, nlohmann::json> scenes;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "--out") {
        if (i + 1 >= argc) return Usage();
        outPath = argv[++i];
        continue;
      }
      // Splits at the first '=', so the path may hold more of them: "Hall=a=b.json" is scene
      // "Hall" in file "a=b.json".
      const std::size_t eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      // With exceptions off, malformed JSON comes back as a discarded value, so the message below
      // can name the file.
      nlohmann::json description =
          nlohmann::json::parse(platform::ReadFileBytes(arg.substr(eq + 1)), nullptr, false);
      if (description.is_discarded() || !description.is_object()) {
        std::fprintf(stderr, "mervalo-build-bundle: %s is not a JSON object\n",
                     arg.substr(eq + 1).c_str());
        return 1;
      }
      // A repeated scene name keeps the last file given.
      scenes[arg.substr(0, eq)] = std::move(description);
    }
    if (outPath.empty() || scenes.empty()) return Usage();
    const std::string bytes = devserver::BuildBundle(scenes);
    platform::ReplaceFileDurable(outPath, bytes);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string name = outPath.substr(outPath.find_last_of('/') + 1);
    nlohmann::json record = {{"name", name},
                             {"size", bytes.size()},
                             {"sha256", platform::ToHexLower(platform::Sha256(bytes))}};
    std::printf("%s\n", record.dump().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mervalo-build-bundle: %s\n", e.what());
    return 1;
  }
}
