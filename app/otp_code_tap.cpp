/*
 * Wraps the caller's completion so that a successful answer to the code request is searched for
 * its code before the caller receives it.
 */
#include "app/otp_code_tap.h"

#include <nlohmann/json.hpp>

namespace shell {

void OtpCodeTap::Send(platform::HttpRequest request, Completion done) {
  const bool otpRequest = request.url.ends_with("/api/auth/phone/request-otp");
  inner_.Send(std::move(request),
              [this, otpRequest, done = std::move(done)](platform::HttpResponse response) {
                if (otpRequest && response.success) {
                  // With exceptions turned off, a malformed body becomes a discarded value;
                  // is_object() rejects it and the previous code stays.
                  const auto body = nlohmann::json::parse(response.body, nullptr, false);
                  if (body.is_object() && body.contains("otpCode") && body["otpCode"].is_string())
                    code_ = body["otpCode"].get<std::string>();
                }
                done(std::move(response));
              });
}

}  // namespace shell
