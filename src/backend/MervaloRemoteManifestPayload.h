#pragma once
// The payload of the signed content manifest: endpoints, catalog, code-module address and
// contract numbers. Absent texts, arrays and records are std::nullopt, distinct from empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Mervalo::Client::RemoteContent {

struct MervaloRemoteManifestGame {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::optional<std::string> sceneName;
  std::optional<std::string> label;
  std::optional<std::string> addressableLabel;
  bool enabled = true;
  bool visible = true;
  bool maintenance = false;
  bool isLocked = false;
  bool interactable = true;
  std::int32_t sortOrder = 0;
  std::optional<std::string> iconUrl;
  std::optional<std::string> contentVersion;
  std::int32_t minClientVersion = 0;
};

struct MervaloRemoteManifestPayload {
  std::int32_t manifestSchemaVersion = 0;
  std::optional<std::string> contentVersion;
  std::optional<std::string> keyId;
  std::optional<std::string> apiBaseUrl;
  std::optional<std::string> socketBaseUrl;
  std::int32_t bootstrapMinVersion = 0;
  std::int32_t hotUpdateApiVersion = 0;
  std::optional<std::string> aotMetadataVersion;
  std::optional<std::vector<std::string>> requiredAotDlls;
  std::optional<std::string> catalogUrl;
  std::optional<std::string> catalogHash;
  std::optional<std::string> hotUpdateDllUrl;
  std::optional<std::string> hotUpdateHash;
  std::optional<std::string> hotUpdateEntryType;
  std::optional<std::string> hotUpdateEntryMethod;
  bool forceApkUpdate = false;
  std::optional<std::vector<MervaloRemoteManifestGame>> games;
  std::optional<std::vector<std::string>> preserveHotUpdateAssemblies;
};

}  // namespace Mervalo::Client::RemoteContent
