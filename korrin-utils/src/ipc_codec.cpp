#include "ipc_codec.hpp"

#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"
#include "contract.pb.h"

namespace korrin {

std::string encode_message(const ServerToClientMsg& message) {
    return contract::encode(contract::server_msg_to_proto(message));
}

std::string encode_message(const ClientToServerMsg& message) {
    return contract::encode(contract::client_msg_to_proto(message));
}

Result<ServerToClientMsg> decode_message(std::string_view bytes, std::type_identity<ServerToClientMsg>) {
    auto wire = contract::decode<wire::ServerToClientMsg>(bytes);
    if (!wire) return Err(std::move(wire).error());
    return contract::server_msg_from_proto(*wire);
}

Result<ClientToServerMsg> decode_message(std::string_view bytes, std::type_identity<ClientToServerMsg>) {
    auto wire = contract::decode<wire::ClientToServerMsg>(bytes);
    if (!wire) return Err(std::move(wire).error());
    return contract::client_msg_from_proto(std::move(*wire));
}

}  // namespace korrin
