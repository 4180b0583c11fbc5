// Content system set-up: initialisation, the remote catalog (replacing every catalog loaded
// before it), catalog updates while no remote catalog is set, and the location-mapping rule that
// fetches every bundle by its file name from the remote catalog's folder.

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "content/MervaloRemoteContentService.h"
#include "content/MervaloRemoteContentServiceDetail.h"

namespace Mervalo::Client::RemoteContent {

using platform::Text::IsBlank;

// A set remote catalog replaces the others, so updates are looked for only without one.
// DownloadLabelsRoutine asks the same question before each size query.
bool MervaloRemoteContentService::ShouldCheckCatalogUpdates() const {
  return checkCatalogUpdates && IsBlank(remoteCatalogUrl);
}

// Does nothing after a success. On each failure path initialized_ stays false and
// lastOperationFailed_ is set, so a retry runs every step again; the steps have to bear being
// repeated.
engine::Routine MervaloRemoteContentService::InitializeContentRoutine() {
  if (initialized_) co_return;
  ReportStatus("Preparing content...");
  ReportProgress(0);
  auto& content = platform::ContentSystem::Current();
  if (!content.IsNetworkReachable()) {
    ReportStatus("No internet connection. Tap Retry.");
    lastOperationFailed_ = true;
    co_return;
  }
  platform::ContentOperation init = content.Initialize();
  co_await init.Wait();
  if (!init.Succeeded()) {
    ReportStatus(FailureStatus(init.Error(), "Content setup failed. Tap Retry."));
    platform::Log::Error(std::string(kLogPrefix) + content.Name() + " initialization failed. " +
                         FormatOperationError(init.Error()));
    init.Release();
    lastOperationFailed_ = true;
    co_return;
  }
  init.Release();
  // Placed ahead of the catalog load so that the rule is in force before any bundle of that
  // catalog is requested. A retry reaches this line again, which the method's own guard absorbs.
  InstallRemoteBundleInternalIdTransform();

  if (!IsBlank(remoteCatalogUrl)) {
    // Taken before the load, so it holds just the older locators and the new catalog's cannot be
    // mistaken for one of them.
    std::vector<platform::ResourceLocatorPtr> snapshot = content.ResourceLocators();
    ReportStatus("Loading content catalog...");
    const std::string address = remoteCatalogUrl.value_or("");
    platform::ContentLocatorHandle catalog = content.LoadContentCatalog(address);
    co_await catalog.Wait();
    // Validity is tested first because the handle may have been lost during the wait, and then it
    // has no error to read.
    if (catalog.IsValid() && catalog.Succeeded()) {
      RemovePreRemoteCatalogLocators(snapshot, catalog.Result());
      catalog.Release();
    } else {
      // Error texts are built while the handle is still held; Release comes after the last use.
      const std::string error = catalog.IsValid() ? FormatOperationError(catalog.Error())
                                                  : "catalog handle became invalid";
      ReportStatus(catalog.IsValid()
                       ? FailureStatus(catalog.Error(), "Content update failed. Tap Retry.")
                       : std::string("Content update failed. Tap Retry."));
      platform::Log::Error(std::string(kLogPrefix) + "Remote catalog failed: " + address + " " +
                           error);
      catalog.Release();
      lastOperationFailed_ = true;
      co_return;
    }
  }
  if (ShouldCheckCatalogUpdates()) co_await UpdateCatalogsRoutine();
  initialized_ = true;
}

// With a snapshot of A and B and a new catalog R, both A and B go and R stays. If the load handed
// back A itself, the comparison with keep spares it.
void MervaloRemoteContentService::RemovePreRemoteCatalogLocators(
    const std::vector<platform::ResourceLocatorPtr>& snapshot,
    const platform::ResourceLocatorPtr& keep) {
  auto& content = platform::ContentSystem::Current();
  for (const auto& locator : snapshot) {
    if (!locator || locator == keep) continue;
    // The list is read anew on each pass because removals change it; a locator that has already
    // gone is skipped.
    const auto current = content.ResourceLocators();
    if (std::find(current.begin(), current.end(), locator) != current.end())
      content.RemoveResourceLocator(locator);
  }
}

// Updating is optional: a failed check or update does not set lastOperationFailed_, and loading
// carries on with the catalogs at hand.
engine::Routine MervaloRemoteContentService::UpdateCatalogsRoutine() {
  auto& content = platform::ContentSystem::Current();
  ReportStatus("Checking content updates...");
  platform::ContentListHandle check = content.CheckForCatalogUpdates();
  co_await check.Wait();
  if (!check.Succeeded() || check.Result().empty()) {
    check.Release();
    co_return;
  }
  // Copied so that the ids stay usable after the check handle is released.
  std::vector<std::string> ids = check.Result();
  check.Release();
  ReportStatus("Updating content catalog...");
  platform::ContentOperation update = content.UpdateCatalogs(ids);
  co_await update.Wait();
  if (!update.Succeeded())
    platform::Log::Warning(std::string(kLogPrefix) + "Catalog update failed. " +
                           FormatOperationError(update.Error()));
  update.Release();
}

// Must take effect only once. A second run would store this rule as its own predecessor, and
// TransformRemoteBundleInternalId would then call itself without end.
void MervaloRemoteContentService::InstallRemoteBundleInternalIdTransform() {
  if (installedInternalIdTransform_) return;
  auto& content = platform::ContentSystem::Current();
  previousInternalIdTransform_ = content.GetInternalIdTransform();
  engine::Ref<MervaloRemoteContentService> self(this);
  // The rule outlives nothing it needs: once the service is gone it passes identifiers through.
  content.SetInternalIdTransform(
      [self, previous = previousInternalIdTransform_](const platform::ResourceLocation* location) {
        // The lambda holds its own copy of the previous rule, since the member is gone together
        // with the service.
        if (auto* service = self.get()) return service->TransformRemoteBundleInternalId(location);
        if (previous) return previous(location);
        return location ? location->internalId : std::string();
      });
  installedInternalIdTransform_ = true;
}

std::string MervaloRemoteContentService::TransformRemoteBundleInternalId(
    const platform::ResourceLocation* location) const {
  std::string candidate = previousInternalIdTransform_ ? previousInternalIdTransform_(location)
                          : location                   ? location->internalId
                                                       : std::string();
  if (IsBlank(candidate) || IsBlank(remoteCatalogUrl) ||
      !platform::Text::EndsWithIgnoreCase(candidate, ".bundle"))
    return candidate;
  std::string normalised = candidate;
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  // A path that is neither a web address nor a known local form is returned as it came, with its
  // backslashes intact.
  if (!IsWebUrl(normalised) && !LooksLikeLocalBundlePath(normalised)) return candidate;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
  // file name.
  const std::string fileName = normalised.substr(normalised.find_last_of('/') + 1);
  const std::string base = ResolveRemoteCatalogBaseUrl();
  if (IsBlank(fileName) || IsBlank(base)) return candidate;
  return base + "/" + fileName;
}

// Gives the catalog's folder without a trailing slash, or an empty string when there is none,
// which leaves bundle identifiers unchanged.
std::string MervaloRemoteContentService::ResolveRemoteCatalogBaseUrl() const {
  std::string url = platform::Text::Trim(remoteCatalogUrl);
  // The query goes first because it may contain slashes itself: "host/content/catalog.json?v=a/b"
  // must give "host/content". If neither mark occurs, npos keeps the whole text.
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = url.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  std::string base = url.substr(0, slash);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // A base that is only a scheme ("https:") names no folder.
  if (base.find('/') == std::string::npos && !base.empty() && base.back() == ':') return {};
  return base;
}

bool MervaloRemoteContentService::IsWebUrl(const std::string& text) {
  return platform::Text::StartsWithIgnoreCase(text, "http://") ||
         platform::Text::StartsWithIgnoreCase(text, "https://");
}

// Expects forward slashes, as the last pattern would miss a Windows-style path; the caller
// normalises beforehand.
bool MervaloRemoteContentService::LooksLikeLocalBundlePath(const std::string& text) {
  using platform::ContentSystem;
  return platform::Text::ContainsIgnoreCase(text, ContentSystem::kRuntimePathPlaceholder) ||
         platform::Text::ContainsIgnoreCase(text, ContentSystem::kPackageFolderMarker) ||
         platform::Text::ContainsIgnoreCase(text, "/aa/Android/");
}

}  // namespace Mervalo::Client::RemoteContent
