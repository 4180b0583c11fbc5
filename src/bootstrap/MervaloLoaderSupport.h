#pragma once
// What the metadata and code-module loaders share: their request time-out rule and a GET that a
// per-frame routine waits on.
//
//   auto get = StartLoaderGet(url, timeoutSeconds);
//   co_await WaitForLoaderGet(get);
//
// The request goes through platform::HttpClient::Current() with no extra headers. If the routine
// stops first, the completion lands in the shared record and nothing else. Code modules and
// metadata files are downloaded with kLoaderFileMaxBytes as their answer cap.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/MervaloRemoteManifestPayload.h"
#include "engine/routine.h"
#include "platform/http.h"

namespace Mervalo::Client::RemoteContent {

// The answer cap of a code module or metadata file download.
inline constexpr std::size_t kLoaderFileMaxBytes = std::size_t{64} << 20;

// A constructor's time-out: below 1 (or not a number) becomes 1.
float ClampLoaderTimeout(float requestTimeoutSeconds);
// The time-out of each request: the ceiling in whole seconds, at least 1; infinity gives 1.
int LoaderRequestTimeout(float requestTimeoutSeconds);

// The payload a routine keeps for itself (the manifest state may change while it runs).
std::optional<MervaloRemoteManifestPayload> CopyOfPayload(
    const MervaloRemoteManifestPayload* payload);

struct LoaderGet {
  bool done = false;
  platform::HttpResponse response;
  // Succeeded with a body.
  bool HasBody() const { return done && response.success && !response.body.empty(); }
};

// `headers` go out as given (the loaders send none); the answer is capped at `maxBodyBytes`.
std::shared_ptr<LoaderGet> StartLoaderGet(
    const std::string& url, float requestTimeoutSeconds,
    std::vector<platform::HttpHeader> headers = {},
    std::size_t maxBodyBytes = platform::kDefaultMaxBodyBytes);
// Ends in the first routine step after the answer arrived. (A plain loop, not a waiting lambda:
// this compiler mishandles a capturing lambda temporary inside a co_await expression.)
engine::Routine WaitForLoaderGet(std::shared_ptr<LoaderGet> get);

}  // namespace Mervalo::Client::RemoteContent
