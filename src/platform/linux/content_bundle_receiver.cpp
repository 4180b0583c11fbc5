#include "platform/linux/content_bundle_receiver.h"

#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {

ContentBundleReceiver::ContentBundleReceiver(ContentBundleInfo bundle, std::string cacheFolder,
                                             bool keepBytes)
    : bundle_(std::move(bundle)), folder_(std::move(cacheFolder)), keepBytes_(keepBytes) {
  if (keepBytes_ && bundle_.size > 0) bytes_.reserve(static_cast<std::size_t>(bundle_.size));
}

ContentBundleReceiver::~ContentBundleReceiver() = default;

void ContentBundleReceiver::Open() {
  try {
    CreateDirectories(folder_);
    file_ = std::make_unique<DurableFileWriter>(folder_, bundle_.sha256, ".bundle.tmp");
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

std::string ContentBundleReceiver::Finish() {
  std::string error = Mismatch(bundle_, count_, ToHexLower(hasher_.Finish()));
  if (!error.empty()) return error;
  if (!file_ && !fileError_) Open();  // an empty bundle
  try {
    if (fileError_) throw FileError(*fileError_);
    file_->Commit(JoinPath(folder_, bundle_.sha256 + ".bundle"));
  } catch (const FileError& e) {
    file_.reset();
    return std::string("Unable to cache bundle: ") + e.what();
  }
  file_.reset();
  return {};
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
