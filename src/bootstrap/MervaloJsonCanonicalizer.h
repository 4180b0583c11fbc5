#pragma once
// Strict parse of a JSON object text and the canonical text of a parsed value: the exact bytes
// that a manifest's payloadHash and signature cover.
//
// ParseObject: std::invalid_argument "JSON is empty." for blank text; platform::JsonReaderError
// for malformed text, a duplicate member name or nesting deeper than 128; and
// platform::InvalidOperationError "JSON root must be an object." for another root. Only the
// first value is read; whatever follows it is ignored.
// Canonicalize: no white space, members sorted by UTF-16 code units, integers of any size
// exactly, minimal string escapes. A number with a fraction or an exponent raises
// platform::InvalidOperationError "Unsupported manifest JSON token type for canonicalization:
// Float"; a missing token raises std::invalid_argument.

#include <string>
#include <string_view>

#include "base/crypto.h"
#include "base/json_tree.h"

namespace Mervalo::Client::RemoteContent {

class MervaloJsonCanonicalizer {
 public:
  MervaloJsonCanonicalizer() = delete;

  static platform::JsonTree ParseObject(std::string_view json);
  // The same, reading `json` where it lies (platform::ParseFirstValueInPlace).
  static platform::JsonTree ParseObjectInPlace(std::string_view json);
  static std::string Canonicalize(platform::JsonToken token);
  static std::string Canonicalize(const platform::JsonTree& tree);
  static std::string Canonicalize(const platform::JsonTree* tree);
  // The canonical text as UTF-8 bytes, without byte-order mark.
  static platform::Bytes CanonicalizeToUtf8(const platform::JsonTree& tree);
};

}  // namespace Mervalo::Client::RemoteContent
