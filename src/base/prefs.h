#pragma once
// The key-value preference store: strings, 32-bit integers and floats by key.
// Writes are visible to every later read at once; Save makes all writes so far durable (a write
// that was never saved may be lost when the process ends). Another process on the same data
// folder sees a write once it is saved: its next read returns the saved value, unless that process
// has an unsaved write or deletion of the same key, which it keeps seeing until it saves (and
// which then replaces the other's). Save writes only the keys changed since the last save (or
// clears all after DeleteAll), so it never undoes another process's other keys. Each key holds
// one value of one kind; reading a key as another kind gives the fallback, as does reading a
// missing key. Save reports failure by returning false (and logging); no operation throws.
// Main thread only.
//
// Current() is the process store (on Linux an SQLite file in the persistent data folder, opened
// on first use); tests install a FakePrefs with Prefs::Scoped.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/current_service.h"

namespace platform {

class Prefs : public CurrentService<Prefs> {
 public:
  virtual ~Prefs() = default;

  virtual std::string GetString(std::string_view key, std::string_view fallback = "") const = 0;
  virtual std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const = 0;
  virtual float GetFloat(std::string_view key, float fallback = 0) const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void SetInt(std::string_view key, std::int32_t value) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  virtual bool Save() = 0;

  // The process default (see the header comment); Current() answers it unless another is set.
  static Prefs& Default();
};

}  // namespace platform
