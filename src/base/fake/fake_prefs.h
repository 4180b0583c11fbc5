#pragma once
// An in-memory preference store for tests. It keeps what was last saved apart from the live
// entries, so a test can tell a flushed write from one that is only visible in memory, and it
// counts saves. SetFailSaves makes Save fail (and keeps the writes unsaved).

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "base/prefs.h"

namespace platform {

class FakePrefs final : public Prefs {
 public:
  using Value = std::variant<std::string, std::int32_t, float>;

  std::string GetString(std::string_view key, std::string_view fallback = "") const override;
  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
  float GetFloat(std::string_view key, float fallback = 0) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetFloat(std::string_view key, float value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  bool Save() override;

  int SaveCount() const { return saveCount_; }
  // True when some write or delete has not been saved yet.
  bool HasUnsavedChanges() const { return entries_ != saved_; }
  // The value under `key` as of the last successful save.
  std::optional<Value> SavedValue(std::string_view key) const;
  const std::map<std::string, Value, std::less<>>& Entries() const { return entries_; }
  void SetFailSaves(bool fail) { failSaves_ = fail; }

 private:
  std::map<std::string, Value, std::less<>> entries_;
  std::map<std::string, Value, std::less<>> saved_;
  int saveCount_ = 0;
  bool failSaves_ = false;
};

}  // namespace platform
