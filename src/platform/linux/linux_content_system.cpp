#include "platform/linux/linux_content_system.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/dispatcher.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr const char* kProviderError = "RemoteProviderException";
constexpr const char* kKeyError = "InvalidKeyException";
constexpr const char* kDataError = "InvalidDataException";

struct BundleInfo {
  ResourceLocation location;
  std::int64_t size = 0;
  std::string sha256;
};

struct Entry {
  std::string key;
  bool scene = false;
  std::vector<std::string> bundles;
  std::vector<std::string> labels;
};

class CatalogLocator final : public ResourceLocator {
 public:
  const std::string& LocatorId() const override { return id; }
  bool Locate(std::string_view key, std::vector<ResourceLocation>& out) const override {
    std::vector<const BundleInfo*> found;
    bool known = Collect(key, found);
    for (const BundleInfo* b : found) out.push_back(b->location);
    return known;
  }
  bool Collect(std::string_view key, std::vector<const BundleInfo*>& out) const {
    bool known = false;
    for (const Entry& e : entries) {
      if (e.key != key && std::find(e.labels.begin(), e.labels.end(), key) == e.labels.end())
        continue;
      known = true;
      for (const std::string& name : e.bundles) {
        auto it = bundles.find(name);
        if (it == bundles.end()) continue;
        bool seen = std::any_of(out.begin(), out.end(), [&](const BundleInfo* b) {
          return b->location.primaryKey == name;
        });
        if (!seen) out.push_back(&it->second);
      }
    }
    return known;
  }

  std::string id;
  std::string updateUrl;
  std::string bodyHash;
  std::map<std::string, BundleInfo> bundles;
  std::vector<Entry> entries;
};

bool IsWeb(std::string_view id) {
  return Text::StartsWithIgnoreCase(id, "http://") || Text::StartsWithIgnoreCase(id, "https://");
}

std::string FolderOf(const std::string& address) {
  std::string cut = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = cut.find_last_of('/');
  return slash == std::string::npos ? std::string() : cut.substr(0, slash);
}

bool IsHex64(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Throws ContentError-bearing std::runtime_error on bad input.
struct CatalogError {
  std::string message;
};

std::shared_ptr<CatalogLocator> ParseCatalog(const std::string& body, const std::string& address) {
  nlohmann::json j = nlohmann::json::parse(Text::FromUtf8Bytes(body), nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw CatalogError{"catalog is not a JSON object"};
  auto locator = std::make_shared<CatalogLocator>();
  locator->id = j.value("catalogId", address);
  if (locator->id.empty()) locator->id = address;
  if (j.contains("updateUrl") && j["updateUrl"].is_string())
    locator->updateUrl = j["updateUrl"].get<std::string>();
  locator->bodyHash = ToHexLower(Sha256(body));
  const std::string folder = FolderOf(address);
  if (j.contains("bundles")) {
    if (!j["bundles"].is_array()) throw CatalogError{"catalog bundles are not a list"};
    for (const auto& b : j["bundles"]) {
      if (!b.is_object() || !b.contains("name") || !b["name"].is_string() || !b.contains("size") ||
          !b["size"].is_number_integer() || !b.contains("sha256") || !b["sha256"].is_string())
        throw CatalogError{"catalog bundle needs a name, a size and a sha256"};
      BundleInfo info;
      info.location.primaryKey = b["name"].get<std::string>();
      info.size = b["size"].get<std::int64_t>();
      info.sha256 = b["sha256"].get<std::string>();
      if (info.size < 0 || !IsHex64(info.sha256))
        throw CatalogError{"catalog bundle has a bad size or sha256"};
      std::string id = b.value("internalId", info.location.primaryKey);
      if (!IsWeb(id) && !id.starts_with(ContentSystem::kRuntimePathPlaceholder) &&
          !id.starts_with("/") && !folder.empty())
        id = folder + "/" + id;
      info.location.internalId = id;
      locator->bundles[info.location.primaryKey] = std::move(info);
    }
  }
  if (j.contains("entries")) {
    if (!j["entries"].is_array()) throw CatalogError{"catalog entries are not a list"};
    for (const auto& e : j["entries"]) {
      if (!e.is_object() || !e.contains("key") || !e["key"].is_string())
        throw CatalogError{"catalog entry needs a key"};
      Entry entry;
      entry.key = e["key"].get<std::string>();
      entry.scene = e.value("scene", false);
      for (const char* field : {"bundles", "labels"}) {
        if (!e.contains(field)) continue;
        if (!e[field].is_array()) throw CatalogError{"catalog entry lists must be lists"};
        for (const auto& v : e[field]) {
          if (!v.is_string()) throw CatalogError{"catalog entry lists hold texts"};
          (std::string_view(field) == "bundles" ? entry.bundles : entry.labels)
              .push_back(v.get<std::string>());
        }
      }
      locator->entries.push_back(std::move(entry));
    }
  }
  return locator;
}

template <class T>
std::shared_ptr<ContentResultState<T>> NewState() {
  return std::make_shared<ContentResultState<T>>();
}

void Later(std::function<void()> work) { engine::PostToMainThread(std::move(work)); }

// Connect within 15 s and never 30 s without data.
void ApplyTimeouts(HttpRequest& request, const LinuxContentSettings& settings) {
  request.connectTimeoutSeconds = settings.connectTimeoutSeconds;
  request.stallTimeoutSeconds = settings.stallTimeoutSeconds;
}

}  // namespace

struct LinuxContentSystem::Core : std::enable_shared_from_this<Core> {
  LinuxContentSettings settings;
  std::vector<std::shared_ptr<CatalogLocator>> locators;
  InternalIdTransform transform;
  bool builtInLoaded = false;

  std::string CacheFolder() const {
    return settings.cacheFolder.empty() ? JoinPath(PersistentDataPath(), "content-cache")
                                        : settings.cacheFolder;
  }
  std::string CachePath(const std::string& sha) const {
    return JoinPath(CacheFolder(), sha + ".bundle");
  }
  bool IsCached(const BundleInfo& b) const {
    const std::string path = CachePath(b.sha256);
    try {
      if (!FileExists(path)) return false;
      std::string bytes = ReadFileBytes(path);
      return static_cast<std::int64_t>(bytes.size()) == b.size &&
             ToHexLower(Sha256(bytes)) == b.sha256;
    } catch (const FileError&) {
      return false;
    }
  }
  std::string MappedId(const BundleInfo& b) const {
    return transform ? transform(&b.location) : b.location.internalId;
  }
  std::string LocalPath(const std::string& id) const {
    std::string path = id;
    if (path.starts_with(ContentSystem::kRuntimePathPlaceholder))
      path = JoinPath(ReadOnlyDataPath(), "aa") +
             path.substr(ContentSystem::kRuntimePathPlaceholder.size());
    return path;
  }

  // The union of the keys' bundles; false (and `missing`) when a key is unknown everywhere.
  bool Resolve(const std::vector<std::string>& keys, std::vector<BundleInfo>& out,
               std::string& missing) const {
    for (const std::string& key : keys) {
      bool known = false;
      for (const auto& locator : locators) {
        std::vector<const BundleInfo*> found;
        if (!locator->Collect(key, found)) continue;
        known = true;
        for (const BundleInfo* b : found)
          if (std::none_of(out.begin(), out.end(), [&](const BundleInfo& o) {
                return o.location.primaryKey == b->location.primaryKey;
              }))
            out.push_back(*b);
      }
      if (!known) {
        missing = key;
        return false;
      }
    }
    return true;
  }

  bool NeedsDownload(const BundleInfo& b) const { return IsWeb(MappedId(b)) && !IsCached(b); }

  // Fetches one bundle, checks it and caches it; `done` gets the bytes or an error.
  void Fetch(const BundleInfo& b,
             std::function<void(std::optional<std::string>, std::string error)> done) {
    const std::string url = MappedId(b);
    HttpRequest request;
    request.url = url;
    ApplyTimeouts(request, settings);
    std::weak_ptr<Core> weak = weak_from_this();
    HttpClient::Current().Send(std::move(request), [weak, b, url, done](HttpResponse r) {
      auto self = weak.lock();
      if (!self) return;
      if (!r.success) return done(std::nullopt, "Unable to download " + url + ": " + r.error);
      std::string error = self->Check(b, r.body);
      if (!error.empty()) return done(std::nullopt, error);
      try {
        CreateDirectories(self->CacheFolder());
        ReplaceFileDurable(self->CachePath(b.sha256), r.body);
      } catch (const FileError& e) {
        return done(std::nullopt, std::string("Unable to cache bundle: ") + e.what());
      }
      done(std::move(r.body), {});
    });
  }

  static std::string Check(const BundleInfo& b, const std::string& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) != b.size)
      return "Bundle " + b.location.primaryKey + " has " + std::to_string(bytes.size()) +
             " bytes; the catalog lists " + std::to_string(b.size);
    if (ToHexLower(Sha256(bytes)) != b.sha256)
      return "Bundle " + b.location.primaryKey + " does not match its SHA-256";
    return {};
  }

  // Reads a bundle from the cache or its packed path, or fetches it.
  void Obtain(const BundleInfo& b,
              std::function<void(std::optional<std::string>, std::string error)> done) {
    const std::string id = MappedId(b);
    if (IsWeb(id)) {
      if (IsCached(b)) {
        try {
          return done(ReadFileBytes(CachePath(b.sha256)), {});
        } catch (const FileError&) {
        }
      }
      return Fetch(b, std::move(done));
    }
    try {
      std::string bytes = ReadFileBytes(LocalPath(id));
      std::string error = Check(b, bytes);
      if (!error.empty()) return done(std::nullopt, error);
      done(std::move(bytes), {});
    } catch (const FileError& e) {
      done(std::nullopt, std::string("Unable to read packed bundle: ") + e.what());
    }
  }

  void FetchCatalog(const std::string& address,
                    std::function<void(std::optional<std::string>, std::string error)> done) {
    if (!IsWeb(address)) {
      Later([address, done] {
        try {
          done(ReadFileBytes(address), {});
        } catch (const FileError& e) {
          done(std::nullopt, std::string("Unable to read catalog: ") + e.what());
        }
      });
      return;
    }
    HttpRequest request;
    request.url = address;
    ApplyTimeouts(request, settings);
    HttpClient::Current().Send(std::move(request), [address, done](HttpResponse r) {
      if (!r.success)
        return done(std::nullopt, "Unable to load catalog " + address + ": " + r.error);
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
    if (!core->builtInLoaded) {
      const std::string path = core->settings.builtInCatalogPath.empty()
                                   ? JoinPath(JoinPath(ReadOnlyDataPath(), "aa"), "catalog.json")
                                   : core->settings.builtInCatalogPath;
      std::shared_ptr<CatalogLocator> builtIn;
      try {
        builtIn = FileExists(path) ? ParseCatalog(ReadFileBytes(path), path)
                                   : std::make_shared<CatalogLocator>();
      } catch (const CatalogError& e) {
        return state->Fail(kDataError, "Built-in catalog is invalid: " + e.message);
      } catch (const FileError& e) {
        return state->Fail(kDataError, std::string("Built-in catalog unreadable: ") + e.what());
      }
      if (builtIn->id.empty() || builtIn->id == path) builtIn->id = "BuiltIn";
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
  std::erase_if(core_->locators, [&](const auto& l) { return l == locator; });
}

ContentLocatorHandle LinuxContentSystem::LoadContentCatalog(const std::string& address) {
  auto state = NewState<ResourceLocatorPtr>();
  std::weak_ptr<Core> weak = core_;
  core_->FetchCatalog(
      address, [weak, state, address](std::optional<std::string> body, std::string error) {
        auto core = weak.lock();
        if (!core) return;
        if (!body) return state->Fail(kProviderError, error);
        try {
          auto locator = ParseCatalog(*body, address);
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
  std::vector<std::shared_ptr<CatalogLocator>> watched;
  for (const auto& l : core_->locators)
    if (!l->updateUrl.empty()) watched.push_back(l);
  if (watched.empty()) {
    Later([state] { state->Succeed(); });
    return ContentListHandle(state);
  }
  auto pending = std::make_shared<std::size_t>(watched.size());
  for (const auto& locator : watched) {
    core_->FetchCatalog(
        locator->updateUrl,
        [state, pending, locator](std::optional<std::string> body, std::string error) {
          if (state->done) return;
          if (!body) return state->Fail(kProviderError, error);
          if (ToHexLower(Sha256(*body)) != locator->bodyHash) state->result.push_back(locator->id);
          if (--*pending == 0) state->Succeed();
        });
  }
  return ContentListHandle(state);
}

ContentOperation LinuxContentSystem::UpdateCatalogs(const std::vector<std::string>& catalogIds) {
  auto state = NewState<bool>();
  std::vector<std::shared_ptr<CatalogLocator>> targets;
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
        url, [weak, state, pending, old, url](std::optional<std::string> body, std::string error) {
          auto core = weak.lock();
          if (!core || state->done) return;
          if (!body) return state->Fail(kProviderError, error);
          try {
            auto fresh = ParseCatalog(*body, url);
            fresh->id = old->id;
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
  WithBundles(core_, state, keys, [state](Core& core, const std::vector<BundleInfo>& bundles) {
    for (const BundleInfo& b : bundles)
      if (core.NeedsDownload(b)) state->result += b.size;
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
        state->download.totalBytes += b.size;
      }
    if (needed.empty()) {
      state->result = true;
      return state->Succeed();
    }
    auto pending = std::make_shared<std::size_t>(needed.size());
    for (const BundleInfo& b : needed) {
      core.Fetch(
          b, [state, pending, size = b.size](std::optional<std::string> bytes, std::string error) {
            if (state->done) return;
            if (!bytes) return state->Fail(kProviderError, error);
            state->download.downloadedBytes += size;
            state->percent = state->download.Percent();
            if (--*pending == 0) {
              state->result = true;
              state->Succeed();
            }
          });
    }
  });
  return ContentOperation(state);
}

ContentOperation LinuxContentSystem::ClearDependencyCache(const std::string& key) {
  auto state = NewState<bool>();
  WithBundles(core_, state, {key}, [state](Core& core, const std::vector<BundleInfo>& bundles) {
    try {
      for (const BundleInfo& b : bundles) DeleteFileIfExists(core.CachePath(b.sha256));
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
    const Entry* entry = nullptr;
    const CatalogLocator* owner = nullptr;
    for (auto it = core->locators.rbegin(); it != core->locators.rend() && !entry; ++it)
      for (const Entry& e : (*it)->entries)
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
    auto texts = std::make_shared<std::vector<std::string>>();
    auto pending = std::make_shared<std::size_t>(bundles.size());
    auto finish = [state, texts, key] {
      for (const std::string& text : *texts) {
        // The shared reader bounds the nesting before the scene is written out again.
        nlohmann::json j;
        try {
          j = Json::Parse(text);
        } catch (const JsonReaderError&) {
          continue;
        }
        if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_object() ||
            !j["scenes"].contains(key))
          continue;
        try {
          engine::Scene scene = engine::Engine::Current().sceneManager().LoadSceneFromDescription(
              key, j["scenes"][key].dump(), engine::LoadSceneMode::Single);
          state->result = scene;
          state->Succeed();
        } catch (const engine::SceneDescriptionError& e) {
          state->Fail(kDataError, "Scene " + key + " cannot be built: " + e.what());
        }
        return;
      }
      state->Fail(kDataError, "No bundle of scene " + key + " holds its description");
    };
    if (bundles.empty()) return finish();
    for (const BundleInfo& b : bundles) {
      core->Obtain(b, [state, texts, pending, finish, count = bundles.size()](
                          std::optional<std::string> bytes, std::string error) {
        if (state->done) return;
        if (!bytes) return state->Fail(kProviderError, error);
        texts->push_back(std::move(*bytes));
        state->percent = 0.9f * static_cast<float>(texts->size()) / static_cast<float>(count);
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
    Later([state] { state->Fail("InvalidOperationException", "Scene is not loaded"); });
    return ContentOperation(state);
  }
  engine::AsyncOperationPtr op = engine::Engine::Current().sceneManager().UnloadSceneAsync(target);
  if (!op) {
    Later([state] { state->Fail("InvalidOperationException", "Scene cannot be unloaded"); });
    return ContentOperation(state);
  }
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
