#pragma once
// The remote content system: catalogs of keyed content, bundles fetched from a content server into
// a verified disk cache, and scenes loaded by key. Main thread only; every operation is
// asynchronous, answers a handle at once and finishes in a later frame (a routine waits with
// co_await handle). A handle reads done, status, error (type name + message), percent complete,
// the download status (bytes) and its result; Release() drops the caller's hold (it never unloads
// anything) and makes the handle invalid.
//
// Catalog (JSON, UTF-8):
//   { "catalogId": "remote",                       optional; default: the catalog's address
//     "updateUrl": "https://host/content/catalog.json",   optional; where updates are looked for
//     "bundles": [ { "name": "lobby_assets.bundle",
//                    "internalId": "https://host/content/lobby_assets.bundle",
//                    "size": 1234, "sha256": "<64 lower-case hex digits>" } ],
//     "entries": [ { "key": "MainScene", "scene": true,       a scene loadable by key
//                    "bundles": ["lobby_assets.bundle"],      the entry's bundles
//                    "labels": ["Remote_Lobby"] } ] }         further keys naming the entry
// A key (an entry's key or one of its labels) stands for the union of the bundles of the entries
// it names. A bundle's internalId is a web address, a path relative to the catalog's folder, or a
// locally packed path starting with kRuntimePathPlaceholder (the read-only data folder's "aa").
// Before any bundle is fetched, its location goes through the location-mapping function. A
// location is followed only when it then is a web address or a path that, with "." and ".."
// resolved, stays inside the catalog's folder or the packed folder; a relative path that climbs
// out fails the catalog, and an absolute path or another scheme fails the bundle's fetch, each
// naming the bundle. Only regular files are read, and no bundle (downloaded or read) past its
// listed size; sizes are non-negative and their sums saturate at the largest 64-bit value.
//
// Bundle (a file ending ".bundle", JSON):
//   { "format": "mervalo-bundle-1",
//     "scenes": { "MainScene": <scene description, engine/scene_description.h> },
//     "assets": { "name": "text" } }
//
// Disk cache: <persistent data folder>/content-cache/<sha256>.bundle. A bundle counts as cached
// only when its file has the catalog's size and SHA-256; each downloaded bundle is checked the same
// way before it is written (durably), and a scene load fetches any bundle it lacks on demand.
// Downloads fetch a few bundles at a time and report the bytes of each as they arrive.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/current_service.h"
#include "engine/routine.h"
#include "engine/scene.h"

namespace platform {

// Why an operation failed, where the system can tell a cause the player can act on: the device's
// storage is full, or its clock is off (TLS refused a server certificate as not yet valid or
// expired).
enum class ContentFailureCause { Other, StorageFull, DeviceClock };

// The failure of a content operation, as the content system names it.
struct ContentError {
  std::string typeName;  // short type name, e.g. "RemoteProviderException"
  std::string message;
  ContentFailureCause cause = ContentFailureCause::Other;
};

enum class ContentStatus { None, Succeeded, Failed };

struct DownloadStatus {
  std::int64_t totalBytes = 0;
  std::int64_t downloadedBytes = 0;
  float Percent() const {
    return totalBytes > 0 ? static_cast<float>(static_cast<double>(downloadedBytes) /
                                               static_cast<double>(totalBytes))
                          : 0.0f;
  }
};

// What every operation shares. The content system (or a fake) writes it; callers read handles.
struct ContentOperationState {
  bool done = false;
  bool valid = true;  // false once released, or when the system dropped the operation
  bool succeeded = false;
  std::optional<ContentError> error;
  float percent = 0;
  DownloadStatus download;
  int releases = 0;

  void Succeed() {
    done = true;
    succeeded = true;
    percent = 1;
  }
  void Fail(std::string typeName, std::string message,
            ContentFailureCause cause = ContentFailureCause::Other) {
    done = true;
    succeeded = false;
    error = ContentError{std::move(typeName), std::move(message), cause};
  }
};

template <class T>
struct ContentResultState : ContentOperationState {
  T result{};
};

template <class T>
class ContentHandle {
 public:
  using State = ContentResultState<T>;
  ContentHandle() = default;
  explicit ContentHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool IsValid() const;
  bool IsDone() const { return state_ && state_->done; }
  ContentStatus Status() const {
    if (!state_ || !state_->done) return ContentStatus::None;
    return state_->succeeded ? ContentStatus::Succeeded : ContentStatus::Failed;
  }
  bool Succeeded() const { return Status() == ContentStatus::Succeeded; }
  std::optional<ContentError> Error() const { return state_ ? state_->error : std::nullopt; }
  float PercentComplete() const { return state_ ? state_->percent : 0.0f; }
  DownloadStatus GetDownloadStatus() const { return state_ ? state_->download : DownloadStatus{}; }
  const T& Result() const {
    static const T empty{};
    return state_ ? state_->result : empty;
  }
  void Release() {
    if (state_ && state_->valid) {
      state_->valid = false;
      ++state_->releases;
    }
  }
  const std::shared_ptr<State>& state() const { return state_; }
  bool operator==(const ContentHandle& other) const { return state_ == other.state_; }

  // Waits until the operation is done or the handle became invalid.
  engine::WaitUntil Wait() const {
    return engine::WaitUntil([s = state_] { return !s || s->done || !s->valid; });
  }

 private:
  std::shared_ptr<State> state_;
};

// A scene handle stays valid until released or until its scene is no longer loaded.
template <class T>
bool ContentHandle<T>::IsValid() const {
  if (!state_ || !state_->valid) return false;
  if constexpr (std::is_same_v<T, engine::Scene>)
    if (state_->done && state_->succeeded && !state_->result.isLoaded()) return false;
  return true;
}

using ContentOperation = ContentHandle<bool>;
using ContentSizeHandle = ContentHandle<std::int64_t>;
using ContentSceneHandle = ContentHandle<engine::Scene>;
using ContentListHandle = ContentHandle<std::vector<std::string>>;

struct ResourceLocation {
  std::string primaryKey;  // the bundle's name
  std::string internalId;  // its address or packed path, as the catalog lists it
};

// The lookup built from one catalog.
class ResourceLocator {
 public:
  virtual ~ResourceLocator() = default;
  virtual const std::string& LocatorId() const = 0;
  // The bundle locations a key stands for; false when the key is unknown here.
  virtual bool Locate(std::string_view key, std::vector<ResourceLocation>& out) const = 0;
};
using ResourceLocatorPtr = std::shared_ptr<ResourceLocator>;
using ContentLocatorHandle = ContentHandle<ResourceLocatorPtr>;

using InternalIdTransform = std::function<std::string(const ResourceLocation*)>;

class ContentSystem : public CurrentService<ContentSystem> {
 public:
  // The markers of a locally packed bundle path.
  static constexpr std::string_view kRuntimePathPlaceholder = "{Mervalo.Content.RuntimePath}";
  static constexpr std::string_view kPackageFolderMarker = "mervalo.content/aa/";

  virtual ~ContentSystem() = default;

  // The system's name in log lines.
  virtual std::string Name() const = 0;
  // Whether the device has any network reachability.
  virtual bool IsNetworkReachable() const = 0;

  virtual ContentOperation Initialize() = 0;
  virtual std::vector<ResourceLocatorPtr> ResourceLocators() const = 0;
  virtual void RemoveResourceLocator(const ResourceLocatorPtr& locator) = 0;
  virtual ContentLocatorHandle LoadContentCatalog(const std::string& address) = 0;
  virtual InternalIdTransform GetInternalIdTransform() const = 0;
  virtual void SetInternalIdTransform(InternalIdTransform transform) = 0;
  // Result: the ids of the catalogs that have updates.
  virtual ContentListHandle CheckForCatalogUpdates() = 0;
  virtual ContentOperation UpdateCatalogs(const std::vector<std::string>& catalogIds) = 0;

  // Bytes still to fetch for the union of the keys' bundles.
  virtual ContentSizeHandle GetDownloadSize(const std::vector<std::string>& keys) = 0;
  // Fetches the union of the keys' bundles that are not cached.
  virtual ContentOperation DownloadDependencies(const std::vector<std::string>& keys) = 0;
  // Deletes the cached bundles of one key. Result true when it did.
  virtual ContentOperation ClearDependencyCache(const std::string& key) = 0;

  // Loads the scene of that key in single mode and activates it.
  virtual ContentSceneHandle LoadScene(const std::string& key) = 0;
  virtual ContentOperation UnloadScene(const ContentSceneHandle& scene) = 0;

  // The process default: the Linux system on the current HTTP client.
  static ContentSystem& Default();
};

}  // namespace platform
