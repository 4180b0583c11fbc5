/*
 * Turns a time-out setting into a usable request value and runs a GET whose answer arrives through
 * a record owned jointly by the completion callback and the waiting routine.
 */
#include "bootstrap/MervaloLoaderSupport.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Mervalo::Client::RemoteContent {

float ClampLoaderTimeout(float requestTimeoutSeconds) {
  // Written as >= so that NaN, which fails the comparison, becomes 1. Infinity passes here and
  // LoaderRequestTimeout turns it into 1.
  return requestTimeoutSeconds >= 1 ? requestTimeoutSeconds : 1.0f;
}

int LoaderRequestTimeout(float requestTimeoutSeconds) {
  if (!std::isfinite(requestTimeoutSeconds)) return 1;
  const double seconds = std::ceil(static_cast<double>(requestTimeoutSeconds));
  if (seconds < 1) return 1;
  // Compared as double before the cast, because converting a value outside int's range is
  // undefined. 2.1 gives 3; 3e9 gives 2147483647.
  if (seconds > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(seconds);
}

std::optional<MervaloRemoteManifestPayload> CopyOfPayload(
    const MervaloRemoteManifestPayload* payload) {
  if (payload == nullptr) return std::nullopt;
  return *payload;
}

std::shared_ptr<LoaderGet> StartLoaderGet(const std::string& url, float requestTimeoutSeconds,
                                          std::vector<platform::HttpHeader> headers,
                                          std::size_t maxBodyBytes) {
  auto get = std::make_shared<LoaderGet>();
  platform::HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = std::move(headers);
  request.timeoutSeconds = LoaderRequestTimeout(requestTimeoutSeconds);
  request.maxBodyBytes = maxBodyBytes;
  platform::HttpClient::Current().Send(std::move(request), [get](platform::HttpResponse response) {
    // Stored before `done` is set, since the flag tells the waiter that the response can be read.
    get->response = std::move(response);
    get->done = true;
  });
  return get;
}

engine::Routine WaitForLoaderGet(std::shared_ptr<LoaderGet> get) {
  while (!get->done) co_await engine::NextFrame();
}

}  // namespace Mervalo::Client::RemoteContent
