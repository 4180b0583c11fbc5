#pragma once
// What the phone one-time-code panel needs from the login flow. MervaloLoginFlow implements it
// (a component deriving from both engine::Component and this interface); the panel's `loginFlow`
// field names that component.
// - GetOrCreateLoginDeviceId: the device identity both phone requests carry.
// - CompleteExternalLoginAsync: saves the session of a finished phone login and enters the lobby;
//   a failure fails the task and the panel shows it.
// Main thread only.

#include <string>

#include "backend/dto/AuthDtos.h"
#include "engine/task.h"

namespace Mervalo::Client::Auth {

class MervaloOtpLoginHost {
 public:
  virtual ~MervaloOtpLoginHost() = default;
  virtual std::string GetOrCreateLoginDeviceId() = 0;
  virtual engine::Task<void> CompleteExternalLoginAsync(const LoginResponseDto& login,
                                                        const std::string& deviceId) = 0;
};

}  // namespace Mervalo::Client::Auth
