#pragma once
// Error kinds shared across the system.
// InvalidOperationError: a failed REST call, a refused endpoint address, a JSON root that is not an
// object. A failed REST call also carries its HTTP status (0 when no answer) and request path, so
// callers decide on those fields rather than on the message text.
// JsonReaderError: text that is not valid JSON, or a value that cannot be mapped onto its field.
// Its message never quotes the input.

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

class InvalidOperationError : public std::runtime_error {
 public:
  explicit InvalidOperationError(const std::string& message) : std::runtime_error(message) {}
  InvalidOperationError(const std::string& message, long status, std::string path)
      : std::runtime_error(message), status_(status), path_(std::move(path)) {}

  // Set only for a failed REST call.
  std::optional<long> Status() const { return status_; }
  const std::string& Path() const { return path_; }

 private:
  std::optional<long> status_;
  std::string path_;
};

class JsonReaderError : public std::runtime_error {
 public:
  explicit JsonReaderError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
