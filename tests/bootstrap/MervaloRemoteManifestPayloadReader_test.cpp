/*
 * Checks how parsed manifest JSON is mapped to the payload struct: which member fills which field,
 * what absent or null members leave behind, how names are matched, and which error a value of the
 * wrong type gives. Each test passes JSON text through one helper that parses and maps it, then
 * looks at the fields; a second helper turns a mapping failure into its message. The tests share
 * no state, so their order does not matter.
 */
#include "bootstrap/MervaloRemoteManifestPayloadReader.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"

namespace Mervalo::Client::RemoteContent {
namespace {

// The tree lives only for this call, so the payload has to own its values and not point into the
// parsed text.
MervaloRemoteManifestPayload Read(const std::string& json) {
  const platform::JsonTree tree = MervaloJsonCanonicalizer::ParseObject(json);
  return ReadMervaloRemoteManifestPayload(tree.Root());
}

// Only a reader error becomes text; any other exception escapes and fails the test. The text for
// success equals none of the expected messages, so a value that is wrongly accepted shows up as a
// mismatch.
std::string MappingError(const std::string& json) {
  try {
    Read(json);
  } catch (const platform::JsonReaderError& e) {
    return e.what();
  }
  return "(mapped)";
}

// The string values all differ, so two swapped fields would be noticed, and each game boolean is
// the opposite of its default. The integers include both ends of the 32-bit range, and the nested
// unknown member must be skipped without an error.
TEST(MervaloRemoteManifestPayloadReader, EveryFieldMaps) {
  auto p = Read(R"({"manifestSchemaVersion":3,"contentVersion":"c","keyId":"k","apiBaseUrl":"a",
    "socketBaseUrl":"s","bootstrapMinVersion":-7,"hotUpdateApiVersion":2147483647,
    "aotMetadataVersion":"v","requiredAotDlls":["x.dll","y.dll"],"catalogUrl":"u","catalogHash":"h",
    "hotUpdateDllUrl":"d","hotUpdateHash":"hh","hotUpdateEntryType":"T","hotUpdateEntryMethod":"M",
    "forceApkUpdate":true,"preserveHotUpdateAssemblies":[],"unknown":{"deep":[1.5]},
    "games":[{"id":"g","name":"n","title":"t","sceneName":"sc","label":"l","addressableLabel":"al",
      "enabled":false,"visible":false,"maintenance":true,"isLocked":true,"interactable":false,
      "sortOrder":-2147483648,"iconUrl":"i","contentVersion":"cv","minClientVersion":9}]})");
  EXPECT_EQ(p.manifestSchemaVersion, 3);
  EXPECT_EQ(p.contentVersion, "c");
  EXPECT_EQ(p.keyId, "k");
  EXPECT_EQ(p.apiBaseUrl, "a");
  EXPECT_EQ(p.socketBaseUrl, "s");
  EXPECT_EQ(p.bootstrapMinVersion, -7);
  EXPECT_EQ(p.hotUpdateApiVersion, 2147483647);
  EXPECT_EQ(p.aotMetadataVersion, "v");
  EXPECT_EQ(p.requiredAotDlls, (std::vector<std::string>{"x.dll", "y.dll"}));
  EXPECT_EQ(p.catalogUrl, "u");
  EXPECT_EQ(p.catalogHash, "h");
  EXPECT_EQ(p.hotUpdateDllUrl, "d");
  EXPECT_EQ(p.hotUpdateHash, "hh");
  EXPECT_EQ(p.hotUpdateEntryType, "T");
  EXPECT_EQ(p.hotUpdateEntryMethod, "M");
  EXPECT_TRUE(p.forceApkUpdate);
  // An empty array gives a list that is present but empty, unlike a missing member, which gives no
  // list.
  EXPECT_EQ(p.preserveHotUpdateAssemblies, std::vector<std::string>{});
  ASSERT_EQ(p.games->size(), 1u);
  const auto& g = (*p.games)[0];
  EXPECT_EQ(g.id, "g");
  EXPECT_EQ(g.name, "n");
  EXPECT_EQ(g.title, "t");
  EXPECT_EQ(g.sceneName, "sc");
  EXPECT_EQ(g.label, "l");
  EXPECT_EQ(g.addressableLabel, "al");
  EXPECT_FALSE(g.enabled);
  EXPECT_FALSE(g.visible);
  EXPECT_TRUE(g.maintenance);
  EXPECT_TRUE(g.isLocked);
  EXPECT_FALSE(g.interactable);
  // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so negating it would
  // not be an int expression.
  EXPECT_EQ(g.sortOrder, -2147483647 - 1);
  EXPECT_EQ(g.iconUrl, "i");
  EXPECT_EQ(g.contentVersion, "cv");
  EXPECT_EQ(g.minClientVersion, 9);
}

TEST(MervaloRemoteManifestPayloadReader, MissingMembersKeepDefaults) {
  // A null counts as a missing member, for a string and for a boolean alike.
  auto p = Read(R"({"games":[{}],"catalogUrl":null,"forceApkUpdate":null})");
  EXPECT_EQ(p.manifestSchemaVersion, 0);
  EXPECT_FALSE(p.catalogUrl);
  EXPECT_FALSE(p.forceApkUpdate);
  EXPECT_FALSE(p.requiredAotDlls);
  ASSERT_EQ(p.games->size(), 1u);
  const auto& g = (*p.games)[0];
  // These three start as true, so an empty game object is enabled, visible and interactable.
  EXPECT_TRUE(g.enabled);
  EXPECT_TRUE(g.visible);
  EXPECT_TRUE(g.interactable);
  EXPECT_FALSE(g.maintenance);
  EXPECT_FALSE(g.isLocked);
  EXPECT_FALSE(g.id);

  EXPECT_FALSE(Read("{}").games);  // no list at all, not an empty one
}

TEST(MervaloRemoteManifestPayloadReader, NamesMatchExactlyFirstThenIgnoringCase) {
  EXPECT_EQ(Read(R"({"CatalogUrl":"x"})").catalogUrl, "x");
  // Ignoring case applies inside the games as well as at the top level.
  EXPECT_EQ(Read(R"({"CATALOGURL":"x","games":[{"SORTORDER":4}]})").games->at(0).sortOrder, 4);
  // The same two members in both orders: the exact name wins whether it comes first or last.
  EXPECT_EQ(Read(R"({"CatalogUrl":"case","catalogUrl":"exact"})").catalogUrl, "exact");
  EXPECT_EQ(Read(R"({"catalogUrl":"exact","CatalogUrl":"case"})").catalogUrl, "exact");
  // Letter case is the only difference that is forgiven; an added underscore or a trailing digit
  // makes another name.
  EXPECT_FALSE(Read(R"({"catalog_url":"x","catalogUrl2":"y"})").catalogUrl);
}

// Games of one list usually repeat the names of the game before; one that differs in order,
// letter case or its set of names is matched on its own.
TEST(MervaloRemoteManifestPayloadReader, SiblingGamesAreMatchedEachOnTheirOwn) {
  // The eighth game has no exact "id", so the first match ignoring case wins and gives "h", not
  // "second". In the ninth the exact "id" is null and still wins over "Id", so the id stays empty.
  // The last game returns to the usual names after the odd ones.
  auto p = Read(R"({"games":[{"id":"a","name":"n","x":0},{"id":"b","name":"m","x":0},
    {"ID":"c","name":"o","x":0},{"id":"d","Name":"p"},{"x":0,"id":"e"},{"Id":"ci","id":"f"},
    {"Id":"ci","id":"g"},{"Id":"h","ID":"second"},{"id":null,"Id":"i"},{"id":"j","name":"q"}]})");
  ASSERT_EQ(p.games->size(), 10u);
  const std::vector<std::optional<std::string>> ids = {"a", "b", "c", "d",          "e",
                                                       "f", "g", "h", std::nullopt, "j"};
  const std::vector<std::optional<std::string>> names = {
      "n",          "m",          "o",          "p",          std::nullopt,
      std::nullopt, std::nullopt, std::nullopt, std::nullopt, "q"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(p.games->at(i).id, ids[i]) << i;
    EXPECT_EQ(p.games->at(i).name, names[i]) << i;
  }
}

TEST(MervaloRemoteManifestPayloadReader, ValuesThatDoNotConvertFail) {
  struct Case {
    std::string json, error;
  };
  // The range cases lie one past each end, and 1.0 is refused although its value is whole. Errors
  // in lists carry the index, so a bad sortOrder in the second game is reported as
  // games[1].sortOrder even though the first game had the same names and mapped well. With two bad
  // members, only catalogUrl is reported.
  const Case cases[] = {
      {R"({"manifestSchemaVersion":2147483648})",
       "Cannot map manifest payload member 'manifestSchemaVersion': the number is outside the "
       "32-bit integer range."},
      {R"({"bootstrapMinVersion":-2147483649})",
       "Cannot map manifest payload member 'bootstrapMinVersion': the number is outside the "
       "32-bit integer range."},
      {R"({"manifestSchemaVersion":"1"})",
       "Cannot map manifest payload member 'manifestSchemaVersion': expected an integer."},
      {R"({"manifestSchemaVersion":1.0})",
       "Cannot map manifest payload member 'manifestSchemaVersion': expected an integer."},
      {R"({"forceApkUpdate":1})",
       "Cannot map manifest payload member 'forceApkUpdate': expected a boolean."},
      {R"({"catalogUrl":5})",
       "Cannot map manifest payload member 'catalogUrl': expected a string."},
      {R"({"requiredAotDlls":"a.dll"})",
       "Cannot map manifest payload member 'requiredAotDlls': expected an array."},
      {R"({"requiredAotDlls":["a",null]})",
       "Cannot map manifest payload member 'requiredAotDlls[1]': expected a string."},
      {R"({"games":{}})", "Cannot map manifest payload member 'games': expected an array."},
      {R"({"games":[{},[]]})",
       "Cannot map manifest payload member 'games[1]': expected a JSON object."},
      {R"({"games":[{"sortOrder":99999999999}]})",
       "Cannot map manifest payload member 'games[0].sortOrder': the number is outside the 32-bit "
       "integer range."},
      {R"({"games":[{"id":"a","sortOrder":1},{"id":"b","sortOrder":"2"}]})",
       "Cannot map manifest payload member 'games[1].sortOrder': expected an integer."},
      {R"({"catalogUrl":5,"forceApkUpdate":1})",
       "Cannot map manifest payload member 'catalogUrl': expected a string."},
  };
  for (const auto& c : cases) EXPECT_EQ(MappingError(c.json), c.error) << c.json;
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
