#include "bootstrap/MervaloRemoteManifestPublicKey.h"

#include "base/text.h"

namespace Mervalo::Client::RemoteContent {

bool MervaloRemoteManifestPublicKey::HasXmlKey() const { return !platform::Text::IsBlank(xml); }

bool MervaloRemoteManifestPublicKey::HasRsaParameters() const {
  return !platform::Text::IsBlank(modulusBase64) && !platform::Text::IsBlank(exponentBase64);
}

}  // namespace Mervalo::Client::RemoteContent
