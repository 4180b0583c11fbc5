/*
 * Builds the process-wide default credential store on first use, in a folder below the persistent
 * data path, with an access mode chosen from the state of the data folder.
 */
#include "base/credentials.h"

#include "base/current_service_impl.h"

#include "base/data_folder.h"
#include "base/files.h"
#include "base/linux/file_credential_store.h"
#include "base/paths.h"

namespace platform {
template class CurrentService<CredentialStore>;

CredentialStore& CredentialStore::Default() {
  // The static is initialised once, so the access mode picked then holds for the life of the
  // process.
  static FileCredentialStore defaultStore(JoinPath(PersistentDataPath(), kCredentialFolderName),
                                          [] {
                                            switch (PersistentDataFolder().access) {
                                              case DataFolderAccess::Writable:
                                                return FileCredentialStore::Access::ReadWrite;
                                              case DataFolderAccess::ReadOnly:
                                                return FileCredentialStore::Access::ReadOnly;
                                              case DataFolderAccess::Untrusted:
                                                // Breaks out instead of returning, so an untrusted
                                                // folder gets the same Memory mode as an access
                                                // value without a case.
                                                break;
                                            }
                                            return FileCredentialStore::Access::Memory;
                                          }());
  return defaultStore;
}

}  // namespace platform
