#pragma once
// The server's request log: a ring of the last requests, bounded in count and in bytes. Each
// entry keeps at most `bodyBytes` of its body (and of the body part of its raw bytes). The newest
// `verbatim` entries are kept exactly as received, for tests that compare bytes; once an entry is
// older it is redacted: credential headers (Authorization, Cookie, ...) and every query, form or
// JSON member whose name marks a secret (tokens, passwords, one-time codes) read "[redacted]"; a
// body that is neither JSON nor a form is replaced by its size. Redaction is one linear pass with
// no recursion, so no nesting depth can exhaust the stack, and a secret is found at any depth.
// Each entry's strings are sized to what it keeps. Not thread-safe: the server holds its lock
// around it.

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "devserver/server.h"

namespace devserver {

class RequestLog {
 public:
  RequestLog(std::size_t capacity, std::size_t verbatim, std::size_t bodyBytes);

  // What the log keeps of a request: made by Prepare (which needs no lock: it reads only the
  // log's settings), added by Add.
  struct Entry {
    Request verbatim;
    // Redacted from the whole request, before either is cut; none when the request holds nothing
    // to redact (no query, body or credential header): the verbatim copy serves for both.
    std::optional<Request> redacted;
  };
  Entry Prepare(const Request& request) const;
  void Add(Entry entry);
  void Add(const Request& request) { Add(Prepare(request)); }
  std::vector<Request> Entries() const;         // oldest first
  std::size_t Count() const { return count_; }  // added since start or the last Clear
  void Clear();

 private:
  std::size_t capacity_, verbatim_, bodyBytes_;
  std::deque<Entry> entries_;
  std::size_t count_ = 0;
};

// A copy of `request` with its credentials replaced by "[redacted]" (raw bytes rebuilt to match;
// params are not copied).
Request Redacted(const Request& request);

}  // namespace devserver
