// The client-to-server envelope between its wire and domain forms. The way
// out never fails; the way in refuses, with one text, what the domain
// cannot hold.
#pragma once

#include "client_to_server_msg.hpp"
#include "contract.pb.h"
#include "result.hpp"

namespace korrin::contract {

// Consumes the message: its texts, lists and actions move into the result.
Result<ClientToServerMsg> client_msg_from_proto(wire::ClientToServerMsg msg);
wire::ClientToServerMsg client_msg_to_proto(const ClientToServerMsg& msg);

}  // namespace korrin::contract
