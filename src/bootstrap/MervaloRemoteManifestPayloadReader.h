#pragma once
// Maps a parsed payload object onto MervaloRemoteManifestPayload.
//
// Each field takes the member of exactly its name, else the first member whose name differs from
// it only in ASCII letter case; other members are ignored; a field without a member, or with JSON
// null, keeps its default (a game entry without "enabled" is enabled). Arrays are built element
// by element. A value that does not convert (another JSON type, a number outside the 32-bit
// range, a fraction, a null array element) raises platform::JsonReaderError naming the field,
// never quoting the input.

#include "backend/MervaloRemoteManifestPayload.h"
#include "base/json_tree.h"

namespace Mervalo::Client::RemoteContent {

MervaloRemoteManifestPayload ReadMervaloRemoteManifestPayload(platform::JsonToken object);

}  // namespace Mervalo::Client::RemoteContent
