#include "platform/linux/file_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace platform {
namespace {

constexpr std::string_view kTag = "[CredentialStore] ";

std::string ErrnoText(int error) { return std::strerror(error); }

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileCredentialStore::FileCredentialStore(std::string folder) : folder_(std::move(folder)) {}

bool FileCredentialStore::EnsureFolder() {
  std::error_code error;
  const auto parent = std::filesystem::path(folder_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    Log::Error(std::string(kTag) + "Could not create the credential folder (" + ErrnoText(errno) +
               ").");
    return false;
  }
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    Log::Error(std::string(kTag) + "The credential folder is not a directory.");
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) {
    Log::Error(std::string(kTag) + "Could not make the credential folder private (" +
               ErrnoText(errno) + ").");
    return false;
  }
  return true;
}

bool FileCredentialStore::Load(Entries& entries) const {
  entries.clear();
  const int fd = ::open(FilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (!reportedUnreadable_)
      Log::Error(std::string(kTag) + "Cannot read the credential file (" + ErrnoText(errno) +
                 "); treating it as empty.");
    reportedUnreadable_ = true;
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
  if (!tree.is_object()) {
    if (!reportedUnreadable_)
      Log::Error(std::string(kTag) + "The credential file is malformed; treating it as empty.");
    reportedUnreadable_ = true;
    return false;
  }
  for (const auto& [key, value] : tree.items())
    if (value.is_string()) entries.emplace(key, value.get<std::string>());
  return true;
}

bool FileCredentialStore::Store(const Entries& entries) {
  if (!EnsureFolder()) return false;
  std::string text;
  try {
    nlohmann::json tree = nlohmann::json::object();
    for (const auto& [key, value] : entries) tree[key] = value;
    text = tree.dump();
  } catch (const nlohmann::json::exception&) {
    Log::Error(std::string(kTag) + "Could not write the credential file (a value is not UTF-8).");
    return false;
  }
  // Temporaries left by an interrupted write hold old secrets; they are never read, so drop them.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
    if (entry.path().filename().string().starts_with(".credentials."))
      std::filesystem::remove(entry.path(), ignored);
  std::string temp = folder_ + "/.credentials.XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Log::Error(std::string(kTag) + "Could not write the credential file (" + ErrnoText(errno) +
               ").");
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), FilePath().c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Log::Error(std::string(kTag) + "Could not write the credential file (" + ErrnoText(error) +
               ").");
    return false;
  }
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  reportedUnreadable_ = false;
  return true;
}

std::optional<std::string> FileCredentialStore::Read(std::string_view key) const {
  Entries entries;
  Load(entries);
  const auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

bool FileCredentialStore::Write(std::string_view key, std::string_view value) {
  Entries entries;
  Load(entries);
  entries.insert_or_assign(std::string(key), std::string(value));
  return Store(entries);
}

bool FileCredentialStore::Delete(std::string_view key) {
  Entries entries;
  Load(entries);
  const auto it = entries.find(key);
  if (it == entries.end()) return true;
  entries.erase(it);
  return Store(entries);
}

}  // namespace platform
