/*
 * Checks the Linux device, the deep-link event and the random identifiers, with fakes standing in
 * for the surroundings. A `Scoped` object makes its fake the current one while it lives, so the
 * tests declare the fake first and the scope after it: the scope then ends before the object it
 * refers to. The Linux device looks up several answers anew at each call, so a test can change a
 * variable and ask the same device again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "base/fake/fake_environment.h"
#include "base/fake/fake_random.h"
#include "platform/fake/fake_device.h"
#include "platform/linux/linux_device.h"

namespace platform {
namespace {

// Chinese needs the region to choose between its two forms, and a bare "zh" falls back to plain
// "Chinese". Upper-case "TR" is accepted too. A locale without a known language gives "Unknown",
// not an empty word.
TEST(LinuxDevice, LanguageWordsFromLocaleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "English"},
      {"tr_TR.UTF-8", "Turkish"},
      {"TR", "Turkish"},
      {"zh_CN.GB2312", "ChineseSimplified"},
      {"zh_TW.UTF-8", "ChineseTraditional"},
      {"zh", "Chinese"},
      {"pt_BR", "Portuguese"},
      {"nb_NO.UTF-8", "Norwegian"},
      {"sr_RS@latin", "SerboCroatian"},
      {"hi_IN", "Hindi"},
      {"C", "Unknown"},
      {"POSIX", "Unknown"},
      {"", "Unknown"},
      {"xx_YY", "Unknown"},
  };
  for (const auto& [locale, word] : cases)
    EXPECT_EQ(SystemLanguageFromLocale(locale), word) << locale;
}

TEST(LinuxDevice, ReadsItsAnswersFromTheEnvironment) {
  FakeEnvironment environment;
  Environment::Scoped use(environment);
  LinuxDevice device;
  // The word is "editor" while IsEditor is false: one does not follow from the other.
  EXPECT_EQ(device.PlatformWord(), "editor");
  EXPECT_FALSE(device.IsEditor());
  EXPECT_EQ(device.LaunchUrl(), "");
  EXPECT_FALSE(device.SettingsIdentity().has_value());
  EXPECT_EQ(device.SystemApiLevel(), 0);
  EXPECT_EQ(device.SystemLanguage(), "Unknown");
  EXPECT_FALSE(device.VersionName().empty());

  environment.Set("MERVALO_APP_VERSION_NAME", "2.3.4");
  environment.Set("MERVALO_APP_VERSION_CODE", " 4294967297 ");  // 2^32 + 1
  environment.Set("MERVALO_EDITOR", "1");
  environment.Set("MERVALO_ANDROID_ID", "9774d56d682e549c");
  environment.Set("LANG", "tr_TR.UTF-8");
  // LC_MESSAGES wins over LANG, so the answer below is German, not Turkish.
  environment.Set("LC_MESSAGES", "de_DE.UTF-8");
  environment.Set("MERVALO_LAUNCH_URL", "mervalo://open?ref=abc");
  EXPECT_EQ(device.VersionName(), "2.3.4");
  EXPECT_EQ(device.PackageLongVersionCode(), 4294967297);
  EXPECT_EQ(device.PackageVersionCode(), 1);  // the low 32 bits
  EXPECT_TRUE(device.IsEditor());
  EXPECT_EQ(device.SettingsIdentity(), std::optional<std::string>("9774d56d682e549c"));
  EXPECT_EQ(device.SystemLanguage(), "German");
  // Asked of a device made after the variable was set, so this says nothing about what the older
  // `device` would answer.
  EXPECT_EQ(LinuxDevice().LaunchUrl(), "mervalo://open?ref=abc");

  // Trailing letters refuse the whole value; it is not read as 12.
  environment.Set("MERVALO_APP_VERSION_CODE", "12a");
  EXPECT_THROW(device.PackageVersionCode(), DeviceBridgeError);
  environment.Set("MERVALO_DEVICE_UNIQUE_ID", "fixed");
  EXPECT_EQ(device.UniqueDeviceIdentifier(), "fixed");
}

TEST(LinuxDevice, UniqueIdentifierNeverRevealsTheMachineId) {
  FakeEnvironment environment;
  Environment::Scoped use(environment);
  const std::string id = LinuxDevice().UniqueDeviceIdentifier();
  std::ifstream file("/etc/machine-id");
  std::string machineId;
  if (!std::getline(file, machineId) || machineId.empty()) {
    EXPECT_EQ(id, "n/a");
    return;
  }
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // A machine id has the same 32-digit form, so the pattern above would accept the raw id; this
  // check is what rules it out.
  EXPECT_EQ(machineId.find(id), std::string::npos);
  EXPECT_EQ(LinuxDevice().UniqueDeviceIdentifier(), id);
}

TEST(Device, DeepLinksReachHandlersInOrderAndRemovalsTakeEffect) {
  FakeDevice device;
  std::vector<std::string> seen;
  // Declared before the first handler, which captures it by reference; the real id is stored
  // before the first Invoke.
  engine::Event<const std::string&>::Id second = 0;
  device.deepLinkActivated.Add([&](const std::string& url) {
    seen.push_back("a:" + url);
    device.deepLinkActivated.Remove(second);  // at once: not even for this link
  });
  second =
      device.deepLinkActivated.Add([&](const std::string& url) { seen.push_back("b:" + url); });
  device.deepLinkActivated.Invoke("x://1");
  // The second handler is already gone, so removing its id again must do no harm.
  device.deepLinkActivated.Invoke("x://2");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:x://1", "a:x://2"}));
}

TEST(FakeDevice, BridgeFailuresThrowTheirMessage) {
  FakeDevice device;
  device.FailBridge("SettingsIdentity", "no activity");
  try {
    (void)device.SettingsIdentity();
    FAIL();
  } catch (const DeviceBridgeError& error) {
    EXPECT_STREQ(error.what(), "no activity");
  }
  // An empty message lifts the failure set above.
  device.FailBridge("SettingsIdentity", "");
  EXPECT_NO_THROW((void)device.SettingsIdentity());
  Device::Scoped use(device);
  EXPECT_EQ(&Device::Current(), &device);
}

TEST(Random, IdentifiersAre32LowerCaseHexDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = Random::Current().NewIdentifier();
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);

  FakeRandom fake;
  Random::Scoped use(fake);
  // The fake counts bytes upward across calls: 00 to 0f here, then 10 to 1f for the next
  // identifier.
  EXPECT_EQ(Random::Current().NewIdentifier(), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(Random::Current().NewIdentifier(), "101112131415161718191a1b1c1d1e1f");
}

}  // namespace
}  // namespace platform
