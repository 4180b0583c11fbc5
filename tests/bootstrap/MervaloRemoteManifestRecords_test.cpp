/*
 * Checks three small parts that manifest verification rests on: the key record's tests for usable
 * forms, the holder of the current manifest, and the JSON reader with its canonical writer. The
 * key and JSON tests build their own inputs, while the state test works on static storage shared
 * by the whole process. ParseObject yields a token tree, and both canonical writers are then run
 * on that same tree and must agree.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/errors.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestPublicKey.h"
#include "bootstrap/MervaloRemoteManifestState.h"

namespace Mervalo::Client::RemoteContent {
namespace {

TEST(MervaloRemoteManifestPublicKey, KeyForms) {
  MervaloRemoteManifestPublicKey key;
  EXPECT_FALSE(key.HasAnyKey());  // the exponent alone is no key
  key.modulusBase64 = "AQAB";
  EXPECT_TRUE(key.HasRsaParameters());  // the default exponent completes it
  EXPECT_FALSE(key.HasXmlKey());
  // Blank includes Unicode spaces: a plain space plus U+3000 leaves no exponent, so the modulus
  // alone no longer counts as RSA parameters.
  key.exponentBase64 = " \u3000";
  EXPECT_FALSE(key.HasRsaParameters());
  key.xml = "\n<RSAKeyValue/>";
  EXPECT_TRUE(key.HasXmlKey());
  EXPECT_TRUE(key.HasAnyKey());
  MervaloRemoteManifestPublicKey blank{" ", "\t", ""};
  EXPECT_FALSE(blank.HasAnyKey());
}

// The first two checks need a process in which nothing has set a manifest yet, and the closing
// SetCurrent(nullptr) returns the shared state to empty.
TEST(MervaloRemoteManifestState, HoldsTheLastManifestSet) {
  EXPECT_EQ(MervaloRemoteManifestState::Current(), nullptr);
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload(), nullptr);
  MervaloRemoteManifestPayload payload;
  payload.contentVersion = "v1";
  auto manifest = std::make_shared<const MervaloVerifiedRemoteManifest>(payload, "h", "s", "{}",
                                                                        "{}", platform::Bytes{});
  MervaloRemoteManifestState::SetCurrent(manifest);
  // Comparing shared pointers compares addresses, so this proves that the same object comes back,
  // not an equal copy.
  EXPECT_EQ(MervaloRemoteManifestState::Current(), manifest);
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "v1");
  MervaloRemoteManifestState::SetCurrent(nullptr);
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload(), nullptr);
}

TEST(MervaloJsonCanonicalizer, ParseObjectRefusals) {
  // Pairs the exception type with its message, so a right text thrown as the wrong type still
  // fails. An exception of another type escapes the lambda and fails the test.
  auto errorOf = [](const std::string& json) -> std::pair<std::string, std::string> {
    try {
      MervaloJsonCanonicalizer::ParseObject(json);
    } catch (const std::invalid_argument& e) {
      return {"argument", e.what()};
    } catch (const platform::InvalidOperationError& e) {
      return {"invalid-operation", e.what()};
    } catch (const platform::JsonReaderError& e) {
      return {"reader", e.what()};
    }
    return {"none", ""};
  };
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(errorOf(""), P("argument", "JSON is empty."));
  EXPECT_EQ(errorOf(" \r\n\u00a0"), P("argument", "JSON is empty."));
  EXPECT_EQ(errorOf("[{}]"), P("invalid-operation", "JSON root must be an object."));
  EXPECT_EQ(errorOf("\"text\""), P("invalid-operation", "JSON root must be an object."));
  EXPECT_EQ(errorOf("null"), P("invalid-operation", "JSON root must be an object."));
  EXPECT_EQ(errorOf("x"), P("reader", "Invalid JSON at offset 0: unexpected character."));
  // Reading ends at the brace that closes the root object, so the stray bracket is not an error.
  EXPECT_EQ(errorOf("{} ]"), P("none", ""));

  EXPECT_THROW(MervaloJsonCanonicalizer::Canonicalize(nullptr), std::invalid_argument);
  auto token = MervaloJsonCanonicalizer::ParseObject(R"({"b":"\u00e9","a":[]})");
  const std::string canonical = "{\"a\":[],\"b\":\"\u00e9\"}";
  EXPECT_EQ(MervaloJsonCanonicalizer::Canonicalize(&token), canonical);
  EXPECT_EQ(MervaloJsonCanonicalizer::CanonicalizeToUtf8(token),
            platform::Bytes(canonical.begin(), canonical.end()));
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
