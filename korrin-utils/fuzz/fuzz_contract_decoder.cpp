// Arbitrary bytes as either envelope of the session socket, then converted
// to domain values and back: the decoder and the conversions must give a
// value or an error, and never crash, hang or leak.
//
// The first byte also picks one payload message to decode on its own, so
// that the conversions of nested payloads are reached without having to
// find a whole valid envelope first.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract/cli_assets_conversion.hpp"
#include "contract/command_conversion.hpp"
#include "contract/key_conversion.hpp"
#include "contract/mouse_conversion.hpp"
#include "contract/placement_conversion.hpp"
#include "contract/server_msg_conversion.hpp"
#include "fuzz_contract_payloads.hpp"

namespace {

using namespace korrin::contract;

void client_envelope(std::string_view bytes) {
    auto msg = decode<wire::ClientToServerMsg>(bytes);
    if (!msg) return;
    if (msg->has_first_client_connected_msg()) {
        (void)cli_assets_from_proto(msg->first_client_connected_msg().cli_assets());
    }
    if (msg->has_attach_client_msg()) (void)cli_assets_from_proto(msg->attach_client_msg().cli_assets());
    if (msg->has_key_msg()) (void)key_from_proto(msg->key_msg().key());
    if (msg->has_action_msg()) fuzz_action_payloads(msg->action_msg().action());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    trip<wire::ServerToClientMsg>(bytes, server_msg_from_proto, server_msg_to_proto);
    client_envelope(bytes);
    if (size == 0) return 0;
    const auto rest = bytes.substr(1);
    switch (data[0] % 8) {
        case 0: trip<wire::CliAssets>(rest, cli_assets_from_proto, cli_assets_to_proto); break;
        case 1: trip<wire::RunCommandAction>(rest, run_command_action_from_proto, run_command_action_to_proto); break;
        case 2: trip<wire::OpenFilePayload>(rest, open_file_from_proto, open_file_to_proto); break;
        case 3: trip<wire::NewPanePlacement>(rest, placement_from_proto, placement_to_proto); break;
        case 4: trip<wire::MouseEvent>(rest, mouse_event_from_proto, mouse_event_to_proto); break;
        default: fuzz_layout_payloads(data[0], rest); break;
    }
    return 0;
}
