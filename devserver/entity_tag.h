#pragma once
// Entity tags for the content routes, so a client or a cache in front can ask "has it changed?".
// EntityTagOf gives a strong tag for a byte string (a quoted part of its SHA-256);
// WithEntityTag adds it to a 200 answer, or answers 304 (no body, the tag kept) when the
// request's If-None-Match lists that tag (weak comparison, "W/" ignored) or "*".

#include <string>
#include <string_view>

#include "devserver/server.h"

namespace devserver {

std::string EntityTagOf(std::string_view bytes);
// True when an If-None-Match value names `tag`; linear in the value.
bool NoneMatchNames(std::string_view ifNoneMatch, std::string_view tag);
Response WithEntityTag(const Request& request, Response answer, const std::string& tag);

}  // namespace devserver
