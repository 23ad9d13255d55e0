#include "contract/envelope_framing.hpp"

#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin {

std::string encode_message(const ClientToServerMsg& msg) {
  return contract::encode(contract::client_msg_to_proto(msg));
}

std::string encode_message(const ServerToClientMsg& msg) {
  return contract::encode(contract::server_msg_to_proto(msg));
}

Result<ClientToServerMsg> decode_message(std::string_view body, std::type_identity<ClientToServerMsg>) {
  auto wire = contract::decode<wire::ClientToServerMsg>(body);
  if (!wire) return Err(std::move(wire).error());
  return contract::client_msg_from_proto(std::move(*wire));
}

Result<ServerToClientMsg> decode_message(std::string_view body, std::type_identity<ServerToClientMsg>) {
  auto wire = contract::decode<wire::ServerToClientMsg>(body);
  if (!wire) return Err(std::move(wire).error());
  return contract::server_msg_from_proto(*wire);
}

}  // namespace korrin
