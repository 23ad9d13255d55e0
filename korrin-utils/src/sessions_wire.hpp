// The registry's short exchanges with a session server: one request frame
// out, answer frames read under a deadline. Private to the registry.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "client_to_server_msg.hpp"
#include "ipc.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin::sessions::wire_io {

using Clock = std::chrono::steady_clock;

// Sends one framed client message (length, little-endian, then the body).
Status send_client_msg(IpcStream& stream, const ClientToServerMsg& msg);
// Reads one frame's body before the deadline: a body above `max_len` is
// invalid data, the end of the stream mid-frame is "early eof", the deadline
// passing is a time-out.
Result<std::string> read_frame_before(IpcStream& stream, Clock::time_point deadline, std::uint32_t max_len);
// Decodes a body into the server's domain message (invalid data on failure;
// `converted_ok` tells a conversion failure from a decoding one).
Result<ServerToClientMsg> decode_server_msg(const std::string& body, bool* decoded = nullptr);

}  // namespace korrin::sessions::wire_io
