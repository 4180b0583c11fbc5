#pragma once
// One bundle of a catalog as its bytes arrive from the network: counted, hashed and written to a
// temporary of its own in the cache folder (and kept in memory when the caller asks), so that no
// second pass over the bytes is needed. Finish() checks the count and the SHA-256 against the
// catalog's listing and only then names the cache file "<sha>.bundle", once the temporary's fsync
// has succeeded: a cached bundle is always whole and verified. Writes and fsync go through a
// FileIoQueue, so the main thread does not wait for the disk. A failure to write is kept and
// reported by Finish after the checks, so a bundle that does not match its listing says so
// whatever the cache folder does.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/crypto.h"
#include "platform/linux/content_catalog.h"

namespace platform {

class DurableFileWriter;
class FileIoQueue;

class ContentBundleReceiver {
 public:
  ContentBundleReceiver(ContentBundleInfo bundle, std::string cacheFolder, bool keepBytes,
                        FileIoQueue& io);
  ~ContentBundleReceiver();
  ContentBundleReceiver(const ContentBundleReceiver&) = delete;
  ContentBundleReceiver& operator=(const ContentBundleReceiver&) = delete;

  // Takes the next bytes; never raises.
  void Take(std::string_view bytes);
  // Once every byte has arrived: `done` gets the error text, empty when the bundle is checked and
  // cached; at once for an error found before the fsync, else from the queue's Poll(). The
  // receiver stays alive until then.
  static void Finish(const std::shared_ptr<ContentBundleReceiver>& self,
                     std::function<void(std::string error)> done);
  // The bytes taken, when kept.
  std::string TakeBytes() { return std::move(bytes_); }

  // The error of a bundle of `size` bytes and that lower-case hexadecimal digest against its
  // listing; empty when both match.
  static std::string Mismatch(const ContentBundleInfo& bundle, std::size_t size,
                              const std::string& sha256);

 private:
  void Open();
  std::string CacheError(const std::string& reason);

  ContentBundleInfo bundle_;
  std::string folder_;
  bool keepBytes_;
  FileIoQueue& io_;
  std::string bytes_;
  std::size_t count_ = 0;
  Sha256Hasher hasher_;
  std::unique_ptr<DurableFileWriter> file_;
  std::optional<std::string> fileError_;  // set once writing failed; nothing more is written
};

}  // namespace platform
