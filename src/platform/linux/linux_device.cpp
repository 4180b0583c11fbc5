/*
 * Answers questions about the device from environment variables, falling back on build-time
 * macros, uname and the machine id file. The accessors cache nothing, so a change in the current
 * Environment shows at the next call; the launch URL is the exception, read once by the
 * constructor. Numeric variables pass through one strict parser, and text it refuses raises
 * DeviceBridgeError instead of falling back to the default. A blank version or API level counts as
 * unset.
 */
#include "platform/linux/linux_device.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <charconv>
#include <fstream>
#include <utility>

#include "base/environment.h"
#include "base/text.h"

#ifndef MERVALO_APP_VERSION_NAME
#define MERVALO_APP_VERSION_NAME "0.1.0"
#endif
#ifndef MERVALO_APP_VERSION_CODE
#define MERVALO_APP_VERSION_CODE 1
#endif

namespace platform {
namespace {

std::optional<std::string> Variable(std::string_view name) {
  return Environment::Current().Get(name);
}

// Takes a whole decimal int64, with blanks allowed around it: " 42 " gives 42, while "42x", "+42",
// blank text and a number past the int64 range give nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const std::string trimmed = Text::Trim(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // from_chars reports success for "42x" and stops at the x, so the comparison with the end of the
  // text is what refuses it.
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
    return std::nullopt;
  return value;
}

}  // namespace

std::string SystemLanguageFromLocale(std::string_view locale) {
  static const std::pair<std::string_view, std::string_view> kLanguages[] = {
      {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},
      {"be", "Belarusian"},    {"bg", "Bulgarian"},     {"ca", "Catalan"},
      {"zh", "Chinese"},       {"cs", "Czech"},         {"da", "Danish"},
      {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},
      {"fo", "Faroese"},       {"fi", "Finnish"},       {"fr", "French"},
      {"de", "German"},        {"el", "Greek"},         {"he", "Hebrew"},
      {"iw", "Hebrew"},        {"is", "Icelandic"},     {"id", "Indonesian"},
      {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},
      {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},
      {"no", "Norwegian"},     {"nb", "Norwegian"},     {"nn", "Norwegian"},
      {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
      {"ru", "Russian"},       {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"},
      {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},
      {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},
      {"th", "Thai"},          {"tr", "Turkish"},       {"uk", "Ukrainian"},
      {"vi", "Vietnamese"},    {"hi", "Hindi"},         {"hu", "Hungarian"},
  };
  // language[_TERRITORY][.codeset][@modifier]
  const std::string lower = Text::ToLowerInvariant(locale);
  // The views below point into `lower`, which therefore has to stay a named local until the
  // return.
  const std::string_view name(lower);
  // Without a separator this is npos, and substr then takes the whole text as the language.
  const std::size_t end = name.find_first_of("_-.@");
  const std::string_view language = name.substr(0, end);
  std::string_view territory;
  // Only "_" or "-" introduces a territory: "zh_TW.UTF-8" gives "tw", while "sr@latin" leaves it
  // empty because a modifier is no territory.
  if (end != std::string_view::npos && (name[end] == '_' || name[end] == '-')) {
    territory = name.substr(end + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
  }
  for (const auto& [code, word] : kLanguages) {
    if (language != code) continue;
    // Chinese is the one language split by territory or script: "zh_HK" gives ChineseTraditional,
    // "zh-Hans" gives ChineseSimplified, and a bare "zh" falls through to the table's "Chinese".
    if (code == "zh") {
      if (territory == "tw" || territory == "hk" || territory == "mo" || territory == "hant")
        return "ChineseTraditional";
      if (territory == "cn" || territory == "sg" || territory == "hans") return "ChineseSimplified";
    }
    return std::string(word);
  }
  return "Unknown";
}

LinuxDevice::LinuxDevice() { SetLaunchUrl(Variable("MERVALO_LAUNCH_URL").value_or("")); }

std::string LinuxDevice::VersionName() const {
  if (const auto name = Variable("MERVALO_APP_VERSION_NAME"); name && !Text::IsBlank(*name))
    return *name;
  return MERVALO_APP_VERSION_NAME;
}

std::int64_t LinuxDevice::PackageLongVersionCode() const {
  const auto text = Variable("MERVALO_APP_VERSION_CODE");
  if (!text || Text::IsBlank(*text)) return MERVALO_APP_VERSION_CODE;
  const auto value = ParseInteger(*text);
  if (!value) throw DeviceBridgeError("MERVALO_APP_VERSION_CODE is not an integer.");
  return *value;
}

// Keeps the low 32 bits of the long code, so 4294967301 (2^32 + 5) gives 5.
std::int32_t LinuxDevice::PackageVersionCode() const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(PackageLongVersionCode()));
}

std::int32_t LinuxDevice::SystemApiLevel() const {
  const auto text = Variable("MERVALO_ANDROID_SDK_INT");
  if (!text || Text::IsBlank(*text)) return 0;
  const auto value = ParseInteger(*text);
  // The range is checked before the cast below, which would otherwise wrap a large value into a
  // wrong level.
  if (!value || *value < 0 || *value > INT32_MAX)
    throw DeviceBridgeError("MERVALO_ANDROID_SDK_INT is not an API level.");
  return static_cast<std::int32_t>(*value);
}

std::string LinuxDevice::SystemVersion() const {
  struct utsname name {};
  if (uname(&name) != 0) return "Linux";
  // Reads like "Linux 6.1.0 x86_64".
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

// The first variable that is not empty decides, even when it names no known language: LC_ALL=C
// with LANG=tr_TR.UTF-8 gives "Unknown".
std::string LinuxDevice::SystemLanguage() const {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = Variable(variable);
    if (value && !value->empty()) return SystemLanguageFromLocale(*value);
  }
  return "Unknown";
}

// Exactly "1" counts; "true" or "1 " does not.
bool LinuxDevice::IsEditor() const { return Variable("MERVALO_EDITOR").value_or("") == "1"; }

std::optional<std::string> LinuxDevice::SettingsIdentity() const {
  return Variable("MERVALO_ANDROID_ID");
}

std::string LinuxDevice::UniqueDeviceIdentifier() const {
  // An override is returned as it stands, without hashing or a check for blank text.
  if (const auto id = Variable("MERVALO_DEVICE_UNIQUE_ID")) return *id;
  std::ifstream file("/etc/machine-id");
  std::string machineId;
  if (!std::getline(file, machineId) || Text::IsBlank(machineId)) return "n/a";
  // The prefix is part of the hashed text, so changing it, or dropping the trim, would change the
  // derived identifier of existing installations.
  const std::string salted = "mervalo-device-id:" + Text::Trim(machineId);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(salted.data(), salted.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    return "n/a";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The first 16 digest bytes, high half first, make 32 hex digits: the byte 0xA7 becomes "a7".
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace platform
