#include "platform/credentials.h"

#include "platform/linux/file_credential_store.h"
#include "platform/paths.h"

namespace platform {
namespace {

CredentialStore*& Installed() {
  static CredentialStore* store = nullptr;
  return store;
}

}  // namespace

CredentialStore& CredentialStore::Current() {
  if (Installed() != nullptr) return *Installed();
  static FileCredentialStore defaultStore(PersistentDataPath() + "/credentials");
  return defaultStore;
}

CredentialStore* CredentialStore::SetCurrent(CredentialStore* store) {
  CredentialStore* previous = Installed();
  Installed() = store;
  return previous;
}

}  // namespace platform
