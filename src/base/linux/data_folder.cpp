#include "base/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"

namespace platform {
namespace {

constexpr std::string_view kTag = "[DataFolder] ";
// Deep enough for every cache; a deeper tree is not ours.
constexpr int kMaxDepth = 8;

bool& NoticePending() {
  static bool pending = false;
  return pending;
}
std::string& Notice() {
  static std::string text;
  return text;
}

bool OpenToOthers(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

// Narrows the folders and files of ours below `folder` to 0700 / 0600; links are not followed
// and what belongs to another user is left as it is.
void NarrowTree(const std::string& folder, int depth) {
  if (depth > kMaxDepth) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string path = entry.path().string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    // Only the group's and others' bits go; the owner's stay as they were.
    if ((S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) && (info.st_mode & 077) != 0)
      ::chmod(path.c_str(), info.st_mode & 0700);
    if (S_ISDIR(info.st_mode)) NarrowTree(path, depth + 1);
  }
}

// Why `path` (a store's file or folder) cannot be trusted; "" when it can or is missing.
std::string Distrust(const std::string& path, bool folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "";
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    return "\"" + path + "\" is not a plain " + (folder ? "folder" : "file");
  if (info.st_uid != ::geteuid()) return "\"" + path + "\" belongs to another user";
  if (OpenToOthers(info.st_mode)) return "\"" + path + "\" can be written by other users";
  return "";
}

// Renames an untrusted file of a private folder aside, so that the next run starts clean.
void SetAside(const std::string& path) {
  const std::string aside = path + ".untrusted";
  std::error_code ignored;
  std::filesystem::remove_all(aside, ignored);
  std::filesystem::rename(path, aside, ignored);
}

// 0 when the folder can be written; else the reason's errno.
int WriteError(const std::string& folder) {
  if (FileFaultInjected(FileStep::OpenForWrite, folder)) return EROFS;
  return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

DataFolderCheck Found(DataFolderAccess access, std::string problem) {
  return {access, std::move(problem)};
}

}  // namespace

DataFolderCheck CheckDataFolder(const std::string& folder) {
  try {
    CreateDirectories(folder);
  } catch (const FileError& error) {
    return Found(DataFolderAccess::ReadOnly, error.what());
  }
  const std::string ownProblem = Distrust(folder, true);
  if (!ownProblem.empty()) {
    // Later runs find a folder of ours closed; a shared one (sticky, as /tmp) is not ours to close.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & S_ISVTX) == 0)
      ::chmod(folder.c_str(), 0700);
    return Found(DataFolderAccess::Untrusted, ownProblem);
  }
  if (const int error = WriteError(folder); error != 0)
    return Found(DataFolderAccess::ReadOnly,
                 "\"" + folder + "\" cannot be written (" + std::strerror(error) + ")");
  ::chmod(folder.c_str(), 0700);
  const std::string prefs = JoinPath(folder, kPrefsFileName);
  const std::string credentials = JoinPath(folder, kCredentialFolderName);
  std::string problem;
  for (const std::string& path : {prefs, prefs + "-wal", prefs + "-shm", prefs + "-journal",
                                  credentials + "/credentials.json"}) {
    const std::string found = Distrust(path, false);
    if (found.empty()) continue;
    if (problem.empty()) problem = found;
    SetAside(path);
  }
  if (const std::string found = Distrust(credentials, true); !found.empty()) {
    if (problem.empty()) problem = found;
    SetAside(credentials);
  }
  NarrowTree(folder, 0);
  if (!problem.empty()) return Found(DataFolderAccess::Untrusted, problem);
  return {};
}

const DataFolderCheck& PersistentDataFolder() {
  static const DataFolderCheck check = [] {
    DataFolderCheck found = CheckDataFolder(PersistentDataPath());
    if (found.access == DataFolderAccess::ReadOnly) {
      Log::Warning(std::string(kTag) + "The data folder is read-only: " + found.problem +
                   ". Saved data is read, but nothing will be saved on this device.");
      Notice() = "This device's storage cannot be written: nothing will be saved on this device.";
    } else if (found.access == DataFolderAccess::Untrusted) {
      Log::Warning(std::string(kTag) + "The data folder is not trusted: " + found.problem +
                   ". Running without a saved session; nothing will be saved on this device.");
      Notice() =
          "The app's data folder is open to other users: nothing will be saved on this "
          "device.";
    }
    NoticePending() = !Notice().empty();
    return found;
  }();
  return check;
}

std::string NothingSavedNotice() {
  PersistentDataFolder();
  return Notice();
}

std::string TakeNothingSavedNotice() {
  PersistentDataFolder();
  if (!NoticePending()) return "";
  NoticePending() = false;
  return Notice();
}

}  // namespace platform
