#pragma once
// The on-disk manifest cache under <persistent data>/remote-content: the envelope last applied
// from a fresh source ("manifest.active.json") and the copy made once the lobby opened with it
// ("manifest.last-good.json"). Files hold envelope texts exactly as verified, UTF-8 without
// byte-order mark.
//
// Promotion writes "manifest.tmp.json", fsyncs it and swaps it in with a rollback copy
// ("manifest.active.json.bak", see MervaloCacheFileSwap.h): the new file is renamed over the
// active one, so the active name always holds a whole envelope; if that rename or the backup's
// deletion fails the previous active file is restored. A backup found without an active file is
// restored before the active file is used. The last-known-good copy is replaced atomically
// (written beside it, fsynced, renamed over it). Renames are made durable by fsyncing the folder.
// A crash at any step leaves either the previous or the new envelope complete, never a truncated
// one and never none. Promotions and the last-known-good copy hold the folder's swap lock, so
// processes that share the data folder write the fixed temporary names one at a time.
//
// No operation raises: each gives true, or false with a message. Main thread only. The writes
// run on the file worker (base/file_worker.h), in order: once it is started (the shell), a
// promotion gives true when queued and its failure is logged as a warning when known (a
// last-known-good copy queued after a promotion that failed copies nothing), and a read first
// waits for what is queued.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteManifestCache {
 public:
  static constexpr const char* DirectoryName = "remote-content";
  static constexpr const char* TempManifestFileName = "manifest.tmp.json";
  static constexpr const char* ActiveManifestFileName = "manifest.active.json";
  static constexpr const char* LastKnownGoodManifestFileName = "manifest.last-good.json";
  // A cached manifest is never read past the size a downloaded one may have.
  static constexpr std::size_t MaxManifestBytes = platform::kDefaultMaxBodyBytes;

  static bool PromoteVerifiedManifestJson(std::string_view envelopeJson, std::string& error);
  // False with "Active manifest does not exist." when there is nothing to copy.
  static bool PromoteActiveToLastKnownGood(std::string& error);
  // True with a text that is not blank. False with "Last-known-good manifest does not exist."
  // (the folder is not created), with an empty error for a blank file, or with the read error.
  static bool TryReadLastKnownGoodManifestJson(std::string& envelopeJson, std::string& error);

 private:
  static std::string ResolveCacheDirectory();
  static std::string EnsureCacheDirectory();
};

}  // namespace Mervalo::Client::RemoteContent
