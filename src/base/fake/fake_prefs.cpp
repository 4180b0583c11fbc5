/*
 * Getters and setters work on the live map, and a successful Save copies that map whole into a
 * second one, which SavedValue reads. A key holds one value of one type, so a setter replaces
 * whatever type was there and a getter of another type gives its fallback.
 */
#include "base/fake/fake_prefs.h"

namespace platform {

std::string FakePrefs::GetString(std::string_view key, std::string_view fallback) const {
  const auto it = entries_.find(key);
  if (it == entries_.end() || !std::holds_alternative<std::string>(it->second))
    return std::string(fallback);
  return std::get<std::string>(it->second);
}
std::int32_t FakePrefs::GetInt(std::string_view key, std::int32_t fallback) const {
  const auto it = entries_.find(key);
  // The stored type must match exactly, nothing is converted: after SetFloat("v", 1), GetInt("v",
  // 7) gives 7.
  if (it == entries_.end() || !std::holds_alternative<std::int32_t>(it->second)) return fallback;
  return std::get<std::int32_t>(it->second);
}
float FakePrefs::GetFloat(std::string_view key, float fallback) const {
  const auto it = entries_.find(key);
  if (it == entries_.end() || !std::holds_alternative<float>(it->second)) return fallback;
  return std::get<float>(it->second);
}
void FakePrefs::SetString(std::string_view key, std::string_view value) {
  entries_.insert_or_assign(std::string(key), Value(std::string(value)));
}
void FakePrefs::SetInt(std::string_view key, std::int32_t value) {
  entries_.insert_or_assign(std::string(key), Value(value));
}
void FakePrefs::SetFloat(std::string_view key, float value) {
  entries_.insert_or_assign(std::string(key), Value(value));
}
bool FakePrefs::HasKey(std::string_view key) const { return entries_.contains(key); }
void FakePrefs::DeleteKey(std::string_view key) {
  if (const auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
}
// The saved copy keeps its entries until the next successful Save.
void FakePrefs::DeleteAll() { entries_.clear(); }
bool FakePrefs::Save() {
  // Counted before the failure check, so failed saves count too.
  ++saveCount_;
  if (failSaves_) return false;
  saved_ = entries_;
  return true;
}
std::optional<FakePrefs::Value> FakePrefs::SavedValue(std::string_view key) const {
  const auto it = saved_.find(key);
  if (it == saved_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
