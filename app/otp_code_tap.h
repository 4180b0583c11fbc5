#pragma once
// An HTTP client that passes every request to another and remembers the one-time code the
// development backend puts into its answer to "/api/auth/phone/request-otp" (member "otpCode"),
// so the demo road can type it. A production backend sends no code; then none is known.
// Main thread only.

#include <string>

#include "platform/http.h"

namespace shell {

class OtpCodeTap final : public platform::HttpClient {
 public:
  explicit OtpCodeTap(platform::HttpClient& inner) : inner_(inner) {}

  void Send(platform::HttpRequest request, Completion done) override;
  void Pump() override { inner_.Pump(); }
  std::size_t InFlight() const override { return inner_.InFlight(); }

  // The code of the latest answer ("" before one); each answer replaces it.
  const std::string& latestCode() const { return code_; }

 private:
  platform::HttpClient& inner_;
  std::string code_;
};

}  // namespace shell
