#pragma once
// The session socket's wire records: the two messages the app sends (authenticate, heartbeat) and
// the envelope every server message arrives in. JSON member names are the field names, written in
// field order, `type` first. A text left unset is null; numbers start at 0. An envelope read
// without a payload object carries an empty payload record.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct SessionAuthenticateRequestDto {
  std::optional<std::string> type = std::string("connect.authenticate");
  std::optional<std::string> accessToken;
};
MERVALO_JSON_FIELDS(SessionAuthenticateRequestDto, type, accessToken)

struct SessionHeartbeatRequestDto {
  std::optional<std::string> type = std::string("connection.heartbeat");
  std::int32_t sequence = 0;
};
MERVALO_JSON_FIELDS(SessionHeartbeatRequestDto, type, sequence)

struct SessionSocketPayloadDto {
  std::optional<std::string> sessionId;
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> reconnectToken;
  std::int32_t sequence = 0;
  std::optional<std::string> code;
  std::optional<std::string> message;
};
MERVALO_JSON_FIELDS(SessionSocketPayloadDto, sessionId, userId, playerId, reconnectToken, sequence,
                    code, message)

struct SessionSocketEnvelopeDto {
  std::optional<std::string> type;
  std::optional<std::string> messageId;
  std::optional<std::string> roomId;
  std::int32_t version = 0;
  std::optional<std::string> sentAt;
  SessionSocketPayloadDto payload;
};
MERVALO_JSON_FIELDS(SessionSocketEnvelopeDto, type, messageId, roomId, version, sentAt, payload)

}  // namespace Mervalo::Client::Auth
