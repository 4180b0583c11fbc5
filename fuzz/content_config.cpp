// Fuzzes the content configuration as the boot reads it: bytes to text, the strict tree, the
// configuration's members and its inline manifest. Nothing may crash; an inline manifest found
// is itself a JSON object the strict parser reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/text.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteBootstrap.h"
#include "quiet_log.h"

namespace {

using Mervalo::Client::RemoteContent::MervaloJsonCanonicalizer;
using Mervalo::Client::RemoteContent::MervaloRemoteBootstrap;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::QuietLog();
  const std::string text =
      platform::Text::FromUtf8Bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  platform::JsonTree root;
  try {
    root = MervaloJsonCanonicalizer::ParseObject(text);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    MervaloRemoteBootstrap::MapUnityContentConfig(root.Root());
  } catch (const std::invalid_argument&) {
  }
  const std::string manifest = MervaloRemoteBootstrap::ResolveInlineSignedManifestJson(root.Root());
  if (!manifest.empty()) {
    try {
      MervaloJsonCanonicalizer::ParseObject(manifest);
    } catch (const std::exception&) {
      // manifestJson text may hold anything; only a found envelope object must read again
      if (MervaloRemoteBootstrap::LooksLikeManifestEnvelope(root.Root())) std::abort();
    }
  }
  return 0;
}
