#include "platform/linux/content_bundle_receiver.h"

#include <cstring>
#include <utility>

#include "base/file_io_queue.h"
#include "base/files.h"
#include "base/text.h"

namespace platform {

ContentBundleReceiver::ContentBundleReceiver(ContentBundleInfo bundle, std::string cacheFolder,
                                             bool keepBytes, FileIoQueue& io)
    // No room is reserved from the listed size: a catalog may list any size; the bytes that do
    // arrive are capped by it.
    : bundle_(std::move(bundle)), folder_(std::move(cacheFolder)), keepBytes_(keepBytes), io_(io) {}

ContentBundleReceiver::~ContentBundleReceiver() = default;

void ContentBundleReceiver::Open() {
  try {
    CreateDirectories(folder_);
    file_ = std::make_unique<DurableFileWriter>(folder_, bundle_.sha256, ".bundle.tmp", &io_);
  } catch (const FileError& e) {
    fileError_ = e.what();
  }
}

void ContentBundleReceiver::Take(std::string_view bytes) {
  count_ += bytes.size();
  hasher_.Update(bytes);
  if (keepBytes_) bytes_.append(bytes);
  if (!file_ && !fileError_) Open();
  if (!file_) return;
  try {
    file_->Append(bytes);
  } catch (const FileError& e) {
    fileError_ = e.what();
    file_.reset();  // removes the torn temporary
  }
}

std::string ContentBundleReceiver::CacheError(const std::string& reason) {
  file_.reset();  // removes the temporary
  return "Unable to cache bundle: " + reason;
}

void ContentBundleReceiver::Finish(const std::shared_ptr<ContentBundleReceiver>& self,
                                   std::function<void(std::string)> done) {
  ContentBundleReceiver& r = *self;
  std::string error = Mismatch(r.bundle_, r.count_, ToHexLower(r.hasher_.Finish()));
  if (!error.empty()) return done(error);
  if (!r.file_ && !r.fileError_) r.Open();  // an empty bundle
  if (r.fileError_) return done(r.CacheError(*r.fileError_));
  int fd = -1;
  try {
    fd = r.file_->WriteOut();
  } catch (const FileError& e) {
    return done(r.CacheError(e.what()));
  }
  r.io_.Sync(fd, [self, done = std::move(done)](int syncError) {
    ContentBundleReceiver& r = *self;
    if (syncError != 0)
      return done(r.CacheError(std::string("File ") + FileStepName(FileStep::Sync) +
                               " failed for '" + r.file_->TemporaryPath() +
                               "': " + std::strerror(syncError)));
    try {
      r.file_->CommitSynced(JoinPath(r.folder_, r.bundle_.sha256 + ".bundle"));
    } catch (const FileError& e) {
      return done(r.CacheError(e.what()));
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
