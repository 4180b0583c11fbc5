#pragma once
// A scripted HttpClient for unit tests. Every request is recorded in order. An answer scripted for
// the request's method and URL (or the next queued answer) completes it at the next Pump();
// a request with no script stays pending until the test completes it with Complete(). An answer
// body larger than the request's maxBodyBytes completes it as the real client does: failed with
// "Response too large", status 0, no body.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace platform {

class FakeHttpClient final : public HttpClient {
 public:
  // Answers every later request with this method and URL (exact, query included).
  void Answer(std::string method, std::string url, HttpResponse response);
  // Answers the next request that has no scripted answer; queued answers are used in order.
  void AnswerNext(HttpResponse response);
  // Completes a pending request (by its index in Requests()) at the next Pump().
  void Complete(std::size_t index, HttpResponse response);

  const std::vector<HttpRequest>& Requests() const { return requests_; }
  const HttpRequest& Last() const { return requests_.back(); }
  std::size_t Pending() const;

  void Send(HttpRequest request, Completion done) override;
  void Pump() override;
  std::size_t InFlight() const override { return Pending(); }

  // A successful answer with a JSON body.
  static HttpResponse Json(long status, std::string body);

 private:
  struct Entry {
    Completion done;
    bool ready = false;
    bool finished = false;
    HttpResponse response;
  };
  std::vector<HttpRequest> requests_;
  std::vector<Entry> entries_;
  std::map<std::pair<std::string, std::string>, HttpResponse> answers_;
  std::deque<HttpResponse> queued_;
};

}  // namespace platform
