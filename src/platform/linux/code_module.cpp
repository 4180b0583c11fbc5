#include "platform/code_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "base/crypto.h"
#include "base/current_service_impl.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"

namespace platform {
template class CurrentService<CodeModuleLoader>;

namespace {

constexpr std::string_view kMetadataMagic = "MVAOTMD1";
constexpr std::uint32_t kMetadataVersion = 1;
constexpr std::size_t kMetadataHeaderSize = 8 + 4 + 4 + kSha256ByteLength;

std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void AppendU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Closes a descriptor it owns.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void StagingFailed(int error) {
  throw CodeModuleError(std::string("Code module image could not be staged: ") +
                        std::strerror(error));
}

// A file no other process can open, for the module image: an anonymous memory file, or where
// the kernel or a sandbox refuses memfd_create, an unlinked file (0600) in the private data folder.
int StageDescriptor() {
  if (!FileFaultInjected(FileStep::OpenForWrite, std::string(kMemfdStagingName))) {
    const int fd = ::memfd_create("mervalo-code-module", MFD_CLOEXEC);
    if (fd >= 0) return fd;
  }
  const std::string folder = PersistentDataPath();
  if (FileFaultInjected(FileStep::OpenForWrite, folder)) StagingFailed(EIO);
  try {
    CreateDirectories(folder);
  } catch (const FileError& e) {
    StagingFailed(e.code() != 0 ? e.code() : EIO);
  }
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // No O_TMPFILE on this file system: a unique name, removed at once.
  std::string path = JoinPath(folder, ".mervalo-code-module.XXXXXX");
  fd = ::mkostemp(path.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) StagingFailed(errno);
  ::unlink(path.c_str());
  return fd;
}

class LinuxCodeModuleLoader final : public CodeModuleLoader {
 public:
  MetadataLoadResult LoadMetadata(std::string_view bytes, MetadataMode) override {
    MetadataImage image;
    const MetadataLoadResult parsed = ParseMetadataImage(bytes, image);
    if (parsed != MetadataLoadResult::Ok) return parsed;
    auto [it, added] = loaded_.try_emplace(image.libraryName, std::string(bytes));
    if (added) return MetadataLoadResult::Ok;
    return it->second == bytes ? MetadataLoadResult::AlreadyLoaded
                               : MetadataLoadResult::ConflictingImage;
  }

  std::shared_ptr<const LoadedCodeModule> LoadModule(std::string_view bytes) override {
    FileDescriptor file;
    file.fd = StageDescriptor();
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw CodeModuleError(std::string("Code module image could not be staged: ") +
                              std::strerror(errno));
      written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file.fd);
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      throw CodeModuleError(std::string("Code module image could not be loaded: ") +
                            (reason ? reason : "unknown error"));
    }
    // The descriptor stays open as long as the library is loaded (for good, see header): the
    // dynamic loader knows a library by its path, and a reused descriptor number would make a
    // later image's path equal to this one's and answer this library again.
    const int keptOpen = std::exchange(file.fd, -1);
    auto function =
        reinterpret_cast<CodeModuleTableFunction>(::dlsym(handle, kCodeModuleTableSymbol));
    if (function == nullptr)
      throw CodeModuleError(std::string("Code module image has no descriptor table (") +
                            kCodeModuleTableSymbol + ").");
    const CodeModuleTable* table = function();
    if (table == nullptr || table->abiVersion != kCodeModuleAbiVersion)
      throw CodeModuleError("Code module descriptor table version " +
                            std::to_string(table ? table->abiVersion : 0) + " is not supported.");
    (void)keptOpen;
    return std::make_shared<LoadedCodeModule>(*table, std::shared_ptr<void>(handle, [](void*) {}));
  }

 private:
  std::map<std::string, std::string, std::less<>> loaded_;  // library name -> image bytes
};

}  // namespace

const CodeModuleType* LoadedCodeModule::FindType(std::string_view fullName) const {
  for (std::size_t i = 0; i < table_->typeCount; ++i) {
    const CodeModuleType& type = table_->types[i];
    if (type.fullName != nullptr && fullName == type.fullName) return &type;
  }
  return nullptr;
}

const CodeModuleMethod* LoadedCodeModule::FindStaticMethod(const CodeModuleType& type,
                                                           std::string_view name) {
  const CodeModuleMethod* found = nullptr;
  for (std::size_t i = 0; i < type.methodCount; ++i) {
    const CodeModuleMethod& method = type.methods[i];
    if (method.name == nullptr || name != method.name) continue;
    if (found != nullptr)
      throw CodeModuleError("Ambiguous match found for " + std::string(type.fullName) + "." +
                            std::string(name) + ".");
    found = &method;
  }
  return found;
}

const char* MetadataLoadResultName(MetadataLoadResult result) {
  switch (result) {
    case MetadataLoadResult::Ok:
      return "OK";
    case MetadataLoadResult::AlreadyLoaded:
      return "ALREADY_LOADED";
    case MetadataLoadResult::BadImage:
      return "BAD_IMAGE";
    case MetadataLoadResult::UnsupportedVersion:
      return "UNSUPPORTED_VERSION";
    case MetadataLoadResult::ConflictingImage:
      return "CONFLICTING_IMAGE";
  }
  return "UNKNOWN";
}

MetadataLoadResult ParseMetadataImage(std::string_view bytes, MetadataImage& image) {
  if (bytes.size() < kMetadataHeaderSize || bytes.substr(0, 8) != kMetadataMagic)
    return MetadataLoadResult::BadImage;
  if (ReadU32(bytes, 8) != kMetadataVersion) return MetadataLoadResult::UnsupportedVersion;
  const std::uint32_t length = ReadU32(bytes, 12);
  if (bytes.size() - kMetadataHeaderSize != length) return MetadataLoadResult::BadImage;
  const std::string_view payload = bytes.substr(kMetadataHeaderSize);
  const std::string_view digest = bytes.substr(16, kSha256ByteLength);
  const Bytes expected(digest.begin(), digest.end());
  if (!FixedTimeEquals(Sha256(payload), expected) || !Text::IsValidUtf8(payload))
    return MetadataLoadResult::BadImage;
  const std::size_t lineEnd = payload.find('\n');
  std::string name = Text::Trim(payload.substr(0, lineEnd));
  if (name.empty()) return MetadataLoadResult::BadImage;
  image.libraryName = std::move(name);
  image.description =
      lineEnd == std::string_view::npos ? std::string() : std::string(payload.substr(lineEnd + 1));
  return MetadataLoadResult::Ok;
}

std::string BuildMetadataImage(std::string_view libraryName, std::string_view description) {
  std::string payload(libraryName);
  payload += '\n';
  payload += description;
  std::string out(kMetadataMagic);
  AppendU32(out, kMetadataVersion);
  AppendU32(out, static_cast<std::uint32_t>(payload.size()));
  const Bytes digest = Sha256(payload);
  out.append(digest.begin(), digest.end());
  out += payload;
  return out;
}

CodeModuleLoader& CodeModuleLoader::Default() {
  static LinuxCodeModuleLoader loader;
  return loader;
}

}  // namespace platform
