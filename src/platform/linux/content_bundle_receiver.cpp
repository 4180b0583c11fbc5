#include "platform/linux/content_bundle_receiver.h"

#include <cstring>
#include <utility>

#include "base/file_io_queue.h"
#include "base/files.h"
#include "base/text.h"

namespace platform {

ContentBundleReceiver::ContentBundleReceiver(ContentBundleInfo bundle, std::string cacheFolder,
                                             bool keepBytes, FileIoQueue& io, bool keepIfUncached)
    // No room is reserved from the listed size: a catalog may list any size; the bytes that do
    // arrive are capped by it.
    : bundle_(std::move(bundle)),
      folder_(std::move(cacheFolder)),
      keepBytes_(keepBytes),
      keepIfUncached_(keepIfUncached),
      io_(io) {}

ContentBundleReceiver::~ContentBundleReceiver() = default;

void ContentBundleReceiver::Open() {
  try {
    CreateDirectories(folder_);
    file_ = std::make_unique<DurableFileWriter>(folder_, bundle_.sha256, ".bundle.tmp", &io_);
  } catch (const FileError& e) {
    fileError_ = e.what();
    fileErrorCode_ = e.code();
    // Nothing has been taken yet: every byte can still be kept.
    if (keepIfUncached_ && count_ == 0) keepBytes_ = true;
  }
}

void ContentBundleReceiver::Take(std::string_view bytes) {
  if (!file_ && !fileError_) Open();
  count_ += bytes.size();
  hasher_.Update(bytes);
  if (keepBytes_) bytes_.append(bytes);
  if (!file_) return;
  try {
    file_->Append(bytes);
  } catch (const FileError& e) {
    fileError_ = e.what();
    fileErrorCode_ = e.code();
    file_.reset();  // removes the torn temporary
  }
}

ContentBundleReceiver::Outcome ContentBundleReceiver::CacheError(const std::string& reason,
                                                                 int code) {
  file_.reset();  // removes the temporary
  return {"Unable to cache bundle: " + reason, true, code};
}

void ContentBundleReceiver::Finish(const std::shared_ptr<ContentBundleReceiver>& self,
                                   std::function<void(Outcome)> done) {
  ContentBundleReceiver& r = *self;
  std::string error = Mismatch(r.bundle_, r.count_, ToHexLower(r.hasher_.Finish()));
  if (!error.empty()) return done({std::move(error), false, 0});
  if (!r.file_ && !r.fileError_) r.Open();  // an empty bundle
  if (r.fileError_) return done(r.CacheError(*r.fileError_, r.fileErrorCode_));
  int fd = -1;
  try {
    fd = r.file_->WriteOut();
  } catch (const FileError& e) {
    return done(r.CacheError(e.what(), e.code()));
  }
  r.io_.Sync(fd, [self, done = std::move(done)](int syncError) {
    ContentBundleReceiver& r = *self;
    if (syncError != 0)
      return done(r.CacheError(std::string("File ") + FileStepName(FileStep::Sync) +
                                   " failed for '" + r.file_->TemporaryPath() +
                                   "': " + std::strerror(syncError),
                               syncError));
    try {
      r.file_->CommitSynced(JoinPath(r.folder_, r.bundle_.sha256 + ".bundle"));
    } catch (const FileError& e) {
      return done(r.CacheError(e.what(), e.code()));
    }
    r.file_.reset();
    done({});
  });
}

std::string ContentBundleReceiver::Mismatch(const ContentBundleInfo& bundle, std::size_t size,
                                            const std::string& sha256) {
  if (static_cast<std::int64_t>(size) != bundle.size)
    return "Bundle " + bundle.location.primaryKey + " has " + std::to_string(size) +
           " bytes; the catalog lists " + std::to_string(bundle.size);
  if (sha256 != bundle.sha256)
    return "Bundle " + bundle.location.primaryKey + " does not match its SHA-256";
  return {};
}

}  // namespace platform
