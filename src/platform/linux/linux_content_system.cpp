/*
 * Resolves content keys through loaded catalogs, downloads and verifies the bundles behind them,
 * and loads or unloads scenes built from those bundles. The public methods hand back a handle at
 * once and do their work in main-thread callbacks that settle the shared result state behind it.
 * Catalogs, settings, the in-memory bundles and the disk queue live in one shared core; callbacks
 * hold it weakly, so work still pending cannot keep the system alive. Initialize puts the built-in
 * catalog in front of the others, and key lookups depend on that order. Bundle bytes go from
 * cache, memory, a local folder or the network through a size and digest check before use.
 */
#include "platform/linux/linux_content_system.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>
#include <utility>

#include "base/crypto.h"
#include "base/file_io_queue.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/dispatcher.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "engine/unhandled_error.h"
#include "platform/http.h"
#include "platform/linux/content_bundle.h"
#include "platform/linux/content_bundle_receiver.h"
#include "platform/linux/content_catalog.h"

namespace platform {
namespace {

// Kinds passed to Fail: the provider kind when bytes could not be obtained or the system is gone,
// the key kind when nothing matches a key or id, the data kind when content cannot be used, which
// includes an unreadable built-in catalog.
constexpr const char* kProviderError = "RemoteProviderException";
constexpr const char* kKeyError = "InvalidKeyException";
constexpr const char* kDataError = "InvalidDataException";
constexpr const char* kSystemName = "MervaloContent";

using BundleInfo = ContentBundleInfo;
using CatalogLocator = ContentCatalog;
using CatalogError = ContentCatalogError;

std::shared_ptr<CatalogLocator> ParseCatalog(const std::string& body, const std::string& address) {
  return ContentCatalog::Parse(body, address);
}

template <class T>
std::shared_ptr<ContentResultState<T>> NewState() {
  return std::make_shared<ContentResultState<T>>();
}

// Queues work on the main thread instead of running it now, so a caller has its handle back before
// the state behind it can succeed or fail.
void Later(std::function<void()> work) { engine::PostToMainThread(std::move(work)); }

// Why a fetch or read failed: its text, and the cause the player can act on.
struct Failure {
  // Success is told by the delivery's bytes being present, not by this text; a delivery that
  // brings bytes passes an empty Failure.
  std::string text;
  ContentFailureCause cause = ContentFailureCause::Other;
};
using Delivery = std::function<void(std::optional<std::string> bytes, Failure failure)>;

// A certificate that looks expired or not yet valid is often the result of a wrong device clock,
// which the player can correct, so it gets a cause of its own.
ContentFailureCause CauseOf(const HttpResponse& response) {
  return response.certificateDateError ? ContentFailureCause::DeviceClock
                                       : ContentFailureCause::Other;
}
// A full disk (ENOSPC) and an exhausted quota (EDQUOT) are both cured by freeing space, so they
// share one cause.
ContentFailureCause CauseOfFileError(int code) {
  return code == ENOSPC || code == EDQUOT ? ContentFailureCause::StorageFull
                                          : ContentFailureCause::Other;
}

// Connect within 15 s, never 30 s without data, and end by `deadlineSeconds`.
void ApplyTimeouts(HttpRequest& request, const LinuxContentSettings& settings,
                   double deadlineSeconds) {
  request.connectTimeoutSeconds = settings.connectTimeoutSeconds;
  request.stallTimeoutSeconds = settings.stallTimeoutSeconds;
  // The total comes from the caller: for bundles it grows with the listed size, for catalogs it is
  // one fixed setting.
  request.timeoutSeconds = deadlineSeconds;
}

}  // namespace

// The fixed allowance plus the time the listed size takes at the configured rate. With 60 s,
// 1,000,000 bytes per second and a 30,000,000 byte bundle this gives 60 + 30 = 90 s.
double BundleDeadlineSeconds(const LinuxContentSettings& settings, std::int64_t listedSize) {
  // A rate of zero or below becomes 1 byte per second, which keeps the division defined and the
  // deadline positive for any listed size.
  const double perSecond = settings.bundleBytesPerSecond > 0 ? settings.bundleBytesPerSecond : 1;
  const double size = listedSize > 0 ? static_cast<double>(listedSize) : 0;
  return settings.bundleTimeoutSeconds + size / perSecond;
}

// State that asynchronous callbacks need, kept apart from the public object. It must be owned by a
// shared_ptr, because Fetch and PollIo take weak pointers to it and lock them when a result comes
// back.
struct LinuxContentSystem::Core : std::enable_shared_from_this<Core> {
  LinuxContentSettings settings;
  // Order matters: bundle names resolve to the first catalog that lists them, while LoadScene
  // searches from the last catalog to the first.
  std::vector<std::shared_ptr<CatalogLocator>> locators;
  InternalIdTransform transform;
  // Set only after the built-in catalog has been inserted, so a failed Initialize can be tried
  // again and a repeated one does not insert it twice.
  bool builtInLoaded = false;
  engine::HookRegistration ioPump;  // while cache writes are pending
  // Looks at the disk queue that brought no result while transfers were in flight; back to zero
  // once a result is delivered.
  int framesWithoutResult = 0;
  // Verified bundles the cache folder could not take (read-only or full), held for this run, by
  // digest, within settings.memoryBundleBytes.
  std::unordered_map<std::string, std::shared_ptr<const std::string>> memory;
  // Sum of the sizes held in `memory`; whoever adds or erases an entry must change it in the same
  // step, or the cap check drifts.
  std::uint64_t memoryBytes = 0;
  // Once set, later fetches keep their bytes from the start if there is room, which saves fetching
  // a bundle a second time after another refused write.
  bool cacheRefused = false;  // a bundle could not be cached in this run
  FileIoQueue io;             // last: dropped first, with the receivers its work holds

  std::string CacheFolder() const {
    return settings.cacheFolder.empty() ? JoinPath(PersistentDataPath(), "content-cache")
                                        : settings.cacheFolder;
  }
  // Files are named by digest, so catalogs that list the same content share one file, and changed
  // content gets a new name instead of overwriting the old.
  std::string CachePath(const std::string& sha) const {
    return JoinPath(CacheFolder(), sha + ".bundle");
  }
  // Temporaries of a bundle write that a crash cut short; a young one may be another process's
  // write in flight.
  void SweepStaleTemporaries() const {
    // Only names ending in the temporary suffix match: "x.bundle.tmp" is a candidate, the finished
    // "x.bundle" is not.
    SweepStaleFiles(
        CacheFolder(), [](std::string_view name) { return name.ends_with(".bundle.tmp"); },
        std::chrono::hours(1));
  }
  bool HasRoomInMemory(const BundleInfo& b) const {
    const std::uint64_t cap = settings.memoryBundleBytes;
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(b.size, 0));
    // Written as a subtraction after the first test so that unsigned arithmetic cannot wrap. With
    // a cap of 100 and 70 held, a size of 30 fits (70 <= 70) and 40 does not (70 <= 60 is false).
    return size <= cap && memoryBytes <= cap - size;
  }
  bool InMemory(const BundleInfo& b) const {
    auto it = memory.find(b.sha256);
    return it != memory.end() && static_cast<std::int64_t>(it->second->size()) == b.size;
  }
  // Holds a verified bundle for the run; false when there is no room.
  bool KeepInMemory(const BundleInfo& b, std::string bytes, const std::string& cacheError) {
    // A digest already held counts as success and adds nothing, so two deliveries of the same
    // bundle are not charged twice against the cap.
    if (InMemory(b)) return true;
    if (!HasRoomInMemory(b)) return false;
    // The size is added before the move on the next line, which leaves `bytes` without its
    // contents.
    memoryBytes += bytes.size();
    memory[b.sha256] = std::make_shared<const std::string>(std::move(bytes));
    Log::Warning("[" + std::string(kSystemName) + "] Bundle " + b.location.primaryKey +
                 " is used from memory for this run: " + cacheError);
    return true;
  }
  // The cached bytes of a bundle when its cache file (or the run's memory) holds exactly what the
  // catalog lists.
  std::optional<std::string> ReadCached(const BundleInfo& b) const {
    // Memory comes first and needs no new digest check, since only verified bytes are put there.
    // The caller gets a copy, so the held bundle stays available for the next load.
    if (InMemory(b)) return *memory.at(b.sha256);
    const std::string path = CachePath(b.sha256);
    try {
      if (!FileExists(path)) return std::nullopt;
      std::string bytes = ReadFileBytes(path, static_cast<std::size_t>(b.size));
      // The cheap size comparison comes first, so a truncated file is rejected without hashing it.
      if (static_cast<std::int64_t>(bytes.size()) != b.size ||
          ToHexLower(Sha256(bytes)) != b.sha256)
        return std::nullopt;
      return bytes;
    } catch (const FileError&) {
      // An unreadable cache file counts as a miss, so the caller falls back to fetching the bundle
      // instead of failing.
      return std::nullopt;
    }
  }
  // The same check without holding the bytes: hashed block by block as the file is read.
  bool IsCached(const BundleInfo& b) const {
    // Looks at the disk only; NeedsDownload asks about memory separately. The whole file is read
    // on each call, so the cost grows with the bundle's size.
    const std::string path = CachePath(b.sha256);
    try {
      if (!FileExists(path)) return false;
      Sha256Hasher hasher;
      const std::size_t read =
          ReadFileBlocks(path, static_cast<std::size_t>(b.size),
                         [&](std::string_view block) { hasher.Update(block); });
      return static_cast<std::int64_t>(read) == b.size && ToHexLower(hasher.Finish()) == b.sha256;
    } catch (const FileError&) {
      return false;
    }
  }
  // The address actually used. The transform may turn a web address into a local one or the
  // reverse, so code that chooses between download and disk must test this result, not the
  // catalog's own id.
  std::string MappedId(const BundleInfo& b) const {
    return transform ? transform(&b.location) : b.location.internalId;
  }
  // The file a local (mapped) location names: a packed path inside the packed content folder,
  // or a path inside the folder of the local catalog that listed it. Nothing for anything else.
  static std::optional<std::string> LocalPath(const BundleInfo& b, const std::string& id) {
    constexpr std::string_view kPacked = ContentSystem::kRuntimePathPlaceholder;
    if (id.starts_with(kPacked)) {
      // The placeholder must be the whole first path part: followed by "/x" it is accepted,
      // followed by "2/x" it is refused, as that would name something else.
      std::string_view rest = std::string_view(id).substr(kPacked.size());
      if (!rest.empty() && rest.front() != '/') return std::nullopt;
      return ResolveInsideFolder(JoinPath(ReadOnlyDataPath(), "aa"), rest);
    }
    // The added slash keeps sibling folders out: with the folder "/data/a", "/data/a/x" matches
    // but "/data/ab/x" does not. An empty folder matches nothing, otherwise any absolute path
    // would pass.
    if (b.folder.empty() || !id.starts_with(b.folder + "/")) return std::nullopt;
    return ResolveInsideFolder(b.folder, std::string_view(id).substr(b.folder.size() + 1));
  }

  // The union of the keys' bundles; false (and `missing`) when a key is unknown everywhere.
  bool Resolve(const std::vector<std::string>& keys, std::vector<BundleInfo>& out,
               std::string& missing) const {
    std::vector<const BundleInfo*> found;
    std::unordered_set<std::string_view> seen;  // names; the first catalog to list one wins
    for (const std::string& key : keys) {
      bool known = false;
      // Collect stands on the left of the || so that each catalog is asked even after one knew the
      // key; the other way round, the bundles of later catalogs would be skipped.
      for (const auto& locator : locators) known = locator->Collect(key, found, seen) || known;
      if (!known) {
        missing = key;
        return false;
      }
    }
    out.reserve(found.size());
    // Copies are handed out because `found` points at entries owned by the catalogs, which an
    // update or removal may drop while a download is still running.
    for (const BundleInfo* b : found) out.push_back(*b);
    return true;
  }

  bool NeedsDownload(const BundleInfo& b) const {
    // Ordered by cost: the address test and the memory lookup are quick, while IsCached hashes the
    // whole file and runs only when the others leave the question open. Bundles at local addresses
    // do not count as downloads.
    return IsWebLocation(MappedId(b)) && !InMemory(b) && !IsCached(b);
  }

  // Fetches one bundle, checks it and caches it as it arrives; `done` gets the bytes (when
  // `keepBytes`; else an empty text) or a failure. `progress` (optional) hears the bundle's bytes
  // as they arrive, `received` (optional) that all are in, before they are checked and cached.
  // A verified bundle the cache folder refuses is held in memory for the run when there is room
  // (fetched once more, keeping its bytes, when they were not kept the first time).
  void Fetch(const BundleInfo& b, bool keepBytes, Delivery done,
             std::function<void(std::size_t)> progress = {}, std::function<void()> received = {},
             bool again = false) {
    const std::string url = MappedId(b);
    const bool room = HasRoomInMemory(b);
    // Shared by the body sink and the completion callbacks, so it lives until the last of them is
    // done. Bytes are kept when the caller wants them, or when the cache has already refused a
    // bundle and memory has room.
    auto receiver = std::make_shared<ContentBundleReceiver>(
        b, CacheFolder(), keepBytes || (cacheRefused && room), io, room);
    HttpRequest request;
    request.url = url;
    ApplyTimeouts(request, settings, BundleDeadlineSeconds(settings, b.size));
    // The listed size is also the body limit, since a longer body could not match the catalog
    // anyway.
    request.maxBodyBytes = static_cast<std::size_t>(b.size);
    request.progress = std::move(progress);
    request.bodySink = [receiver](std::string_view bytes) {
      receiver->Take(bytes);
      return true;
    };
    std::weak_ptr<Core> weak = weak_from_this();
    HttpClient::Current().Send(std::move(request), [weak, receiver, url, b, keepBytes, again, done,
                                                    received](HttpResponse r) {
      auto self = weak.lock();
      if (!self) return;
      if (!r.success)
        return done(std::nullopt, {"Unable to download " + url + ": " + r.error, CauseOf(r)});
      // Reported before the check and the disk write, so a bounded download can start its next
      // transfer while this bundle is still being written.
      if (received) received();
      ContentBundleReceiver::Finish(receiver, [weak, receiver, b, keepBytes, again,
                                               done](ContentBundleReceiver::Outcome outcome) {
        if (outcome.error.empty()) return done(keepBytes ? receiver->TakeBytes() : "", {});
        auto self = weak.lock();
        // Only a bundle that passed its check may go on to the memory fallback; one that failed it
        // ends here with the receiver's error.
        if (!self || !outcome.verified) return done(std::nullopt, {outcome.error});
        self->cacheRefused = true;
        if (receiver->KeptBytes()) {
          std::string bytes = receiver->TakeBytes();
          // The copy is made before KeepInMemory takes the bytes by move; a caller that did not
          // ask for them gets an empty text, which still means success.
          std::string handed = keepBytes ? bytes : std::string();
          if (self->KeepInMemory(b, std::move(bytes), outcome.error))
            return done(std::move(handed), {});
        } else if (!again && self->HasRoomInMemory(b)) {
          // The second try passes no progress or received callback, since the first already
          // reported both, and `again` limits it to one. As cacheRefused is now set, the receiver
          // keeps the bytes this time if room remains.
          return self->Fetch(b, keepBytes, done, {}, {}, true);
        }
        done(std::nullopt, {outcome.error, CauseOfFileError(outcome.code)});
      });
      // Finish may leave disk work pending, so the queue is looked at straight away; this call
      // either waits for it or registers the pump that will deliver it.
      self->PollIo();
    });
  }

  // Delivers the results of the cache files' writes and fsyncs. While other transfers are
  // arriving the disk works beside them: one look per frame (a pump, so that pending disk work
  // does not count as work ready for a prompt frame), and a disk slower than
  // kFramesBeforeWaiting frames is waited for. With nothing else to move, waiting at once is
  // quickest.
  static constexpr int kFramesBeforeWaiting = 100;
  void PollIo() {
    if (io.Pending() > 0) {
      // The counter moves only while transfers are in flight, because || stops at the first true
      // side. After 99 looks without a result, the next one waits for the disk.
      const bool wait =
          HttpClient::Current().InFlight() == 0 || ++framesWithoutResult >= kFramesBeforeWaiting;
      if (io.Poll(wait) > 0) framesWithoutResult = 0;
    }
    if (io.Pending() == 0) {
      // Dropping the pump when nothing is pending stops the per-frame calls; the next fetch that
      // leaves disk work registers it anew.
      ioPump.Reset();
      return;
    }
    // PollIo runs both from the pump and after each response, so a pump already registered is kept
    // rather than replaced.
    if (ioPump) return;
    std::weak_ptr<Core> weak = weak_from_this();
    ioPump = engine::Engine::Current().AddPump([weak] {
      if (auto self = weak.lock()) self->PollIo();
    });
  }

  static std::string Check(const BundleInfo& b, const std::string& bytes) {
    return ContentBundleReceiver::Mismatch(b, bytes.size(), ToHexLower(Sha256(bytes)));
  }

  // Reads a bundle from the cache or its packed path, or fetches it.
  void Obtain(const BundleInfo& b, Delivery done) {
    const std::string id = MappedId(b);
    if (IsWebLocation(id)) {
      // The bytes handed on are the ones just verified, read once.
      if (std::optional<std::string> cached = ReadCached(b)) return done(std::move(cached), {});
      return Fetch(b, true, std::move(done));
    }
    const std::optional<std::string> path = LocalPath(b, id);
    if (!path)
      return done(std::nullopt, {"Bundle " + b.location.primaryKey +
                                 " has a location outside the catalog's and the packed "
                                 "content folders; refused"});
    try {
      std::string bytes = ReadFileBytes(*path, static_cast<std::size_t>(b.size));
      std::string error = Check(b, bytes);
      if (!error.empty()) return done(std::nullopt, {error});
      done(std::move(bytes), {});
    } catch (const FileError& e) {
      done(std::nullopt, {std::string("Unable to read packed bundle: ") + e.what()});
    }
  }

  void FetchCatalog(const std::string& address, Delivery done) {
    if (!IsWebLocation(address)) {
      // The local read is put off to a later turn, so `done` does not run inside this call and the
      // caller can first return its handle.
      Later([address, done] {
        try {
          done(ReadFileBytes(address, ContentCatalog::kMaxBytes), {});
        } catch (const FileError& e) {
          done(std::nullopt, {std::string("Unable to read catalog: ") + e.what()});
        }
      });
      return;
    }
    HttpRequest request;
    request.url = address;
    ApplyTimeouts(request, settings, settings.catalogTimeoutSeconds);
    request.maxBodyBytes = ContentCatalog::kMaxBytes;
    HttpClient::Current().Send(std::move(request), [address, done](HttpResponse r) {
      if (!r.success)
        return done(std::nullopt,
                    {"Unable to load catalog " + address + ": " + r.error, CauseOf(r)});
      done(std::move(r.body), {});
    });
  }
};

namespace {

// Runs `work` in a later frame with the union of the keys' bundles; fails `state` when the
// system is gone or a key is unknown.
template <class T, class Work>
void WithBundles(const std::shared_ptr<LinuxContentSystem::Core>& core,
                 std::shared_ptr<ContentResultState<T>> state, std::vector<std::string> keys,
                 Work work) {
  // Held weakly while queued and locked for the length of `work`. The bundle list is a local of
  // the callback, so work that goes on afterwards must copy what it needs.
  std::weak_ptr<LinuxContentSystem::Core> weak = core;
  Later([weak, state, keys = std::move(keys), work] {
    auto self = weak.lock();
    if (!self) return state->Fail(kProviderError, "content system is gone");
    std::vector<BundleInfo> bundles;
    std::string missing;
    if (!self->Resolve(keys, bundles, missing))
      return state->Fail(kKeyError, "No content found for key: " + missing);
    work(*self, bundles);
  });
}

// The bundles of one download, fetched a few at a time so that they share a few kept-open
// connections to their host instead of each opening its own; the state counts the bytes of
// bundles still arriving as well as of those done.
class BoundedDownload : public std::enable_shared_from_this<BoundedDownload> {
 public:
  // Transfers at once; a transfer's slot frees once its bytes are in, while its cache file is
  // still being synced (at most kUnfinished bundles started and not yet cached).
  static constexpr std::size_t kInFlight = 6;
  // That is 24. With 30 bundles and a slow disk, 24 can be started while none is finished; the
  // 25th waits for the first to finish, which bounds the work waiting on the disk.
  static constexpr std::size_t kUnfinished = 4 * kInFlight;

  // `bundles` must not be empty: success is detected only when a bundle finishes, so an empty list
  // would leave the state open. DownloadDependencies settles that case itself.
  static void Start(std::shared_ptr<LinuxContentSystem::Core> core,
                    std::shared_ptr<ContentResultState<bool>> state,
                    std::vector<BundleInfo> bundles) {
    // No one stores this object; the callbacks given to Fetch own it and keep it alive until the
    // last of them is released.
    auto download = std::make_shared<BoundedDownload>();
    download->core_ = core;
    download->state_ = std::move(state);
    download->bundles_ = std::move(bundles);
    download->arrived_.assign(download->bundles_.size(), 0);
    download->ended_.assign(download->bundles_.size(), false);
    download->Fill(*core);
  }

 private:
  void Fill(LinuxContentSystem::Core& core) {
    while (next_ < bundles_.size() && !state_->done && transferring_ < kInFlight &&
           next_ - finished_ < kUnfinished)
      Next(core);
  }

  void Next(LinuxContentSystem::Core& core) {
    // The index and the transfer count advance before Fetch is called, so a Fill run from one of
    // its callbacks cannot start the same bundle twice.
    const std::size_t index = next_++;
    const std::int64_t size = bundles_[index].size;
    auto self = shared_from_this();
    ++transferring_;
    core.Fetch(
        bundles_[index], false,
        [self, index, size](std::optional<std::string> bytes, Failure failure) {
          auto& state = *self->state_;
          // A failed transfer does not trigger the received callback, so the slot is released here
          // too; after a successful one this call changes nothing.
          self->Received(index);
          // After the first failure the state is settled, so later deliveries are ignored and Fill
          // starts nothing more; transfers already running are left to end.
          if (state.done) return;
          if (!bytes) return state.Fail(kProviderError, failure.text, failure.cause);
          // Brings the bundle to its full listed size, even if the last progress report fell short
          // of it or none came.
          self->Arrived(index, size);
          if (++self->finished_ == self->bundles_.size()) {
            state.result = true;
            return state.Succeed();
          }
          if (auto core = self->core_.lock()) self->Fill(*core);
        },
        [self, index, size](std::size_t bytes) {
          if (!self->state_->done)
            self->Arrived(index, std::min<std::int64_t>(static_cast<std::int64_t>(bytes), size));
        },
        [self, index] {
          self->Received(index);
          if (auto core = self->core_.lock()) self->Fill(*core);
        });
  }

  // A bundle's transfer ended (its bytes are in, or it failed); counted once.
  void Received(std::size_t index) {
    // Both the received callback and the final delivery come here. Without the flag the unsigned
    // count would drop twice and could wrap, and Fill would then start nothing more.
    if (ended_[index]) return;
    ended_[index] = true;
    --transferring_;
  }

  void Arrived(std::size_t index, std::int64_t bytes) {
    // `bytes` is the bundle's running total, not an increment. With 40 counted, a report of 100
    // adds 60, and a repeated or lower report adds nothing, so progress does not run backwards.
    if (bytes <= arrived_[index]) return;
    auto& download = state_->download;
    download.downloadedBytes = AddSizes(download.downloadedBytes, bytes - arrived_[index]);
    arrived_[index] = bytes;
    state_->percent = download.Percent();
  }

  std::weak_ptr<LinuxContentSystem::Core> core_;
  std::shared_ptr<ContentResultState<bool>> state_;
  std::vector<BundleInfo> bundles_;
  std::vector<std::int64_t> arrived_;
  std::vector<bool> ended_;
  std::size_t next_ = 0, finished_ = 0, transferring_ = 0;
};

}  // namespace

LinuxContentSystem::LinuxContentSystem(LinuxContentSettings settings)
    : core_(std::make_shared<Core>()) {
  core_->settings = std::move(settings);
}
LinuxContentSystem::~LinuxContentSystem() = default;

std::string LinuxContentSystem::CachePath(const std::string& sha256) const {
  return core_->CachePath(sha256);
}
bool LinuxContentSystem::IsCached(const std::string& sha256, std::int64_t size) const {
  // Only the digest and the size matter for the disk check, so the other fields stay at their
  // defaults.
  BundleInfo b;
  b.sha256 = sha256;
  b.size = size;
  return core_->IsCached(b);
}

ContentOperation LinuxContentSystem::Initialize() {
  auto state = NewState<bool>();
  std::weak_ptr<Core> weak = core_;
  Later([weak, state] {
    auto core = weak.lock();
    if (!core) return state->Fail(kProviderError, "content system is gone");
    core->SweepStaleTemporaries();
    if (!core->builtInLoaded) {
      const std::string path = core->settings.builtInCatalogPath.empty()
                                   ? JoinPath(JoinPath(ReadOnlyDataPath(), "aa"), "catalog.json")
                                   : core->settings.builtInCatalogPath;
      // A missing catalog file is not an error: an empty catalog takes its place, so a build
      // without packed content still initializes. A file that exists but cannot be read or parsed
      // fails the operation.
      std::shared_ptr<CatalogLocator> builtIn;
      try {
        builtIn = FileExists(path)
                      ? ParseCatalog(ReadFileBytes(path, ContentCatalog::kMaxBytes), path)
                      : std::make_shared<CatalogLocator>();
      } catch (const CatalogError& e) {
        return state->Fail(kDataError, "Built-in catalog is invalid: " + e.message);
      } catch (const FileError& e) {
        return state->Fail(kDataError, std::string("Built-in catalog unreadable: ") + e.what());
      }
      // Gives the catalog a fixed id when it has none of its own or only its path, so it does not
      // depend on where the program is installed.
      if (builtIn->id.empty() || builtIn->id == path) builtIn->id = "BuiltIn";
      // Placed at the front even if other catalogs were loaded earlier, so its bundles win when
      // names collide.
      core->locators.insert(core->locators.begin(), builtIn);
      core->builtInLoaded = true;
    }
    state->result = true;
    state->Succeed();
  });
  return ContentOperation(state);
}

std::vector<ResourceLocatorPtr> LinuxContentSystem::ResourceLocators() const {
  return {core_->locators.begin(), core_->locators.end()};
}

void LinuxContentSystem::RemoveResourceLocator(const ResourceLocatorPtr& locator) {
  // Compares pointers, not ids. UpdateCatalogs replaces a catalog with a new object, so a pointer
  // obtained before an update no longer matches anything.
  std::erase_if(core_->locators, [&](const auto& l) { return l == locator; });
}

ContentLocatorHandle LinuxContentSystem::LoadContentCatalog(const std::string& address) {
  auto state = NewState<ResourceLocatorPtr>();
  std::weak_ptr<Core> weak = core_;
  core_->FetchCatalog(
      address, [weak, state, address](std::optional<std::string> body, Failure failure) {
        auto core = weak.lock();
        if (!core) return;
        if (!body) return state->Fail(kProviderError, failure.text, failure.cause);
        try {
          auto locator = ParseCatalog(*body, address);
          // Appended only after parsing succeeded, so a bad catalog leaves the list untouched.
          // Being last, its scenes are found before those of earlier catalogs.
          core->locators.push_back(locator);
          state->result = locator;
          state->Succeed();
        } catch (const CatalogError& e) {
          state->Fail(kDataError, "Catalog " + address + " is invalid: " + e.message);
        }
      });
  return ContentLocatorHandle(state);
}

InternalIdTransform LinuxContentSystem::GetInternalIdTransform() const { return core_->transform; }
void LinuxContentSystem::SetInternalIdTransform(InternalIdTransform transform) {
  core_->transform = std::move(transform);
}

ContentListHandle LinuxContentSystem::CheckForCatalogUpdates() {
  auto state = NewState<std::vector<std::string>>();
  // A separate list of shared pointers, so catalogs may be removed or replaced while the fetches
  // run.
  std::vector<std::shared_ptr<CatalogLocator>> watched;
  for (const auto& l : core_->locators)
    if (!l->updateUrl.empty()) watched.push_back(l);
  if (watched.empty()) {
    Later([state] { state->Succeed(); });
    return ContentListHandle(state);
  }
  // Set to the full count before the first fetch, so that no early reply can bring it to zero
  // while others are still to be sent.
  auto pending = std::make_shared<std::size_t>(watched.size());
  for (const auto& locator : watched) {
    core_->FetchCatalog(locator->updateUrl, [state, pending, locator](
                                                std::optional<std::string> body, Failure failure) {
      if (state->done) return;
      if (!body) return state->Fail(kProviderError, failure.text, failure.cause);
      // A catalog counts as changed when the digest of the fetched body differs from that of the
      // loaded one. Nothing is replaced here; the ids are what UpdateCatalogs accepts.
      if (ToHexLower(Sha256(*body)) != locator->bodyHash) state->result.push_back(locator->id);
      if (--*pending == 0) state->Succeed();
    });
  }
  return ContentListHandle(state);
}

ContentOperation LinuxContentSystem::UpdateCatalogs(const std::vector<std::string>& catalogIds) {
  auto state = NewState<bool>();
  std::vector<std::shared_ptr<CatalogLocator>> targets;
  // Ids that are unknown or have no update address are passed over; the operation fails for them
  // only when no id is left.
  for (const std::string& id : catalogIds)
    for (const auto& l : core_->locators)
      if (l->id == id && !l->updateUrl.empty()) targets.push_back(l);
  if (targets.empty()) {
    Later([state] { state->Fail(kKeyError, "No updatable catalog among the given ids"); });
    return ContentOperation(state);
  }
  auto pending = std::make_shared<std::size_t>(targets.size());
  std::weak_ptr<Core> weak = core_;
  for (const auto& old : targets) {
    const std::string url = old->updateUrl;
    core_->FetchCatalog(
        url, [weak, state, pending, old, url](std::optional<std::string> body, Failure failure) {
          auto core = weak.lock();
          if (!core || state->done) return;
          if (!body) return state->Fail(kProviderError, failure.text, failure.cause);
          try {
            auto fresh = ParseCatalog(*body, url);
            // The new catalog takes over the old id, so ids the caller already holds keep working
            // after the update.
            fresh->id = old->id;
            // Replaced at the same position, which preserves the lookup order. If the old catalog
            // was removed meanwhile, nothing matches and the new one is dropped. Catalogs replaced
            // before another one fails stay replaced.
            for (auto& l : core->locators)
              if (l == old) l = fresh;
          } catch (const CatalogError& e) {
            return state->Fail(kDataError, "Catalog " + url + " is invalid: " + e.message);
          }
          if (--*pending == 0) {
            state->result = true;
            state->Succeed();
          }
        });
  }
  return ContentOperation(state);
}

ContentSizeHandle LinuxContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
  auto state = NewState<std::int64_t>();
  // Adds up the listed sizes of bundles neither in memory nor validly cached. It hashes each
  // cached file on the main thread, so it is not a cheap query for large content.
  WithBundles(core_, state, keys, [state](Core& core, const std::vector<BundleInfo>& bundles) {
    for (const BundleInfo& b : bundles)
      if (core.NeedsDownload(b)) state->result = AddSizes(state->result, b.size);
    state->Succeed();
  });
  return ContentSizeHandle(state);
}

ContentOperation LinuxContentSystem::DownloadDependencies(const std::vector<std::string>& keys) {
  auto state = NewState<bool>();
  WithBundles(core_, state, keys, [state](Core& core, const std::vector<BundleInfo>& bundles) {
    std::vector<BundleInfo> needed;
    for (const BundleInfo& b : bundles)
      if (core.NeedsDownload(b)) {
        needed.push_back(b);
        // The total is complete before the download starts, so the percentage has a fixed base
        // from the first byte on.
        state->download.totalBytes = AddSizes(state->download.totalBytes, b.size);
      }
    if (needed.empty()) {
      state->result = true;
      return state->Succeed();
    }
    BoundedDownload::Start(core.shared_from_this(), state, std::move(needed));
  });
  return ContentOperation(state);
}

// Removes all bundles the key resolves to, including those that other keys share; these must then
// be downloaded again.
ContentOperation LinuxContentSystem::ClearDependencyCache(const std::string& key) {
  auto state = NewState<bool>();
  WithBundles(core_, state, {key}, [state](Core& core, const std::vector<BundleInfo>& bundles) {
    try {
      for (const BundleInfo& b : bundles) {
        if (auto kept = core.memory.find(b.sha256); kept != core.memory.end()) {
          // The size is subtracted while the entry still exists, as erasing it invalidates the
          // iterator.
          core.memoryBytes -= kept->second->size();
          core.memory.erase(kept);
        }
        DeleteFileIfExists(core.CachePath(b.sha256));
      }
    } catch (const FileError& e) {
      return state->Fail("IOException", e.what());
    }
    state->result = true;
    state->Succeed();
  });
  return ContentOperation(state);
}

ContentSceneHandle LinuxContentSystem::LoadScene(const std::string& key) {
  auto state = NewState<engine::Scene>();
  std::weak_ptr<Core> weak = core_;
  Later([weak, state, key] {
    auto core = weak.lock();
    if (!core) return state->Fail(kProviderError, "content system is gone");
    // Both pointers lead into catalogs owned by the core and are used only within this callback;
    // what the later steps need is copied into `bundles`.
    const ContentCatalogEntry* entry = nullptr;
    const CatalogLocator* owner = nullptr;
    // Runs from the newest catalog back and stops at the first match, so a scene in a later
    // catalog overrides one with the same key in an earlier one.
    for (auto it = core->locators.rbegin(); it != core->locators.rend() && !entry; ++it)
      for (const ContentCatalogEntry& e : (*it)->entries)
        if (e.scene && e.key == key) {
          entry = &e;
          owner = it->get();
          break;
        }
    if (!entry) return state->Fail(kKeyError, "No scene found for key: " + key);
    std::vector<BundleInfo> bundles;
    for (const std::string& name : entry->bundles)
      if (auto b = owner->bundles.find(name); b != owner->bundles.end())
        bundles.push_back(b->second);
    // Filled in order of arrival, not in catalog order, which is why `finish` searches all of them
    // for the scene's description.
    auto texts = std::make_shared<std::vector<std::string>>();
    auto pending = std::make_shared<std::size_t>(bundles.size());
    auto finish = [state, texts, key] {
      for (const std::string& text : *texts) {
        std::optional<nlohmann::json> description = ContentBundle::SceneTree(text, key);
        if (!description) continue;
        // Any error while the scene is built fails this load; the running scene stays.
        engine::Scene scene;
        try {
          scene = engine::Engine::Current().sceneManager().LoadSceneFromTree(
              key, *description, engine::LoadSceneMode::Single);
        } catch (...) {
          return state->Fail(kDataError, "Scene " + key + " cannot be built: " +
                                             engine::CurrentExceptionMessage());
        }
        state->result = scene;
        state->Succeed();
        return;
      }
      state->Fail(kDataError, "No bundle of scene " + key + " holds its description");
    };
    // With no bundles there is no delivery to trigger `finish`, so it runs here and fails the load
    // for want of a description.
    if (bundles.empty()) return finish();
    for (const BundleInfo& b : bundles) {
      core->Obtain(b, [state, texts, pending, finish, count = bundles.size()](
                          std::optional<std::string> bytes, Failure failure) {
        if (state->done) return;
        if (!bytes) return state->Fail(kProviderError, failure.text, failure.cause);
        texts->push_back(std::move(*bytes));
        // Obtaining bundles covers the first 90 percent and building the scene the rest: one of
        // three bundles gives 0.9 * 1 / 3 = 0.3.
        state->percent = 0.9f * static_cast<float>(texts->size()) / static_cast<float>(count);
        // Put off to a later turn because deliveries can run inside the loop above or a network
        // callback, and building the scene there would nest it in them.
        if (--*pending == 0) Later(finish);
      });
    }
  });
  return ContentSceneHandle(state);
}

ContentOperation LinuxContentSystem::UnloadScene(const ContentSceneHandle& scene) {
  auto state = NewState<bool>();
  engine::Scene target = scene.Result();
  if (!scene.IsValid() || !target.isLoaded()) {
    // Failing later rather than at once lets the caller receive the handle before it settles.
    Later([state] { state->Fail("InvalidOperationException", "Scene is not loaded"); });
    return ContentOperation(state);
  }
  engine::AsyncOperationPtr op = engine::Engine::Current().sceneManager().UnloadSceneAsync(target);
  if (!op) {
    Later([state] { state->Fail("InvalidOperationException", "Scene cannot be unloaded"); });
    return ContentOperation(state);
  }
  // The unload finishes on its own schedule; the callback owns the state, so the result arrives
  // even if the content system is gone by then.
  op->completed.Add([state](engine::AsyncOperation& done) {
    if (done.succeeded()) {
      state->result = true;
      state->Succeed();
    } else {
      state->Fail("InvalidOperationException", done.error());
    }
  });
  return ContentOperation(state);
}

}  // namespace platform
