#include "sessions_wire.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "contract.pb.h"
#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"
#include "io_error.hpp"

namespace korrin::sessions::wire_io {

namespace {

Error timed_out() { return io_error(IoErrorKind::TimedOut, "deadline has elapsed"); }

// Reads exactly `len` bytes; `eof` tells whether the stream ended first.
Status read_exact(IpcStream& stream, char* out, std::size_t len, Clock::time_point deadline) {
    while (len > 0) {
        auto now = Clock::now();
        if (now >= deadline) return Err(timed_out());
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{stream.fd(), POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 1, INT_MAX)));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return Err(os_error(errno));
        if (rc == 0) continue;
        ssize_t n = ::read(stream.fd(), out, len);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return Err(os_error(errno));
        if (n == 0) return Err(io_error(IoErrorKind::UnexpectedEof, "early eof"));
        out += n;
        len -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

Status send_client_msg(IpcStream& stream, const ClientToServerMsg& msg) {
    std::string body = contract::encode(contract::client_msg_to_proto(msg));
    auto n = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(4 + body.size());
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    frame += body;
    return stream.write_all(frame.data(), frame.size());
}

Result<std::string> read_frame_before(IpcStream& stream, Clock::time_point deadline, std::uint32_t max_len) {
    unsigned char len_bytes[4];
    if (auto ok = read_exact(stream, reinterpret_cast<char*>(len_bytes), 4, deadline); !ok) return Err(ok.error());
    std::uint32_t len = std::uint32_t(len_bytes[0]) | std::uint32_t(len_bytes[1]) << 8 |
                        std::uint32_t(len_bytes[2]) << 16 | std::uint32_t(len_bytes[3]) << 24;
    if (len > max_len) {
        return Err(io_error(IoErrorKind::InvalidData,
                            "kill-session acknowledgement is too large: " + std::to_string(len) + " bytes"));
    }
    std::string body(len, '\0');
    if (auto ok = read_exact(stream, body.data(), len, deadline); !ok) return Err(ok.error());
    return body;
}

Result<ServerToClientMsg> decode_server_msg(const std::string& body, bool* decoded) {
    if (decoded != nullptr) *decoded = false;
    auto wire_msg = contract::decode<korrin::wire::ServerToClientMsg>(body);
    if (!wire_msg) return Err(io_error(IoErrorKind::InvalidData, wire_msg.error().display()));
    if (decoded != nullptr) *decoded = true;
    auto msg = contract::server_msg_from_proto(*wire_msg);
    if (!msg) return Err(io_error(IoErrorKind::InvalidData, msg.error().display()));
    return std::move(*msg);
}

}  // namespace korrin::sessions::wire_io
