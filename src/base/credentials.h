#pragma once
// The protected credential store: secret strings (access and refresh tokens) by key, kept apart
// from the preference store. Write and Delete take effect durably before they return; there is
// no Save. Values never appear in a log line or an error message. A store that cannot be read
// behaves as empty; a failed write or delete returns false and logs the failure (without the
// value), and so does one that could not read the entries it would keep. Several processes may
// share one store: no change of one loses a change of another. Main thread only.
//
// Current() is the process store (on Linux a private file in the persistent data folder); tests
// install a FakeCredentialStore with CredentialStore::Scoped.

#include <optional>
#include <string>
#include <string_view>

#include "base/current_service.h"

namespace platform {

class CredentialStore : public CurrentService<CredentialStore> {
 public:
  virtual ~CredentialStore() = default;

  // Nothing when no value is stored under `key`.
  virtual std::optional<std::string> Read(std::string_view key) const = 0;
  virtual bool Write(std::string_view key, std::string_view value) = 0;
  // Deleting a missing key succeeds.
  virtual bool Delete(std::string_view key) = 0;

  // The process default (see the header comment); Current() answers it unless another is set.
  static CredentialStore& Default();
};

}  // namespace platform
