#pragma once
// One bundle of a catalog as its bytes arrive from the network: counted, hashed and written to a
// temporary of its own in the cache folder (and kept in memory when the caller asks), so that no
// second pass over the bytes is needed. Finish() checks the count and the SHA-256 against the
// catalog's listing and only then names the cache file "<sha>.bundle", once the temporary's fsync
// has succeeded: a cached bundle is always whole and verified. Writes and fsync go through a
// FileIoQueue, so the main thread does not wait for the disk. A failure to write is kept and
// reported by Finish after the checks, so a bundle that does not match its listing says so
// whatever the cache folder does. A receiver told to keep the bytes when the cache cannot take
// them starts keeping them when the cache file cannot be made at all (a read-only or full
// folder), so a verified bundle can still be used from memory.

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
                        FileIoQueue& io, bool keepIfUncached = false);
  ~ContentBundleReceiver();
  ContentBundleReceiver(const ContentBundleReceiver&) = delete;
  ContentBundleReceiver& operator=(const ContentBundleReceiver&) = delete;

  // Takes the next bytes; never raises.
  void Take(std::string_view bytes);
  // The outcome of a bundle: `error` is empty when it is checked and cached. A bundle that matches
  // its listing but could not be cached has `verified` set and the errno of the cache failure in
  // `code` (0 when unknown).
  struct Outcome {
    std::string error;
    bool verified = false;
    int code = 0;
  };
  // Once every byte has arrived: `done` gets the outcome; at once for an error found before the
  // fsync, else from the queue's Poll(). The receiver stays alive until then.
  static void Finish(const std::shared_ptr<ContentBundleReceiver>& self,
                     std::function<void(Outcome)> done);
  // The bytes taken, when kept.
  bool KeptBytes() const { return keepBytes_; }
  std::string TakeBytes() { return std::move(bytes_); }

  // The error of a bundle of `size` bytes and that lower-case hexadecimal digest against its
  // listing; empty when both match.
  static std::string Mismatch(const ContentBundleInfo& bundle, std::size_t size,
                              const std::string& sha256);

 private:
  void Open();
  Outcome CacheError(const std::string& reason, int code);

  ContentBundleInfo bundle_;
  std::string folder_;
  bool keepBytes_;
  bool keepIfUncached_;
  FileIoQueue& io_;
  std::string bytes_;
  std::size_t count_ = 0;
  Sha256Hasher hasher_;
  std::unique_ptr<DurableFileWriter> file_;
  std::optional<std::string> fileError_;  // set once writing failed; nothing more is written
  int fileErrorCode_ = 0;
};

}  // namespace platform
