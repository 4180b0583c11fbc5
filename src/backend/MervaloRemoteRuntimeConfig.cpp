#include "backend/MervaloRemoteRuntimeConfig.h"

#include "base/text.h"

namespace Mervalo::Client::RemoteContent {
namespace {

struct Values {
  std::string apiBaseUrl;
  std::string socketBaseUrl;
  std::string contentVersion;
  std::string source;
};

Values& Held() {
  static Values values;
  return values;
}

std::string NormaliseBaseUrl(const std::optional<std::string>& url) {
  if (platform::Text::IsBlank(url)) return {};
  std::string trimmed = platform::Text::Trim(*url);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return trimmed;
}

}  // namespace

const std::string& MervaloRemoteRuntimeConfig::ApiBaseUrl() { return Held().apiBaseUrl; }
const std::string& MervaloRemoteRuntimeConfig::SocketBaseUrl() { return Held().socketBaseUrl; }
const std::string& MervaloRemoteRuntimeConfig::ContentVersion() { return Held().contentVersion; }
const std::string& MervaloRemoteRuntimeConfig::Source() { return Held().source; }

void MervaloRemoteRuntimeConfig::ApplyFromManifest(const MervaloRemoteManifestPayload* payload,
                                                   std::string_view source) {
  if (payload == nullptr) {
    Clear();
    return;
  }
  Values& values = Held();
  values.apiBaseUrl = NormaliseBaseUrl(payload->apiBaseUrl);
  values.socketBaseUrl = NormaliseBaseUrl(payload->socketBaseUrl);
  values.contentVersion = platform::Text::Trim(payload->contentVersion);
  values.source = platform::Text::Trim(source);
}

void MervaloRemoteRuntimeConfig::Clear() { Held() = Values{}; }

}  // namespace Mervalo::Client::RemoteContent
