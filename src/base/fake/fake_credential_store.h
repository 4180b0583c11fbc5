/*
 * Holds credentials in one map that Write and Delete change and Read looks up; both changes test
 * the failure flag before touching the map, so a refused one leaves the earlier entries readable.
 */
#pragma once
// An in-memory credential store for tests; SetFailWrites makes Write and Delete fail.

#include <map>
#include <string>

#include "base/credentials.h"

namespace platform {

class FakeCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> Read(std::string_view key) const override {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  bool Write(std::string_view key, std::string_view value) override {
    if (failWrites_) return false;
    entries_.insert_or_assign(std::string(key), std::string(value));
    return true;
  }
  bool Delete(std::string_view key) override {
    if (failWrites_) return false;
    // A missing key still counts as success, so deleting twice gives true both times.
    if (const auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
    return true;
  }

  const std::map<std::string, std::string, std::less<>>& Entries() const { return entries_; }
  void SetFailWrites(bool fail) { failWrites_ = fail; }

 private:
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> entries_;
  bool failWrites_ = false;
};

}  // namespace platform
