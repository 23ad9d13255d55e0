// The server-to-client envelope and the layout reference between their wire
// and domain forms. Inward conversions refuse what the domain cannot hold;
// outward ones never fail.
#pragma once

#include "contract.pb.h"
#include "data/layout_info.hpp"
#include "data/pane_id.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<LayoutInfo> layout_info_from_proto(const wire::LayoutInfo& msg);
wire::LayoutInfo layout_info_to_proto(const LayoutInfo& info);

// "PaneId missing pane_type" for a pane id without a member.
Result<PaneId> pane_id_from_proto(const wire::PaneId& msg);
wire::PaneId pane_id_to_proto(const PaneId& id);

Result<ServerToClientMsg> server_msg_from_proto(const wire::ServerToClientMsg& msg);
wire::ServerToClientMsg server_msg_to_proto(const ServerToClientMsg& msg);

}  // namespace korrin::contract
