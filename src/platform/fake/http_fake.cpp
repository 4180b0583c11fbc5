/*
 * Answers requests from scripts and runs their completions only inside Pump. Send stores each
 * request and its entry at the same index of two lists, attaching an answer if one is scripted;
 * Complete can attach one later. Entries stay after delivery, so indexes never shift.
 */
#include "platform/fake/http_fake.h"

#include <stdexcept>

namespace platform {

void FakeHttpClient::Answer(std::string method, std::string url, HttpResponse response) {
  answers_[{std::move(method), std::move(url)}] = std::move(response);
}

void FakeHttpClient::AnswerNext(HttpResponse response) { queued_.push_back(std::move(response)); }

void FakeHttpClient::Complete(std::size_t index, HttpResponse response) {
  // An index with no request behind it makes at() throw std::out_of_range.
  Entry& entry = entries_.at(index);
  if (entry.finished || entry.ready)
    throw std::logic_error("FakeHttpClient: request already answered");
  entry.response = std::move(response);
  entry.ready = true;
}

std::size_t FakeHttpClient::Pending() const {
  std::size_t count = 0;
  // A request whose answer is ready still counts until Pump collects it.
  for (const auto& entry : entries_) count += entry.finished ? 0 : 1;
  return count;
}

void FakeHttpClient::Send(HttpRequest request, Completion done) {
  Entry entry;
  entry.done = std::move(done);
  if (auto it = answers_.find({request.method, request.url}); it != answers_.end()) {
    // Copied rather than moved, so the script can answer the same request again.
    entry.response = it->second;
    entry.ready = true;
  } else if (!queued_.empty()) {
    entry.response = std::move(queued_.front());
    queued_.pop_front();
    entry.ready = true;
  }
  requests_.push_back(std::move(request));
  entries_.push_back(std::move(entry));
}

void FakeHttpClient::Pump() {
  // Completions run after the scan because one may call Send, which can reallocate entries_ and
  // leave the loop's reference dangling. A request sent that way waits for the next Pump.
  std::vector<std::pair<Completion, HttpResponse>> completed;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (entry.ready && !entry.finished) {
      entry.finished = true;
      // The request's answer cap holds as it does in the real client.
      if (entry.response.body.size() > requests_[i].maxBodyBytes)
        entry.response = HttpResponse{false, 0, "Response too large", {}, {}};
      completed.emplace_back(std::move(entry.done), std::move(entry.response));
    }
  }
  for (auto& [done, response] : completed) {
    if (done) done(std::move(response));
  }
}

HttpResponse FakeHttpClient::Json(long status, std::string body) {
  HttpResponse response;
  response.status = status;
  // So 204 succeeds, while 404 fails but keeps its body.
  response.success = status > 0 && status < 400;
  response.body = std::move(body);
  response.headers.push_back({"Content-Type", "application/json"});
  return response;
}

}  // namespace platform
