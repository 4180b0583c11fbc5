#pragma once
// Definitions behind CurrentService<S>; included by the one .cpp that instantiates it for S:
//   template class platform::CurrentService<Prefs>;

#include <utility>

#include "base/current_service.h"

namespace platform {
namespace detail {
template <class S>
S*& InstalledService() {
  static S* service = nullptr;
  return service;
}
}  // namespace detail

template <class S>
S& CurrentService<S>::Current() {
  S* installed = detail::InstalledService<S>();
  return installed != nullptr ? *installed : S::Default();
}

template <class S>
S* CurrentService<S>::SetCurrent(S* service) {
  return std::exchange(detail::InstalledService<S>(), service);
}

}  // namespace platform
