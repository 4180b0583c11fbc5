// The content-configuration and signed-manifest steps of the boot: fetch the configuration, find
// or download the manifest, verify it, check the runtime contract, cache and apply it, and fall
// back to the last-known-good copy; without a manifest, hand over the configuration's catalog.

#include <cmath>
#include <exception>
#include <limits>

#include "backend/MervaloRemoteRuntimeConfig.h"
#include "backend/ServerConfig.h"
#include "base/log.h"
#include "base/text.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloLoaderSupport.h"
#include "bootstrap/MervaloRemoteBootstrap.h"
#include "bootstrap/MervaloRemoteManifestCache.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "platform/http.h"

namespace Mervalo::Client::RemoteContent {

namespace Text = platform::Text;
using platform::JsonToken;

namespace {

// Carries the boot from the configuration's JSON to a content catalog.
// LoadRemoteCatalogConfigRoutine fetches and parses the configuration, then hands it to
// LoadSignedManifestRoutine, which takes an inline envelope or downloads one. Both that envelope
// and the stored last-known-good copy go through TryApplyManifestJson, which verifies the
// signature before it looks at the contract. Outcomes come back through the flags of
// SignedManifestLoadState: applied or blocked ends the boot step, anything else lets the
// configuration's own catalog be used, unless a signed manifest is required. Along the way
// retryStep_ records that the next Retry must start at the configuration again.
constexpr const char* kPrefix = "[MervaloRemoteBootstrap] ";
constexpr const char* kInlineSource = "inline config manifest";
constexpr const char* kLastKnownGoodSource = "last-known-good manifest";
constexpr const char* kManifestRequired =
    "Content manifest unavailable. Please update or retry later.";

void Warn(const std::string& text) { platform::Log::Warning(kPrefix + text); }

// A GET with one Accept header under the boot's request time-out.
std::shared_ptr<LoaderGet> StartBootGet(const std::string& url, const char* accept,
                                        float timeoutSeconds) {
  return StartLoaderGet(url, timeoutSeconds, {{"Accept", accept}});
}

// The member whose name matches `name` exactly, else the first that matches ignoring case.
JsonToken FindIgnoringCase(JsonToken object, std::string_view name) {
  // The exact match is looked for first, so with both "CatalogUrl" and "catalogUrl" present the
  // exact spelling wins whatever their order. Without a match the returned token is empty and
  // tests as false.
  if (JsonToken exact = object.Find(name)) return exact;
  for (const auto& member : object.Members())
    if (Text::EqualsIgnoreCase(member.name, name)) return member.value;
  return {};
}

// A missing or null member leaves the field as it was, so the defaults of the DTO stand. A member
// of another type throws, and LoadRemoteCatalogConfigRoutine catches that around the whole
// mapping.
void ReadText(JsonToken root, const char* name, std::optional<std::string>& field) {
  const JsonToken value = FindIgnoringCase(root, name);
  if (!value || value.kind() == JsonToken::Kind::Null) return;
  if (value.kind() != JsonToken::Kind::String)
    throw std::invalid_argument(std::string("Member ") + name + " must be a string.");
  field = std::string(value.text());
}

// Same rules as ReadText: a missing or null flag keeps its default, and a string such as "true" is
// refused with an exception, not converted.
void ReadFlag(JsonToken root, const char* name, bool& field) {
  const JsonToken value = FindIgnoringCase(root, name);
  if (!value || value.kind() == JsonToken::Kind::Null) return;
  if (value.kind() != JsonToken::Kind::Boolean)
    throw std::invalid_argument(std::string("Member ") + name + " must be true or false.");
  field = value.boolean();
}

}  // namespace

// Members are read in turn and the first one of a wrong type ends the mapping by exception, so the
// caller gets either a complete DTO or none.
MervaloRemoteBootstrap::UnityContentConfigDto MervaloRemoteBootstrap::MapUnityContentConfig(
    JsonToken root) {
  UnityContentConfigDto config;
  ReadText(root, "catalogUrl", config.catalogUrl);
  ReadText(root, "hashUrl", config.hashUrl);
  ReadText(root, "manifestUrl", config.manifestUrl);
  ReadText(root, "signedManifestUrl", config.signedManifestUrl);
  ReadFlag(root, "requireSignedManifest", config.requireSignedManifest);
  return config;
}

std::string MervaloRemoteBootstrap::ResolveUnityContentConfigUrl() const {
  std::string backend = ServerConfig::ResolveBackendUrl();
  if (Text::IsBlank(backend)) return "";
  while (!backend.empty() && backend.back() == '/') backend.pop_back();
  return backend + "/api/config/unity-content";
}

// signedManifestUrl takes precedence over manifestUrl, and a value of only spaces counts as
// absent. An empty result means the configuration names no address.
std::string MervaloRemoteBootstrap::ResolveSignedManifestUrl(const UnityContentConfigDto& config) {
  if (!Text::IsBlank(config.signedManifestUrl)) return Text::Trim(config.signedManifestUrl);
  if (!Text::IsBlank(config.manifestUrl)) return Text::Trim(config.manifestUrl);
  return "";
}

// Either side can demand a signed manifest. The configuration can add the requirement but cannot
// lift one set on the bootstrap itself.
bool MervaloRemoteBootstrap::ShouldRequireSignedManifest(
    const UnityContentConfigDto& config) const {
  return requireSignedManifest || config.requireSignedManifest;
}

// Tests only that the three members exist under these exact names; their contents are judged later
// by TryVerifyEnvelope.
bool MervaloRemoteBootstrap::LooksLikeManifestEnvelope(JsonToken token) {
  return token.IsObject() && token.Find("payload") && token.Find("payloadHash") &&
         token.Find("signature");
}

// Tries the root itself, then a nested object, then text in manifestJson. "signedManifest" is
// consulted only when "manifest" is absent, so a "manifest" that is no envelope leads straight on
// to manifestJson. An empty result means there is no inline manifest and sends
// LoadSignedManifestRoutine to the address.
std::string MervaloRemoteBootstrap::ResolveInlineSignedManifestJson(JsonToken configRoot) {
  if (LooksLikeManifestEnvelope(configRoot)) return platform::WriteCompact(configRoot);
  JsonToken member = configRoot.Find("manifest");
  if (!member) member = configRoot.Find("signedManifest");
  if (LooksLikeManifestEnvelope(member)) return platform::WriteCompact(member);
  const JsonToken text = configRoot.Find("manifestJson");
  if (!text || text.kind() == JsonToken::Kind::Null) return "";
  if (text.kind() != JsonToken::Kind::String) {
    Warn("Unity content config manifestJson is not a JSON string; ignoring it.");
    return "";
  }
  return Text::IsBlank(text.text()) ? std::string() : Text::Trim(text.text());
}

// Ends without touching any state when there is no content service or no backend address. Each
// failure to get a readable configuration goes through UseLastKnownGoodWithoutConfiguration, so
// the stored manifest can still stand in.
engine::Routine MervaloRemoteBootstrap::LoadRemoteCatalogConfigRoutine() {
  if (!service) co_return;
  const std::string url = ResolveUnityContentConfigUrl();
  if (Text::IsBlank(url)) co_return;

  std::string body;
  {
    // The inner block ends this routine's hold on the request as soon as the body has been copied
    // out, before the longer manifest steps begin.
    auto get = StartBootGet(url, "application/json", configRequestTimeoutSeconds);
    co_await WaitForLoaderGet(get);
    if (!get->response.success) {
      Warn("Unity content config request failed: " + get->response.error);
      UseLastKnownGoodWithoutConfiguration(get->response.certificateDateError);
      co_return;
    }
    body = Text::FromUtf8Bytes(get->response.body);
  }
  if (Text::IsBlank(body)) {
    UseLastKnownGoodWithoutConfiguration();
    co_return;
  }

  // Declared in the routine's own frame because LoadSignedManifestRoutine works on a token of this
  // tree across its waits; the tree has to stay alive until that routine is done.
  platform::JsonTree root;
  try {
    root = MervaloJsonCanonicalizer::ParseObject(body);
  } catch (const std::exception& e) {
    Warn(std::string("Unity content config response was not valid JSON: ") + e.what());
    UseLastKnownGoodWithoutConfiguration();
    co_return;
  }
  UnityContentConfigDto config;
  try {
    // If the mapping throws, config keeps its default values and the boot goes on. The parsed tree
    // is still there, so an inline manifest can be found even though no address from the DTO is
    // known.
    config = MapUnityContentConfig(root.Root());
  } catch (const std::exception& e) {
    Warn(std::string("Unity content config response was not valid JSON: ") + e.what());
  }

  if (loadSignedManifestFromConfig) {
    // The nested routine reports through this object, which both frames share, so the flags can be
    // read here after the wait.
    auto state = std::make_shared<SignedManifestLoadState>();
    co_await LoadSignedManifestRoutine(root.Root(), config, state);
    // A manifest that was named but not used (not fetched, refused, or blocking) is asked for
    // again by the next Retry, whatever stood in for it.
    if (state->HasSource && !state->Applied) retryStep_ = RetryStep::Configuration;
    if (state->Blocked) retryStep_ = RetryStep::Configuration;
    // Applied is also set when the last-known-good copy was used; the catalog then comes from that
    // manifest and must not be overwritten by the configuration's. Blocked means that
    // BlockBootstrap has already been called with its own message.
    if (state->Applied || state->Blocked) co_return;
  }
  // Reached when no manifest was named, when none could be used, or when loading from the
  // configuration is switched off. In the last case a requirement blocks the boot every time,
  // since nothing could have met it.
  if (ShouldRequireSignedManifest(config)) {
    BlockBootstrap(kManifestRequired);
    co_return;
  }
  if (Text::IsBlank(config.catalogUrl)) co_return;

  const std::string catalogUrl = Text::Trim(config.catalogUrl);
  // Shared with the callback below and left empty when there is no hash address or its request
  // fails. The catalog is then still set, just with an empty hash.
  auto hash = std::make_shared<std::string>();
  if (!Text::IsBlank(config.hashUrl)) {
    // Named first: GCC 12 mishandles capturing temporaries inside a co_await expression.
    std::function<void(std::string)> onLoaded = [hash](std::string loaded) {
      *hash = std::move(loaded);
    };
    const std::string hashUrl = Text::Trim(config.hashUrl);
    co_await LoadRemoteCatalogHashRoutine(hashUrl, onLoaded);
  }
  // The service is looked up again because frames may have passed since the check at the top, and
  // it may be gone by now.
  MervaloRemoteContentService* content = service.get();
  if (!content) co_return;
  content->SetRemoteCatalogInfo(catalogUrl, *hash);
  platform::Log::Info(kPrefix + ("Using remote catalog: " + content->RemoteCatalogUrl()));
}

void MervaloRemoteBootstrap::UseLastKnownGoodWithoutConfiguration(bool deviceClock) {
  // The next Retry asks for the configuration again; until then the last-known-good manifest, if
  // one verifies and passes the contract, stands in as it does for a failed fresh manifest.
  retryStep_ = RetryStep::Configuration;
  // Nothing here waits, so a local state is enough. Its flags show whether the stored copy already
  // settled the boot, in which case the clock message must not replace that result.
  SignedManifestLoadState state;
  if (loadSignedManifestFromConfig) TryApplyLastKnownGoodManifest(&state);
  // With the device's clock off no exchange can succeed, and a lobby without a catalog would only
  // say that its content check failed: say what the player can mend.
  if (deviceClock && !state.Applied && !state.Blocked)
    BlockBootstrap(MervaloRemoteContentService::DeviceClockStatus);
}

// The parameters are taken by value so that they live in the routine's frame across the wait.
// onLoaded runs at most once and only with a non-empty trimmed hash; a failed request is logged
// and otherwise ignored.
engine::Routine MervaloRemoteBootstrap::LoadRemoteCatalogHashRoutine(
    std::string hashUrl, std::function<void(std::string)> onLoaded) {
  if (Text::IsBlank(hashUrl)) co_return;
  auto get = StartBootGet(hashUrl, "text/plain", configRequestTimeoutSeconds);
  co_await WaitForLoaderGet(get);
  if (get->response.success) {
    std::string hash = Text::Trim(Text::FromUtf8Bytes(get->response.body));
    if (!hash.empty()) onLoaded(std::move(hash));
  } else {
    Warn("Unity content hash request failed: " + get->response.error);
  }
}

// Leaves all flags unset when the configuration offers neither an inline manifest nor an address,
// which the caller reads as "no manifest named". An inline manifest wins over an address, and then
// nothing is downloaded.
engine::Routine MervaloRemoteBootstrap::LoadSignedManifestRoutine(
    JsonToken configRoot, UnityContentConfigDto config,
    std::shared_ptr<SignedManifestLoadState> state) {
  if (!state) co_return;
  std::string manifestJson = configRoot ? ResolveInlineSignedManifestJson(configRoot) : "";
  std::string source = kInlineSource;
  const std::string address = ResolveSignedManifestUrl(config);
  if (Text::IsBlank(manifestJson)) {
    if (Text::IsBlank(address)) co_return;
    // Set before the request starts, so a failed download still counts as a named source and the
    // caller schedules the configuration for the next Retry.
    state->HasSource = true;
    source = address;
    auto get = StartBootGet(address, "application/json", configRequestTimeoutSeconds);
    co_await WaitForLoaderGet(get);
    if (!get->response.success) {
      Warn("Signed manifest request failed: " + get->response.error);
      // The state may come back as applied or blocked from the stored copy, or unchanged if that
      // could not be used either.
      TryApplyLastKnownGoodManifest(state.get());
      co_return;
    }
    manifestJson = Text::FromUtf8Bytes(get->response.body);
  } else {
    state->HasSource = true;
  }

  bool blocked = false;
  std::string error;
  // A blocking result does not fall back to the stored copy: the manifest passed verification and
  // says this app cannot run the current content, and an older manifest would hide that. Only a
  // manifest that fails verification or has unusable fields is replaced by last-known-good.
  if (TryApplyManifestJson(manifestJson, source, true, blocked, error)) {
    state->Applied = true;
  } else if (blocked) {
    state->Blocked = true;
  } else {
    Warn("Signed manifest verification failed: " + error);
    TryApplyLastKnownGoodManifest(state.get());
  }
}

// Has three outcomes: true when applied, false with blocked set when the app itself does not fit
// the content, and false with only error set when this manifest is unusable. BlockBootstrap is
// called here, so callers just record the flag.
bool MervaloRemoteBootstrap::TryApplyManifestJson(const std::string& manifestJson,
                                                  const std::string& source, bool persist,
                                                  bool& blocked, std::string& error) {
  blocked = false;
  error.clear();
  std::shared_ptr<const MervaloVerifiedRemoteManifest> verified;
  // Must come first: the payload is read, cached and applied only after the envelope has been
  // verified.
  if (!MervaloRemoteManifestVerifier::TryVerifyEnvelope(manifestJson, signedManifestPublicKey,
                                                        verified, error))
    return false;
  if (!ValidateManifestRuntimeContract(&verified->Payload(), blocked, error)) {
    if (blocked) BlockBootstrap(error);
    return false;
  }
  // Only a manifest that is now the active file may later become last-known-good: after a failed
  // cache write the active file is an older one, which must never be promoted.
  bool cached = false;
  if (persist && hasManifestCache_) {
    std::string cacheError;
    // True can also mean that the write was merely queued on the file worker. Should that write
    // fail later, the cache's own record of the last promotion keeps the older active file from
    // being copied to last-known-good. A failure known at once is only logged, and the manifest is
    // applied all the same.
    cached = MervaloRemoteManifestCache::PromoteVerifiedManifestJson(manifestJson, cacheError);
    if (!cached) Warn("Verified manifest could not be cached: " + cacheError);
  }
  ApplyVerifiedManifest(std::move(verified), source);
  // Applying the last-known-good copy passes persist as false and so clears the mark; that copy is
  // never promoted onto itself.
  pendingLastKnownGoodPromotion_ = persist && cached;
  return true;
}

// Reports through state and leaves it unchanged when there is no cache, no readable copy or no
// valid one. The stored text gets the same signature and contract checks as a fresh manifest,
// because the app's supported versions may have changed since it was saved.
void MervaloRemoteBootstrap::TryApplyLastKnownGoodManifest(SignedManifestLoadState* state) {
  if (!state || !hasManifestCache_) return;
  std::string text, error;
  if (!MervaloRemoteManifestCache::TryReadLastKnownGoodManifestJson(text, error)) {
    Warn("Last-known-good manifest unavailable: " + error);
    return;
  }
  bool blocked = false;
  if (TryApplyManifestJson(text, kLastKnownGoodSource, false, blocked, error))
    state->Applied = true;
  else if (blocked)
    state->Blocked = true;
  else
    Warn("Last-known-good manifest is invalid: " + error);
}

// Failures are of two kinds. Those that call for another app version are blocking; missing or
// malformed fields are not, so the last-known-good copy may take over. The first failing check
// decides both the kind and the message.
bool MervaloRemoteBootstrap::ValidateManifestRuntimeContract(
    const MervaloRemoteManifestPayload* payload, bool& blocked, std::string& error) const {
  blocked = false;
  error.clear();
  auto fail = [&](bool blocking, std::string text) {
    blocked = blocking;
    error = std::move(text);
    return false;
  };
  if (!payload) return fail(false, "Manifest payload is empty.");
  if (payload->forceApkUpdate) return fail(true, "App update required.");
  // The schema must be equal, neither older nor newer, while the next two checks are upper limits.
  // With bootstrapVersion 3, a minimum of 3 passes and 4 blocks; with hot-update API 2 supported,
  // a manifest asking for 1 passes and 3 blocks.
  if (payload->manifestSchemaVersion != supportedManifestSchemaVersion)
    return fail(true, "Content manifest schema is not supported by this app.");
  if (payload->bootstrapMinVersion > bootstrapVersion)
    return fail(true, "This app version is too old for the current content.");
  if (payload->hotUpdateApiVersion > supportedHotUpdateApiVersion)
    return fail(true, "This app version does not support the current hot-update API.");
  if (Text::IsBlank(payload->catalogUrl))
    return fail(false, "Manifest payload is missing catalogUrl.");
  std::string urlError;
  if (!TryValidateApiBaseUrl(payload->apiBaseUrl, urlError)) return fail(false, urlError);
  if (!TryValidateSocketBaseUrl(payload->socketBaseUrl, urlError)) return fail(false, urlError);
  return true;
}

bool MervaloRemoteBootstrap::TryValidateApiBaseUrl(const std::optional<std::string>& value,
                                                   std::string& error) {
  return TryValidateRuntimeUrl(value, "apiBaseUrl", true, error);
}

bool MervaloRemoteBootstrap::TryValidateSocketBaseUrl(const std::optional<std::string>& value,
                                                      std::string& error) {
  return TryValidateRuntimeUrl(value, "socketBaseUrl", false, error);
}

bool MervaloRemoteBootstrap::TryValidateRuntimeUrl(const std::optional<std::string>& value,
                                                   const std::string& label, bool apiUrl,
                                                   std::string& error) {
  error.clear();
  const std::string url = Text::Trim(value);
  if (url.empty()) {
    error = "Manifest payload is missing " + label + ".";
    return false;
  }
  // The authority and host are both required, so a text with a scheme but no host, such as
  // "https:path", is refused here.
  const auto parts = Text::ParseAbsoluteUrl(url);
  if (!parts || !parts->hasAuthority || parts->host.empty()) {
    error = "Manifest " + label + " is not an absolute URL.";
    return false;
  }
  const std::string& scheme = parts->scheme;  // lower case
  if (apiUrl && scheme != "https" && scheme != "http") {
    error = "Manifest apiBaseUrl must use http or https.";
    return false;
  }
  if (!apiUrl && scheme != "wss" && scheme != "ws" && scheme != "https" && scheme != "http") {
    error = "Manifest socketBaseUrl must use ws, wss, http, or https.";
    return false;
  }
  // The resolvers' own rule, so no manifest that passes here can make them refuse later.
  if (ServerConfig::IsLocalhostUrl(url)) {
    error = "Manifest " + label + " must use a production host outside localhost.";
    return false;
  }
  if (apiUrl && scheme != "https") {
    error = "Manifest apiBaseUrl must use HTTPS in production.";
    return false;
  }
  if (!apiUrl && scheme != "wss") {
    error = "Manifest socketBaseUrl must use WSS in production.";
    return false;
  }
  return true;
}

bool MervaloRemoteBootstrap::IsLocalRuntimeHost(const std::string& host) {
  return Text::IsLocalHost(host);
}

// Expects a non-null manifest. The by-value pointer keeps the payload reference valid to the end,
// also after the state has been given its own hold. Without a content service the manifest still
// becomes current and the runtime configuration is still applied; only the catalog is not set.
void MervaloRemoteBootstrap::ApplyVerifiedManifest(
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest, const std::string& source) {
  const MervaloRemoteManifestPayload& payload = manifest->Payload();
  MervaloRemoteContentService* content = service.get();
  if (content)
    content->SetRemoteCatalogInfo(Text::Trim(payload.catalogUrl), Text::Trim(payload.catalogHash));
  MervaloRemoteManifestState::SetCurrent(manifest);
  // The state now holds the manifest; read the payload from there.
  MervaloRemoteRuntimeConfig::ApplyFromManifest(MervaloRemoteManifestState::CurrentPayload(),
                                                source);
  // contentVersion is optional, and the blank test also guards the dereference.
  const std::string version =
      Text::IsBlank(payload.contentVersion) ? std::string("n/a") : *payload.contentVersion;
  platform::Log::Info(kPrefix +
                      ("Using signed manifest from " + source + " contentVersion=" + version +
                       " catalog=" + (content ? content->RemoteCatalogUrl() : "")));
}

}  // namespace Mervalo::Client::RemoteContent
