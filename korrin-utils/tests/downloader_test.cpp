#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "downloader.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

// An HTTP server on the loopback interface that answers one request with a
// canned response and closes.
class OneShotServer {
public:
    explicit OneShotServer(std::string response) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback interface";
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, response = std::move(response)] { serve(response); });
    }
    ~OneShotServer() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes an accept that never got a client
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve(const std::string& response) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t sent = 0;
        while (sent < response.size()) {
            const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
        while (::read(client, buf, sizeof buf) > 0) {
        }
        ::close(client);
    }

    int fd_ = -1;
    unsigned port_ = 0;
    std::thread thread_;
};

// Loopback fetches go straight to the test's server, whatever proxy the
// machine names.
class DirectFetch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            env_.set(name, std::nullopt);
        }
    }
    testing::ScopedEnv env_;
};

std::string answer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A loopback port that nothing listens on.
unsigned closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(Downloader, ErrorTexts) {
    using K = DownloaderError::Kind;
    struct Case {
        K kind;
        const char* message;
        const char* debug;
    };
    const Case cases[] = {
        {K::Request, "RequestError: p", "Request(\"p\")"},
        {K::HttpError, "HttpError: p", "HttpError(\"p\")"},
        {K::Io, "IoError: p", "Io(\"p\")"},
        {K::NotFoundFileName, "File name cannot be found in URL: p", "NotFoundFileName(\"p\")"},
        {K::InvalidUrlBody, "Failed to parse URL body: p", "InvalidUrlBody(\"p\")"},
    };
    for (const auto& c : cases) {
        const DownloaderError e{c.kind, "p"};
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.debug(), c.debug);
    }
}

TEST(Downloader, AnInstalledFetchStandsInForTheNetwork) {
    auto old = set_blocking_fetch([](const std::string& url) -> Result<std::string, DownloaderError> {
        return "body of " + url;
    });
    EXPECT_EQ(Downloader::download_without_cache_blocking("http://x/y").value(), "body of http://x/y");
    set_blocking_fetch(std::move(old));
}

TEST_F(DirectFetch, FetchesTheBodyOfAnyAnswer) {
    {
        OneShotServer server(answer("200 OK", "layout { pane; }"));
        auto body = Downloader::download_without_cache_blocking(server.url("/l.kdl"));
        ASSERT_TRUE(body.ok()) << body.error().message();
        EXPECT_EQ(body.value(), "layout { pane; }");
    }
    {
        // The status is not looked at: an error page is a body like any other.
        OneShotServer server(answer("404 Not Found", "gone"));
        EXPECT_EQ(Downloader::download_without_cache_blocking(server.url("/missing")).value(), "gone");
    }
}

TEST_F(DirectFetch, RefusedFetches) {
    using K = DownloaderError::Kind;
    {
        OneShotServer server(answer("200 OK", std::string("\xFF\xFE", 2)));
        auto bad = Downloader::download_without_cache_blocking(server.url("/bad"));
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.error().kind, K::InvalidUrlBody);
    }
    {
        OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\nConnection: close\r\n\r\n");
        auto huge = Downloader::download_without_cache_blocking(server.url("/huge"));
        ASSERT_FALSE(huge.ok());
        EXPECT_EQ(huge.error().kind, K::Io);
        EXPECT_NE(huge.error().message().find("larger than the limit"), std::string::npos) << huge.error().message();
    }

    auto unreachable =
        Downloader::download_without_cache_blocking("http://127.0.0.1:" + std::to_string(closed_port()) + "/l.kdl");
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, K::Request);
    EXPECT_TRUE(unreachable.error().message().starts_with("RequestError: ")) << unreachable.error().message();

    // Only the web's schemes are fetched; a local file never is.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "http://"}) {
        auto refused = Downloader::download_without_cache_blocking(url);
        ASSERT_FALSE(refused.ok()) << url;
        EXPECT_EQ(refused.error().kind, K::HttpError) << url << ": " << refused.error().message();
    }
}

}  // namespace
}  // namespace korrin
