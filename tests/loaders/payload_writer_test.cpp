// The payload text a code module's entry receives.

#include "bootstrap/MervaloRemoteManifestPayloadWriter.h"

#include <gtest/gtest.h>

#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestPayloadReader.h"

namespace Mervalo::Client::RemoteContent {
namespace {

TEST(PayloadWriter, EveryFieldInOrderWithNullsAndDefaults) {
  // As the verifier maps it: a game without "visible", no keyId, an unknown member dropped.
  const auto tree = MervaloJsonCanonicalizer::ParseObject(
      R"({"manifestSchemaVersion":1,"contentVersion":"a\"b\\c\u2028\u001b/é",)"
      R"("requiredAotDlls":["X.dll"],"games":[{"id":"tp","enabled":false}],"extra":1})");
  const auto payload = ReadMervaloRemoteManifestPayload(tree.Root());
  EXPECT_EQ(WriteMervaloRemoteManifestPayload(payload),
            "{\"manifestSchemaVersion\":1,\"contentVersion\":\"a\\\"b\\\\c\\u2028\\u001b/é\","
            "\"keyId\":null,\"apiBaseUrl\":null,\"socketBaseUrl\":null,\"bootstrapMinVersion\":0,"
            "\"hotUpdateApiVersion\":0,\"aotMetadataVersion\":null,\"requiredAotDlls\":[\"X.dll\"],"
            "\"catalogUrl\":null,\"catalogHash\":null,\"hotUpdateDllUrl\":null,"
            "\"hotUpdateHash\":null,\"hotUpdateEntryType\":null,\"hotUpdateEntryMethod\":null,"
            "\"forceApkUpdate\":false,\"games\":[{\"id\":\"tp\",\"name\":null,\"title\":null,"
            "\"sceneName\":null,\"label\":null,\"addressableLabel\":null,\"enabled\":false,"
            "\"visible\":true,\"maintenance\":false,\"isLocked\":false,\"interactable\":true,"
            "\"sortOrder\":0,\"iconUrl\":null,\"contentVersion\":null,\"minClientVersion\":0}],"
            "\"preserveHotUpdateAssemblies\":null}");
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
