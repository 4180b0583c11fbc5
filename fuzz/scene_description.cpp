// Fuzzes the scene description loader with arbitrary text, as a content bundle delivers it: the
// description is built through the component registry of the whole app and woken, on an engine
// of its own per input (data folders in a temporary folder, no frame is run, so nothing reaches
// the network). A description may be refused only with SceneDescriptionError.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/paths.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace {

class Silent final : public platform::LogSink {
 public:
  void Write(platform::LogLevel, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "mervalo-fuzz-XXXXXX").string();
  if (!::mkdtemp(folder.data())) std::abort();
  platform::SetPersistentDataPath(folder);
  platform::SetReadOnlyDataPath(folder);
  static Silent silent;
  platform::Log::SetSink(&silent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::ManualClock clock;
  engine::Engine engine(clock);
  try {
    engine.sceneManager().LoadSceneFromDescription("Fuzz", text);
  } catch (const engine::SceneDescriptionError&) {
  }
  return 0;
}
