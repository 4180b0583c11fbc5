/*
 * Registers two empty component types under one name in the process-wide registry and reads the
 * captured log to see when a replacement is reported. The later registration wins in both lookups,
 * by name and by type. The tests unregister their names at the end, since the registry outlives
 * them.
 */
#include "engine/component_registry.h"

#include <gtest/gtest.h>

#include "base/log.h"

namespace registry_test {

// These sit in a named namespace because the expected warning spells out their qualified names,
// registry_test::ShellCards and registry_test::ModuleCards.
struct ShellCards : engine::Component {};
struct ModuleCards : engine::Component {};

}  // namespace registry_test

namespace {

using platform::LogLevel;
using registry_test::ModuleCards;
using registry_test::ShellCards;

// Gives each type's registration the same signature, so a table row can hold it as a plain
// function pointer.
template <class T>
void RegisterAs(const std::string& name) {
  engine::ComponentRegistry::Global().Register<T>(name);
}

struct Case {
  const char* what;
  void (*first)(const std::string&);
  void (*second)(const std::string&);
  bool warns;
  std::type_index winner;
};

TEST(ComponentRegistryTest, ANameTakenByAnotherTypeWarnsNamingBothWhileAReloadStaysQuiet) {
  const Case cases[] = {
      {"another type takes the name", RegisterAs<ShellCards>, RegisterAs<ModuleCards>, true,
       typeid(ModuleCards)},
      {"the same type again (a reload)", RegisterAs<ShellCards>, RegisterAs<ShellCards>, false,
       typeid(ShellCards)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Test.Registry.CardManager";
    // Clears the name first: a leftover entry of another type would make the first registration
    // warn.
    engine::ComponentRegistry::Global().Unregister(name);
    platform::CapturingLogSink log;
    c.first(name);
    EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
    c.second(name);
    const auto warnings = log.Texts(LogLevel::Warning);
    if (c.warns) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0],
                "[ComponentRegistry] Component type name \"Test.Registry.CardManager\" registered "
                "again by registry_test::ModuleCards, replacing registry_test::ShellCards");
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    const auto* info = engine::ComponentRegistry::Global().Find(name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, c.winner);
    EXPECT_EQ(engine::ComponentRegistry::Global().FindByType(c.winner), info);
    engine::ComponentRegistry::Global().Unregister(name);
  }
}

TEST(ComponentRegistryTest, ANameFreedByUnregisterIsTakenWithoutAWarning) {
  const std::string name = "Test.Registry.Freed";
  RegisterAs<ShellCards>(name);
  engine::ComponentRegistry::Global().Unregister(name);
  platform::CapturingLogSink log;
  RegisterAs<ModuleCards>(name);
  EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
  engine::ComponentRegistry::Global().Unregister(name);
}

}  // namespace
