#pragma once
// The credential store on Linux: one JSON object of strings in "<folder>/credentials.json",
// where the folder is created with mode 0700 (and narrowed to it when found wider) and the file
// has mode 0600. Every change rewrites the file atomically: a temporary file in the same folder
// is written, flushed with fsync, renamed over the old one, and the folder is synced. Symbolic
// links in place of the file are not followed; temporaries left by an interrupted write are
// deleted by the next write. An unreadable or malformed file reads as empty
// (logged once, without its contents) and is replaced by the next write.

#include <map>
#include <optional>
#include <string>

#include "platform/credentials.h"

namespace platform {

class FileCredentialStore final : public CredentialStore {
 public:
  // `folder` is the private directory that holds the file.
  explicit FileCredentialStore(std::string folder);

  std::optional<std::string> Read(std::string_view key) const override;
  bool Write(std::string_view key, std::string_view value) override;
  bool Delete(std::string_view key) override;

  std::string FilePath() const { return folder_ + "/credentials.json"; }

 private:
  using Entries = std::map<std::string, std::string, std::less<>>;
  bool Load(Entries& entries) const;
  bool Store(const Entries& entries);
  bool EnsureFolder();

  std::string folder_;
  mutable bool reportedUnreadable_ = false;
};

}  // namespace platform
