#pragma once
// The loader for the downloadable code module and the supplementary metadata it needs.
//
// Code module: a shared library that links the shell's library (libmervalo), so the shell's
// statics exist once. It exports one C symbol, kCodeModuleTableSymbol, a function answering its
// descriptor table: every type that holds static methods by full name, and for each method its
// name, parameter kind and function pointer. Types and methods are looked up only through this
// table. A module lists every static method it wants callable, public or not; two entries with
// one name are an overload, and looking that name up is ambiguous.
//
//   static void Enter(const std::string& payloadJson) { ... }
//   static const platform::CodeModuleMethod kMethods[] = {
//       {"Enter", platform::CodeModuleParameters::OneString, nullptr, &Enter}};
//   static const platform::CodeModuleType kTypes[] = {{"Games.Entry", kMethods, 1}};
//   extern "C" const platform::CodeModuleTable* mervalo_code_module_table() {
//     static const platform::CodeModuleTable table{platform::kCodeModuleAbiVersion, kTypes, 1};
//     return &table;
//   }
//
// LoadModule takes the module image as bytes (Linux: written to a memfd_create file and opened
// with dlopen of /proc/self/fd/N, so nothing touches the disk; where memfd_create is refused (an
// old kernel, a seccomp filter) an unlinked 0600 file in the persistent data folder stands in,
// which no other process can open; the file-fault hook fails the first at the path
// kMemfdStagingName and the second at the folder) and raises CodeModuleError with a
// message when the image is not a loadable library, has no table, or speaks another table
// version. A loaded module stays loaded for the life of the process: the components it
// registered and its statics must outlive every scene that uses them.
//
// Supplementary metadata image (what the module's code needs to know about libraries of the app
// that were compiled ahead of time), little-endian:
//   bytes 0-7   magic "MVAOTMD1"
//   bytes 8-11  format version, 1
//   bytes 12-15 payload length N
//   bytes 16-47 SHA-256 of the payload
//   then N bytes of payload: UTF-8 text; its first line is the library name (not blank), the
//   other lines describe the library (one type name each) and are kept as they are.
// LoadMetadata answers a named result code: Ok; AlreadyLoaded when an image with the same
// library name and the same bytes was loaded before (success too); BadImage (short, wrong magic,
// wrong length, digest mismatch, no name, not UTF-8); UnsupportedVersion; ConflictingImage (the
// library was loaded with other bytes). The mode says whether the image may describe more than the
// app was built with (SuperSet); nothing here is compiled ahead of time, so both modes accept the
// same images, and the mode is kept only so callers state what they mean.
//
// Current() is the Linux loader; tests install a FakeCodeModuleLoader. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/current_service.h"

namespace platform {

inline constexpr std::uint32_t kCodeModuleAbiVersion = 1;
inline constexpr const char* kCodeModuleTableSymbol = "mervalo_code_module_table";
// The path the file-fault hook sees for the anonymous memory file a module image is staged in.
inline constexpr const char* kMemfdStagingName = "memfd:mervalo-code-module";

enum class CodeModuleParameters : std::int32_t {
  None = 0,       // callNoArgs
  OneString = 1,  // callString
  Other = 2,      // any other parameter list; never called
};

struct CodeModuleMethod {
  const char* name;
  CodeModuleParameters parameters;
  void (*callNoArgs)();
  void (*callString)(const std::string& argument);
};

struct CodeModuleType {
  const char* fullName;
  const CodeModuleMethod* methods;
  std::size_t methodCount;
};

struct CodeModuleTable {
  std::uint32_t abiVersion;
  const CodeModuleType* types;
  std::size_t typeCount;
};

using CodeModuleTableFunction = const CodeModuleTable* (*)();

class CodeModuleError : public std::runtime_error {
 public:
  explicit CodeModuleError(const std::string& message) : std::runtime_error(message) {}
};

// A loaded module: its table, and whatever keeps the image mapped.
class LoadedCodeModule {
 public:
  LoadedCodeModule(const CodeModuleTable& table, std::shared_ptr<void> image)
      : table_(&table), image_(std::move(image)) {}

  const CodeModuleTable& table() const { return *table_; }
  // The type of that exact full name, or nullptr.
  const CodeModuleType* FindType(std::string_view fullName) const;
  // The static method of that exact name, or nullptr; CodeModuleError
  // "Ambiguous match found for T.M." when the type lists the name more than once.
  static const CodeModuleMethod* FindStaticMethod(const CodeModuleType& type,
                                                  std::string_view name);

 private:
  const CodeModuleTable* table_;
  std::shared_ptr<void> image_;
};

enum class MetadataLoadResult {
  Ok,
  AlreadyLoaded,
  BadImage,
  UnsupportedVersion,
  ConflictingImage,
};
// "OK", "ALREADY_LOADED", "BAD_IMAGE", "UNSUPPORTED_VERSION", "CONFLICTING_IMAGE".
const char* MetadataLoadResultName(MetadataLoadResult result);

enum class MetadataMode { Consistent, SuperSet };

struct MetadataImage {
  std::string libraryName;
  std::string description;  // the payload after the first line
};
// The image's contents, or the refusal of a malformed one (BadImage, UnsupportedVersion).
MetadataLoadResult ParseMetadataImage(std::string_view bytes, MetadataImage& image);
// An image in the format above (for tools and tests).
std::string BuildMetadataImage(std::string_view libraryName, std::string_view description);

class CodeModuleLoader : public CurrentService<CodeModuleLoader> {
 public:
  virtual ~CodeModuleLoader() = default;

  virtual MetadataLoadResult LoadMetadata(std::string_view image, MetadataMode mode) = 0;
  virtual std::shared_ptr<const LoadedCodeModule> LoadModule(std::string_view image) = 0;

  static CodeModuleLoader& Default();
};

}  // namespace platform
