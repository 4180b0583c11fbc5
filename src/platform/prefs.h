#pragma once
// The key-value preference store: strings, 32-bit integers and floats by key.
// Writes are visible to every later read at once; Save makes all writes so far durable (a write
// that was never saved may be lost when the process ends). Each key holds one value of one kind;
// reading a key as another kind gives the fallback, as does reading a missing key. Save reports
// failure by returning false (and logging); no operation throws. Main thread only.
//
// Current() is the process store (on Linux an SQLite file in the persistent data folder, opened
// on first use); tests install a FakePrefs with Prefs::Scoped.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Prefs {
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

  static Prefs& Current();
  // Installs `prefs` as the current store (nullptr restores the default); returns the previous.
  static Prefs* SetCurrent(Prefs* prefs);

  // Installs a store for its lifetime.
  class Scoped {
   public:
    explicit Scoped(Prefs& prefs) : previous_(SetCurrent(&prefs)) {}
    ~Scoped() { SetCurrent(previous_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    Prefs* previous_;
  };
};

}  // namespace platform
