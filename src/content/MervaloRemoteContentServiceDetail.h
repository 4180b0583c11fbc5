#pragma once
// What the service's implementation files share: the log prefix, the fraction clamp and the guard
// that frees the service when a flow leaves by an abnormal exit (an escaping error, or the flow
// being stopped).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/prefs.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/ref.h"

namespace Mervalo::Client::RemoteContent {

inline constexpr const char* kLogPrefix = "[MervaloRemoteContentService] ";

// A reported fraction held to [0, 1]; a NaN or infinite one counts as 0.
inline float ClampFraction(float fraction) {
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
}

struct OperationGuard {
  engine::Ref<MervaloRemoteContentService> service;
  std::uint64_t token = 0;
  OperationGuard(MervaloRemoteContentService* s, std::uint64_t t) : service(s), token(t) {}
  ~OperationGuard();
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
};

}  // namespace Mervalo::Client::RemoteContent
