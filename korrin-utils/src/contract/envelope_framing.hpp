// The two envelopes of the session socket as frame bodies, so that
// `IpcSenderWithContext<ClientToServerMsg>` and the other typed ends carry
// domain messages: one path from domain value to bytes and back.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "client_to_server_msg.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin {

std::string encode_message(const ClientToServerMsg& msg);
std::string encode_message(const ServerToClientMsg& msg);

// Wire decoding and the conversion to the domain form; a failure of either
// is an error of the message, never a partial value.
Result<ClientToServerMsg> decode_message(std::string_view body, std::type_identity<ClientToServerMsg>);
Result<ServerToClientMsg> decode_message(std::string_view body, std::type_identity<ServerToClientMsg>);

}  // namespace korrin
