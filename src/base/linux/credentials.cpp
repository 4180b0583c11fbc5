#include "platform/credentials.h"

#include "platform/current_service_impl.h"

#include "platform/linux/file_credential_store.h"
#include "platform/paths.h"

namespace platform {
template class CurrentService<CredentialStore>;

CredentialStore& CredentialStore::Default() {
  static FileCredentialStore defaultStore(PersistentDataPath() + "/credentials");
  return defaultStore;
}

}  // namespace platform
