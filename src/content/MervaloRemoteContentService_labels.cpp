// Label download and cache markers: which label a scene needs, the two preference entries per
// label (download time in ticks, and the build|catalog version), expiry, cache clearing and the
// download with its mapping of bytes and installing onto the overall progress.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "base/environment.h"
#include "base/log.h"
#include "base/text.h"
#include "content/MervaloRemoteContentLabels.h"
#include "content/MervaloRemoteContentService.h"
#include "content/MervaloRemoteContentServiceDetail.h"
#include "engine/engine.h"
#include "platform/device.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using platform::Text::EqualsIgnoreCase;
using platform::Text::IsBlank;
using Labels = MervaloRemoteContentLabels;

// Ticks: 100-nanosecond intervals since 0001-01-01 00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Tick count at 1970-01-01 00:00 UTC, the offset that turns a time since the Unix epoch into
// ticks.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

// Going through 64-bit nanoseconds limits the range to roughly 292 years either side of 1970. One
// second after the epoch is 1,000,000,000 ns, and dividing by 100 adds 10,000,000 ticks to the
// offset.
std::int64_t ToTicks(engine::UtcTime utc) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(utc.time_since_epoch());
  return kUnixEpochTicks + since.count() / 100;
}

// Stricter than strtoll alone, which would skip leading spaces and stop quietly at the first stray
// character. "+5" gives 5, while "", "-", " 5" and "5x" give nullopt, so a damaged preference
// entry is never read as a number.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE left here
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string JoinLabels(const std::vector<std::string>& labels) {
  std::string out;
  for (const auto& l : labels) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace

// The payment scene counts as lobby because it runs on the lobby's label and has none of its own.
bool MervaloRemoteContentService::IsLobbyScene(const std::string& s) const {
  return EqualsIgnoreCase(s, lobbySceneName) || EqualsIgnoreCase(s, "PaymentScene");
}
bool MervaloRemoteContentService::IsQuindleScene(const std::string& s) const {
  return EqualsIgnoreCase(s, quindleSceneName);
}
bool MervaloRemoteContentService::IsColorWheelScene(const std::string& s) const {
  return EqualsIgnoreCase(s, colorWheelSceneName);
}
bool MervaloRemoteContentService::IsWingoLotteryScene(const std::string& s) const {
  return EqualsIgnoreCase(s, wingoLotterySceneName);
}
bool MervaloRemoteContentService::IsAviatorScene(const std::string& s) const {
  return EqualsIgnoreCase(s, aviatorSceneName);
}
bool MervaloRemoteContentService::IsChickenRoadScene(const std::string& s) const {
  return EqualsIgnoreCase(s, chickenRoadSceneName);
}
bool MervaloRemoteContentService::IsGameScene(const std::string& s) const {
  return IsQuindleScene(s) || IsColorWheelScene(s) || IsWingoLotteryScene(s) || IsAviatorScene(s) ||
         IsChickenRoadScene(s) || EqualsIgnoreCase(s, mervaloSceneName);
}

// Lobby is tested first, so it wins if a configured game scene has the same name. An unknown scene
// yields an empty list, and past the IsGameScene test the final return is left for
// mervaloSceneName. A new game scene needs an entry in IsGameScene as well as here: without the
// first it gets no label, without the second it gets the Mervalo one.
std::vector<std::string> MervaloRemoteContentService::ResolveDownloadLabels(
    const std::string& s) const {
  if (IsLobbyScene(s)) return {Labels::Lobby};
  if (!IsGameScene(s)) return {};
  if (IsQuindleScene(s)) return {Labels::Quindle};
  if (IsColorWheelScene(s)) return {Labels::ColorWheel};
  if (IsWingoLotteryScene(s)) return {Labels::WingoLottery};
  if (IsAviatorScene(s)) return {Labels::Aviator};
  if (IsChickenRoadScene(s)) return {Labels::ChickenRoad};
  return {Labels::Mervalo};
}

// Entries already stored on devices are found through this key, so changing the prefix makes every
// recorded download time unknown.
std::string MervaloRemoteContentService::GetCacheTimestampKey(const std::string& label) {
  return CacheTimestampPrefix + label;
}
std::string MervaloRemoteContentService::GetDownloadedLabelKey(const std::string& label) {
  return DownloadedLabelPrefix + label;
}

// Compared as a whole string with the stored marker, so a change in either the build or the
// catalog part makes each label count as not downloaded.
std::string MervaloRemoteContentService::GetDownloadedLabelVersion() const {
  std::string build =
      platform::Environment::Current().Get(BuildIdentifierVariable).value_or(std::string());
  // A variable that is set but blank is treated like one that is absent.
  if (IsBlank(build)) build = platform::Device::Current().VersionName();
  std::string catalog;
  // The catalog identity counts only while a remote catalog is set; without an identity the
  // trimmed address itself tells catalogs apart.
  if (IsBlank(remoteCatalogUrl))
    catalog = BuiltInCatalogVersion;
  else if (!IsBlank(remoteCatalogIdentity))
    catalog = remoteCatalogIdentity.value_or("");
  else
    catalog = platform::Text::Trim(remoteCatalogUrl);
  return build + DownloadedLabelVersionSeparator + catalog;
}

// Time and version are taken once, so labels fetched together also expire together, and one Save
// covers all the entries.
void MervaloRemoteContentService::MarkLabelsDownloaded(const std::vector<std::string>& labels) {
  const std::string ticks = std::to_string(ToTicks(engine::Engine::Current().UtcNow()));
  const std::string version = GetDownloadedLabelVersion();
  auto& prefs = platform::Prefs::Current();
  for (const auto& label : labels) {
    prefs.SetString(GetCacheTimestampKey(label), ticks);
    prefs.SetString(GetDownloadedLabelKey(label), version);
  }
  prefs.Save();
}

// Both entries go together. With the timestamp gone IsLabelCacheExpired answers false, so the same
// label is not cleared a second time for the same expiry.
void MervaloRemoteContentService::ForgetLabelDownload(const std::string& label) {
  auto& prefs = platform::Prefs::Current();
  prefs.DeleteKey(GetCacheTimestampKey(label));
  prefs.DeleteKey(GetDownloadedLabelKey(label));
}

// A label without a timestamp is not expired, since there is no known download to age. Callers
// test for a positive lifetime first; with a lifetime of 0 any label stamped up to now would count
// as expired.
bool MervaloRemoteContentService::IsLabelCacheExpired(const std::string& label) const {
  auto& prefs = platform::Prefs::Current();
  const std::string key = GetCacheTimestampKey(label);
  if (!prefs.HasKey(key)) return false;
  std::optional<std::int64_t> ticks = ParseInt64(prefs.GetString(key));
  // An unreadable or out-of-range time counts as expired, which leads to a fresh download and a
  // valid stamp. The range test also keeps the subtraction below from overflowing.
  if (!ticks || *ticks < 0 || *ticks > kMaxTicks) return true;
  const std::int64_t now = ToTicks(engine::Engine::Current().UtcNow());
  // With a lifetime of 3600, a difference of 36,000,000,000 ticks gives 3600.0 seconds and is
  // already expired, as the limit is inclusive. A stamp later than the current time gives a
  // negative age and is not expired.
  const double elapsed = static_cast<double>(now - *ticks) / static_cast<double>(kTicksPerSecond);
  return elapsed >= cacheLifetimeSeconds;
}

// Answers from the preference entries alone, without asking the content system. One failing label
// makes the whole set fail, and an empty list is false rather than trivially true. It is not const
// in effect: an expired label loses its entries on the way.
bool MervaloRemoteContentService::AreLabelsAlreadyDownloaded(
    const std::vector<std::string>& labels) {
  if (labels.empty()) return false;
  const std::string version = GetDownloadedLabelVersion();
  auto& prefs = platform::Prefs::Current();
  for (const auto& label : labels) {
    if (IsBlank(label)) return false;
    if (cacheLifetimeSeconds > 0 && IsLabelCacheExpired(label)) {
      ForgetLabelDownload(label);
      return false;
    }
    if (prefs.GetString(GetDownloadedLabelKey(label)) != version) return false;
  }
  return true;
}

// Labels are taken by value because the routine outlives the call expression; a reference could
// dangle once it suspends.
engine::Routine MervaloRemoteContentService::ClearExpiredDependencyCachesRoutine(
    std::vector<std::string> labels) {
  // A lifetime of zero or less switches expiry off.
  if (cacheLifetimeSeconds <= 0) co_return;
  for (const auto& label : labels)
    if (IsLabelCacheExpired(label))
      co_await ClearDependencyCacheRoutine(label, "Refreshing old content...");
}

engine::Routine MervaloRemoteContentService::ClearDependencyCachesRoutine(
    std::vector<std::string> labels, std::string status) {
  for (const auto& label : labels) co_await ClearDependencyCacheRoutine(label, status);
}

engine::Routine MervaloRemoteContentService::ClearDependencyCacheRoutine(std::string label,
                                                                         std::string status) {
  if (IsBlank(label)) co_return;
  ReportStatus(status);
  platform::ContentOperation clear = platform::ContentSystem::Current().ClearDependencyCache(label);
  co_await clear.Wait();
  // A failed clear is only logged, and the routine goes on. The error has to be read before
  // Release gives up the handle.
  if (!clear.Succeeded())
    platform::Log::Warning(std::string(kLogPrefix) + "Cache clear failed for label: " + label +
                           " " + FormatOperationError(clear.Error()));
  clear.Release();
  // Done even when the clear failed, so the next check cannot take the shortcut on the old
  // markers.
  ForgetLabelDownload(label);
}

// Uses byte counts once the total is known and the operation's own completion figure until then.
// An invalid handle reads as 0.
float MervaloRemoteContentService::ResolveDownloadProgress(
    const platform::ContentOperation& download) {
  if (!download.IsValid()) return 0;
  const platform::DownloadStatus status = download.GetDownloadStatus();
  const float f = status.totalBytes > 0 ? status.Percent() : download.PercentComplete();
  return ClampFraction(f);
}

// Reports failure through lastOperationFailed_, which it sets but does not clear, so the caller
// has to reset it beforehand and read it afterwards. forceDownload bypasses both shortcuts: the
// stored markers and the zero-byte size check.
engine::Routine MervaloRemoteContentService::DownloadLabelsRoutine(std::vector<std::string> labels,
                                                                   bool reserveSceneLoadProgress,
                                                                   bool forceDownload) {
  // Bytes fill the bar up to bytesEnd and installing fills it from there to finishEnd. With
  // reserveSceneLoadProgress the part above finishEnd is left for the scene load.
  const float bytesEnd = reserveSceneLoadProgress ? DownloadProgressBytesCompleteWithSceneLoad
                                                  : DownloadProgressBytesCompleteOnly;
  const float finishEnd = reserveSceneLoadProgress ? DownloadProgressFinishingWithSceneLoad
                                                   : DownloadProgressFinishingOnly;
  // Has to come before the marker check, because clearing removes the markers of expired labels
  // and so sends them through the full path.
  co_await ClearExpiredDependencyCachesRoutine(labels);
  if (!forceDownload && AreLabelsAlreadyDownloaded(labels)) {
    ReportStatus("Using downloaded content...");
    ReportProgress(1);
    SetDownloadProgressVisible(false);
    co_return;
  }
  // Comes before the size query so that the size is worked out against the updated catalog.
  if (ShouldCheckCatalogUpdates()) co_await UpdateCatalogsRoutine();

  auto& content = platform::ContentSystem::Current();
  ReportStatus("Checking downloaded content...");
  ReportProgress(0.05f);
  platform::ContentSizeHandle size = content.GetDownloadSize(labels);
  co_await size.Wait();
  if (!size.Succeeded()) {
    ReportStatus(FailureStatus(size.Error(), "Content check failed. Tap Retry."));
    platform::Log::Error(std::string(kLogPrefix) + "Download size check failed for labels: " +
                         JoinLabels(labels) + " " + FormatOperationError(size.Error()));
    size.Release();
    lastOperationFailed_ = true;
    co_return;
  }
  const std::int64_t bytes = size.Result();
  size.Release();
  // Nothing is left to fetch, so the markers are written now and the next call can finish without
  // a size query. This also renews the download time.
  if (bytes == 0 && !forceDownload) {
    ReportStatus("Using downloaded content...");
    MarkLabelsDownloaded(labels);
    co_return;
  }

  SetDownloadProgressVisible(true);
  ReportStatus("Downloading game assets...");
  ReportProgress(0);
  std::optional<double> installStart;
  platform::ContentOperation download = content.DownloadDependencies(labels);
  auto& engine = engine::Engine::Current();
  // Polled once per frame. The validity test ends the loop if the handle is lost, as IsDone might
  // then never turn true.
  while (!download.IsDone() && download.IsValid()) {
    const float f = ResolveDownloadProgress(download);
    // From 0.999 on the bytes count as complete. If the fraction drops below that again, the
    // install timer is reset and starts afresh later. With a start of 0.1 and a bytesEnd of 0.8, a
    // fraction of 0.5 would show 0.1 + 0.7 * 0.5 = 0.45.
    if (f < 0.999f) {
      installStart.reset();
      ReportProgress(DownloadProgressStart + (bytesEnd - DownloadProgressStart) * f);
    } else {
      if (!installStart) {
        installStart = engine.unscaledTime();
        ReportStatus("Installing game assets...");
      }
      // Installing gives no usable progress, so elapsed time fills this stretch: half of
      // DownloadFinishingFillSeconds puts the bar midway. The clamp holds it at finishEnd if
      // installing takes longer, and unscaled time keeps it moving while game time is paused.
      const double t = std::clamp(
          (engine.unscaledTime() - *installStart) / DownloadFinishingFillSeconds, 0.0, 1.0);
      ReportProgress(bytesEnd + (finishEnd - bytesEnd) * static_cast<float>(t));
    }
    co_await engine::NextFrame();
  }
  if (download.Succeeded()) {
    download.Release();
    MarkLabelsDownloaded(labels);
    ReportProgress(reserveSceneLoadProgress ? finishEnd : 1.0f);
    co_return;
  }
  // No markers are written on this path, so a retry goes back to the content system.
  ReportStatus(FailureStatus(download.Error(), "Download failed. Tap Retry."));
  platform::Log::Error(std::string(kLogPrefix) + "Download failed for labels: " +
                       JoinLabels(labels) + " " + FormatOperationError(download.Error()));
  download.Release();
  lastOperationFailed_ = true;
}

}  // namespace Mervalo::Client::RemoteContent
