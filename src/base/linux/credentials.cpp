#include "base/credentials.h"

#include "base/current_service_impl.h"

#include "base/linux/file_credential_store.h"
#include "base/paths.h"

namespace platform {
template class CurrentService<CredentialStore>;

CredentialStore& CredentialStore::Default() {
  static FileCredentialStore defaultStore(PersistentDataPath() + "/credentials");
  return defaultStore;
}

}  // namespace platform
