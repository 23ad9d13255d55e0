#include "web_server_status.hpp"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "consts.hpp"

namespace korrin::web_server_status {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

bool read_exact(int fd, char* out, std::size_t n, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < n) {
        if (!wait_ready(fd, POLLIN, deadline)) return false;
        ssize_t r = ::recv(fd, out + got, n - got, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::optional<std::uint64_t> varint(std::string_view& s) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64 && !s.empty(); shift += 7) {
        const auto b = static_cast<unsigned char>(s.front());
        s.remove_prefix(1);
        v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0) return v;
    }
    return std::nullopt;
}

// Skips one field of the given wire type; false on malformed input.
bool skip(std::string_view& s, unsigned wire) {
    switch (wire) {
        case 0: return varint(s).has_value();
        case 1: if (s.size() < 8) return false; s.remove_prefix(8); return true;
        case 5: if (s.size() < 4) return false; s.remove_prefix(4); return true;
        case 2: {
            auto len = varint(s);
            if (!len || *len > s.size()) return false;
            s.remove_prefix(*len);
            return true;
        }
        default: return false;
    }
}

std::optional<VersionReply> ask(const std::filesystem::path& socket) {
    const auto deadline = Clock::now() + CANDIDATE_LIMIT;
    Fd f{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (f.fd < 0) return std::nullopt;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.empty() || path.size() >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(f.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
        if (!wait_ready(f.fd, POLLOUT, deadline)) return std::nullopt;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(f.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return std::nullopt;
    }
    // The version query: an instruction whose field 2 is an empty message.
    static constexpr char QUERY[] = {2, 0, 0, 0, 18, 0};
    std::size_t sent = 0;
    while (sent < sizeof QUERY) {
        if (!wait_ready(f.fd, POLLOUT, deadline)) return std::nullopt;
        ssize_t n = ::send(f.fd, QUERY + sent, sizeof QUERY - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;
        sent += static_cast<std::size_t>(n);
    }
    unsigned char len_bytes[4];
    if (!read_exact(f.fd, reinterpret_cast<char*>(len_bytes), 4, deadline)) return std::nullopt;
    const std::uint32_t len = len_bytes[0] | (len_bytes[1] << 8) | (len_bytes[2] << 16) |
                              (static_cast<std::uint32_t>(len_bytes[3]) << 24);
    if (len > MAX_REPLY_BYTES) return std::nullopt;
    std::string body(len, '\0');
    if (!read_exact(f.fd, body.data(), len, deadline)) return std::nullopt;
    return decode_version_reply(body);
}

}  // namespace

std::string base_url(const Options& o) {
    const IpAddr ip = o.web_server_ip.value_or(*IpAddr::parse("127.0.0.1"));
    const std::uint16_t port = o.web_server_port.value_or(8082);
    const bool tls_files = o.web_server_cert && o.web_server_key;
    const bool http = ip.is_loopback() && !tls_files && o.enforce_https_for_localhost != std::optional<bool>(true);
    return std::string(http ? "http" : "https") + "://" + ip.to_string() + ":" + std::to_string(port);
}

std::optional<VersionReply> decode_version_reply(std::string_view body) {
    std::optional<VersionReply> found;
    while (!body.empty()) {
        auto tag = varint(body);
        if (!tag) return std::nullopt;
        const auto field = *tag >> 3;
        const auto wire = static_cast<unsigned>(*tag & 7);
        if (field == 1 && wire == 2) {
            auto len = varint(body);
            if (!len || *len > body.size()) return std::nullopt;
            std::string_view msg = body.substr(0, *len);
            body.remove_prefix(*len);
            VersionReply v;
            while (!msg.empty()) {
                auto t = varint(msg);
                if (!t) return std::nullopt;
                const auto f = *t >> 3;
                const auto w = static_cast<unsigned>(*t & 7);
                if ((f == 1 || f == 2) && w == 2) {
                    auto l = varint(msg);
                    if (!l || *l > msg.size()) return std::nullopt;
                    (f == 1 ? v.version : v.ip) = std::string(msg.substr(0, *l));
                    msg.remove_prefix(*l);
                } else if (f == 3 && w == 0) {
                    auto p = varint(msg);
                    if (!p) return std::nullopt;
                    v.port = static_cast<std::uint32_t>(*p);
                } else if (!skip(msg, w)) {
                    return std::nullopt;
                }
            }
            found = std::move(v);
        } else if (!skip(body, wire)) {
            return std::nullopt;
        }
    }
    return found;
}

WebServerStatus query(const std::string& url, const std::filesystem::path& folder) {
    const WebServerStatus offline{WebServerStatus::Kind::Offline, {}};
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_DEFAULT_PORT) != CURLUE_OK) {
        curl_url_cleanup(u);
        return offline;
    }
    char* host = nullptr;
    char* port = nullptr;
    const bool ok = curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    std::string host_text = ok && host ? host : "";
    std::string port_text = ok && port ? port : "";
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    if (!ok || host_text.empty() || port_text.empty()) return offline;
    // The URL API keeps IPv6 brackets; the server reports the bare address.
    if (host_text.size() > 2 && host_text.front() == '[' && host_text.back() == ']') {
        host_text = host_text.substr(1, host_text.size() - 2);
    }
    const unsigned long url_port = std::stoul(port_text);

    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return offline;
    std::vector<std::filesystem::path> candidates;
    for (std::filesystem::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
        if (ec) return offline;
        std::error_code type_ec;
        auto st = it->symlink_status(type_ec);
        if (type_ec) return offline;
        if (std::filesystem::is_socket(st)) candidates.push_back(it->path());
    }
    if (ec) return offline;
    for (const auto& candidate : candidates) {
        auto reply = ask(candidate);
        if (!reply) continue;
        if (reply->ip == host_text && static_cast<std::uint16_t>(reply->port) == url_port) {
            if (reply->version == VERSION) return {WebServerStatus::Kind::Online, url};
            return {WebServerStatus::Kind::DifferentVersion, reply->version};
        }
    }
    return offline;
}

}  // namespace korrin::web_server_status
