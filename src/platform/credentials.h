#pragma once
// The protected credential store: secret strings (access and refresh tokens) by key, kept apart
// from the preference store. Write and Delete take effect durably before they return; there is
// no Save. Values never appear in a log line or an error message. A store that cannot be read
// behaves as empty; a failed write or delete returns false and logs the failure (without the
// value). Main thread only.
//
// Current() is the process store (on Linux a private file in the persistent data folder); tests
// install a FakeCredentialStore with CredentialStore::Scoped.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Nothing when no value is stored under `key`.
  virtual std::optional<std::string> Read(std::string_view key) const = 0;
  virtual bool Write(std::string_view key, std::string_view value) = 0;
  // Deleting a missing key succeeds.
  virtual bool Delete(std::string_view key) = 0;

  static CredentialStore& Current();
  // Installs `store` as the current one (nullptr restores the default); returns the previous.
  static CredentialStore* SetCurrent(CredentialStore* store);

  class Scoped {
   public:
    explicit Scoped(CredentialStore& store) : previous_(SetCurrent(&store)) {}
    ~Scoped() { SetCurrent(previous_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    CredentialStore* previous_;
  };
};

}  // namespace platform
