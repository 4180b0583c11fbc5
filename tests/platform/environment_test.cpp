/*
 * Sets one real process variable to several values and reads each back, telling unset from empty.
 */
#include "base/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

TEST(ProcessEnvironment, ValuesAreUtf8TextWithReplacementCharacters) {
  const char* name = "MERVALO_TEST_ENVIRONMENT_VALUE";
  ::unsetenv(name);
  EXPECT_FALSE(Environment::Default().Get(name).has_value());
  ::setenv(name, "", 1);
  EXPECT_EQ(Environment::Default().Get(name), std::optional<std::string>(""));
  ::setenv(name, " https://api.example.com/\xC3\xA9 ", 1);
  EXPECT_EQ(Environment::Default().Get(name),
            std::optional<std::string>(" https://api.example.com/\xC3\xA9 "));  // kept as set
  ::setenv(name, "https://api.example.com/\xFF\xC3", 1);
  // 0xFF starts no UTF-8 sequence and 0xC3 lacks its second byte, so each becomes its own U+FFFD
  // (EF BF BD).
  EXPECT_EQ(Environment::Default().Get(name),
            std::optional<std::string>("https://api.example.com/\xEF\xBF\xBD\xEF\xBF\xBD"));
  ::unsetenv(name);
}

}  // namespace
}  // namespace platform
