#pragma once
// The payload record as the compact JSON text a code module's entry receives: every field in
// declaration order under its own name, absent values as null, booleans as true and false,
// integers in decimal, game entries as objects with their fields in order, strings in the
// canonical string form, no white space. Members the record lacks are not written.

#include <string>

#include "backend/MervaloRemoteManifestPayload.h"

namespace Mervalo::Client::RemoteContent {

std::string WriteMervaloRemoteManifestPayload(const MervaloRemoteManifestPayload& payload);

}  // namespace Mervalo::Client::RemoteContent
