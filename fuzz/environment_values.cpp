// Fuzzes the readers of environment values: the HTTP host mappings (MERVALO_HTTP_RESOLVE), the
// system language from a locale name, and the device's version code. Nothing may crash (an
// unusable value is logged or refused); a host mapping kept has a host, a port in 1..65535 and an
// address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/environment.h"
#include "base/text.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/linux/linux_device.h"
#include "quiet_log.h"

namespace {

// Every variable has the fuzzer's value.
class OneValueEnvironment final : public platform::Environment {
 public:
  explicit OneValueEnvironment(std::string value) : value_(std::move(value)) {}
  std::optional<std::string> Get(std::string_view) const override { return value_; }

 private:
  std::string value_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::QuietLog();
  const std::string value =
      platform::Text::FromUtf8Bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  OneValueEnvironment environment(value);
  for (const auto& mapping : platform::HttpSettings::FromEnvironment(environment).hostMappings) {
    if (mapping.host.empty() || mapping.address.empty() || mapping.port < 1 || mapping.port > 65535)
      std::abort();
  }
  platform::SystemLanguageFromLocale(value);
  platform::Environment::Scoped scoped(environment);
  platform::LinuxDevice device;
  try {
    device.PackageLongVersionCode();
    device.SystemApiLevel();
  } catch (const platform::DeviceBridgeError&) {
  }
  return 0;
}
