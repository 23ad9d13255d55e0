// Whether the browser-terminal web server of this session's address runs,
// asked of every web server on the machine over its control socket.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "data/event.hpp"
#include "input/options.hpp"

namespace korrin::web_server_status {

// Each candidate gets this long to connect, answer and be read.
inline constexpr std::chrono::milliseconds CANDIDATE_LIMIT{500};
inline constexpr std::uint32_t MAX_REPLY_BYTES = 64 * 1024;

// "{scheme}://{address}:{port}" from the session's options.
std::string base_url(const Options& options);

struct VersionReply {
    std::string version;
    std::string ip;
    std::uint32_t port = 0;
};
// The version answer inside a web server's reply body.
std::optional<VersionReply> decode_version_reply(std::string_view body);

// Asks every socket of `folder` for its version and address.
WebServerStatus query(const std::string& web_server_base_url, const std::filesystem::path& folder);

}  // namespace korrin::web_server_status
