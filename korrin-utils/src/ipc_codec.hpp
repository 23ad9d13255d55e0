// The wire form of the two message families of the session socket, found by
// argument lookup from the typed ends in ipc.hpp.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "client_to_server_msg.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin {

std::string encode_message(const ServerToClientMsg& message);
std::string encode_message(const ClientToServerMsg& message);
Result<ServerToClientMsg> decode_message(std::string_view bytes, std::type_identity<ServerToClientMsg>);
Result<ClientToServerMsg> decode_message(std::string_view bytes, std::type_identity<ClientToServerMsg>);

}  // namespace korrin
