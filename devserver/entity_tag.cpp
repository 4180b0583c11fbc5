/*
 * Derives a tag from a body's hash and swaps a 200 answer for an empty 304 when the request's
 * condition already names that tag.
 */
#include "devserver/entity_tag.h"

#include "base/crypto.h"

namespace devserver {

std::string EntityTagOf(std::string_view bytes) {
  return "\"" + platform::ToHexLower(platform::Sha256(bytes)).substr(0, 32) + "\"";
}

bool NoneMatchNames(std::string_view value, std::string_view tag) {
  std::size_t at = 0;
  auto space = [&] {
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == ',')) ++at;
  };
  space();
  while (at < value.size()) {
    if (value[at] == '*') return true;
    // Skipping the prefix lets W/"abc" match "abc"; the bounds check below covers a value that
    // ends right after it.
    if (value.substr(at, 2) == "W/") at += 2;
    if (at >= value.size() || value[at] != '"') return false;  // not an entity tag list
    std::size_t close = value.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    // Both quotes are part of the comparison, as they are in the tags EntityTagOf makes.
    if (value.substr(at, close + 1 - at) == tag) return true;
    at = close + 1;
    space();
  }
  return false;
}

Response WithEntityTag(const Request& request, Response answer, const std::string& tag) {
  // Other statuses pass through untagged, so an error never becomes a 304.
  if (answer.status != 200) return answer;
  const auto* condition = request.Header("If-None-Match");
  if (condition && NoneMatchNames(condition->value, tag)) return Response{304, {}, {{"ETag", tag}}};
  answer.headers.push_back({"ETag", tag});
  return answer;
}

}  // namespace devserver
