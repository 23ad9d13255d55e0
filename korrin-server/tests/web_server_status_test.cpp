#include "web_server_status.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "consts.hpp"
#include "platform/temp_folder.hpp"

namespace korrin::web_server_status {
namespace {

namespace fs = std::filesystem;

std::string field_bytes(int field, const std::string& value) {
    return std::string(1, static_cast<char>((field << 3) | 2)) + static_cast<char>(value.size()) + value;
}

// The reply body of a web server: field 1 holding version, ip and port.
std::string reply_body(const std::string& version, const std::string& ip, unsigned port) {
    std::string inner = field_bytes(1, version) + field_bytes(2, ip) + std::string(1, static_cast<char>(3 << 3));
    for (unsigned v = port; ; v >>= 7) {
        if (v < 0x80) {
            inner += static_cast<char>(v);
            break;
        }
        inner += static_cast<char>((v & 0x7f) | 0x80);
    }
    return field_bytes(1, inner);
}

// A control socket that answers every connection with `reply`.
class FakeWebServer {
public:
    FakeWebServer(const fs::path& path, std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        thread_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buf[16];
                (void)::recv(c, buf, sizeof buf, 0);
                (void)::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~FakeWebServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

private:
    std::string reply_;
    int fd_ = -1;
    std::thread thread_;
};

std::string framed(const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    return out + body;
}

TEST(WebServerStatus, BaseUrlFollowsTheOptions) {
    Options o;
    EXPECT_EQ(base_url(o), "http://127.0.0.1:8082");
    o.enforce_https_for_localhost = true;
    EXPECT_EQ(base_url(o), "https://127.0.0.1:8082");
    Options remote;
    remote.web_server_ip = IpAddr::parse("10.0.0.2");
    remote.web_server_port = 9000;
    EXPECT_EQ(base_url(remote), "https://10.0.0.2:9000");
}

TEST(WebServerStatus, TheMatchingServerDecides) {
    auto tmp = std::move(hy::platform::TempFolder::create("webbus").value());
    const fs::path bus = tmp.path() / "web_server_bus";
    EXPECT_EQ(query("http://127.0.0.1:8082", bus).kind, WebServerStatus::Kind::Offline) << "no folder";
    fs::create_directories(bus);
    FakeWebServer broken(bus / "a", "\x02\x00");  // a truncated reply is skipped
    FakeWebServer other(bus / "b", framed(reply_body(VERSION, "127.0.0.1", 8083)));
    EXPECT_EQ(query("http://127.0.0.1:8082", bus).kind, WebServerStatus::Kind::Offline);
    FakeWebServer ours(bus / "c", framed(reply_body(VERSION, "127.0.0.1", 8082)));
    auto online = query("http://127.0.0.1:8082", bus);
    EXPECT_EQ(online.kind, WebServerStatus::Kind::Online);
    EXPECT_EQ(online.text, "http://127.0.0.1:8082");
    FakeWebServer old(bus / "d", framed(reply_body("1.0.0", "127.0.0.1", 8090)));
    auto different = query("http://127.0.0.1:8090", bus);
    EXPECT_EQ(different.kind, WebServerStatus::Kind::DifferentVersion);
    EXPECT_EQ(different.text, "1.0.0");
    EXPECT_EQ(query("not a url", bus).kind, WebServerStatus::Kind::Offline);
}

TEST(WebServerStatus, HostileRepliesAreRefused) {
    EXPECT_FALSE(decode_version_reply("\x0a\x7f"));  // a length beyond the body
    EXPECT_FALSE(decode_version_reply(std::string(20, '\xff')));
    EXPECT_FALSE(decode_version_reply("\x10\x01"));  // no field 1
}

}  // namespace
}  // namespace korrin::web_server_status
