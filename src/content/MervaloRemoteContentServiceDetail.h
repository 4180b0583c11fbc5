#pragma once
// What the service's implementation files share: the log prefix and the guard that frees the
// service when a flow leaves by an abnormal exit (an escaping error, or the flow being stopped).

#include <cstdint>

#include "content/MervaloRemoteContentService.h"
#include "engine/ref.h"
#include "platform/prefs.h"

namespace Mervalo::Client::RemoteContent {

inline constexpr const char* kLogPrefix = "[MervaloRemoteContentService] ";

struct OperationGuard {
  engine::Ref<MervaloRemoteContentService> service;
  std::uint64_t token = 0;
  OperationGuard(MervaloRemoteContentService* s, std::uint64_t t) : service(s), token(t) {}
  ~OperationGuard();
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
};

}  // namespace Mervalo::Client::RemoteContent
