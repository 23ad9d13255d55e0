// What the server decides for a request, over HTTP on loopback: routes and
// methods, the request guard, size caps, static files and the not-found
// document.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "main/static_files.hpp"
#include "server_support.hpp"

namespace hy::web::testing {
namespace {

std::string title_of(const std::string& html) {
    auto a = html.find("<title>");
    auto b = html.find("</title>");
    if (a == std::string::npos || b == std::string::npos) return "";
    return html.substr(a + 7, b - a - 7);
}

class ServerHttp : public SharedServer<ServerHttp> {};

TEST_F(ServerHttp, FaviconAndMethods) {
    for (const char* method : {"GET", "HEAD"}) {
        auto r = server->request(method, "/favicon.ico");
        EXPECT_EQ(r.status, 204) << method;
        EXPECT_EQ(r.body, "") << method;
    }
    auto post = server->request("POST", "/favicon.ico");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("allow"), "GET,HEAD");
    auto api_post = server->request("POST", "/api/control/state");
    EXPECT_EQ(api_post.status, 405);
}

TEST_F(ServerHttp, UnknownPathsGetTheNotFoundDocument) {
    for (const std::string path : {"/nope", "/api/nope", "/%2e%2e/%2e%2e/etc/passwd", "/a%00.html", "/fonts",
                                   "/fonts/", "/.git/config", "/%ff", "//"}) {
        auto r = server->get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << path;
        EXPECT_EQ(title_of(r.body), "not found - hy-server") << path;
        EXPECT_NE(r.body.find("route not found"), std::string::npos) << path;
    }
    // A console path with one trailing "/" renders that page, but as 404.
    auto ws = server->get("/workspaces/");
    EXPECT_EQ(ws.status, 404);
    EXPECT_EQ(title_of(ws.body), "workspaces - hy-server");
}

TEST_F(ServerHttp, ForeignHostAndOriginAreRefused) {
    EXPECT_EQ(server->get("/api/health", {}).status, 200);
    EXPECT_EQ(server->get("/api/health", {{"Host", "localhost:" + std::to_string(server->port())}}).status, 200);
    auto no_host = server->request("GET", "/api/health", {}, {}, false);
    EXPECT_EQ(no_host.status, 403);
    int fd = connect_to(server->port());
    send_all(fd, "GET /api/health HTTP/1.1\r\nHost: attacker.example:80\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(parse_reply(read_for(fd, std::chrono::seconds(10))).status, 403);
    ::close(fd);
    auto foreign = server->request("POST", "/favicon.ico", {{"Origin", "http://attacker.example"}});
    EXPECT_EQ(foreign.status, 403);
    auto same = server->request("POST", "/favicon.ico", {{"Origin", "http://" + server->host()}});
    EXPECT_EQ(same.status, 405);
}

TEST_F(ServerHttp, OversizedHeadersAndBodiesAreCapped) {
    auto big_header = server->get("/api/health", {{"X-Filler", std::string(20000, 'a')}});
    EXPECT_EQ(big_header.status, 431);
    int fd = connect_to(server->port());
    send_all(fd, "POST /favicon.ico HTTP/1.1\r\nHost: " + server->host() +
                     "\r\nContent-Length: 10000000\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(parse_reply(read_for(fd, std::chrono::seconds(10))).status, 413);
    ::close(fd);
}

TEST_F(ServerHttp, KeepAliveServesSeveralRequestsOnOneConnection) {
    int fd = connect_to(server->port());
    std::string req = "GET /api/health HTTP/1.1\r\nHost: " + server->host() + "\r\n\r\n";
    send_all(fd, req + req);
    std::string raw = read_for(fd, std::chrono::seconds(10), "}HTTP/1.1 200");
    raw += read_for(fd, std::chrono::seconds(10), "\"version\":\"4.5.4+g9af7de19\"}HTTP");
    ::close(fd);
    std::size_t count = 0;
    for (auto pos = raw.find("HTTP/1.1 200"); pos != std::string::npos; pos = raw.find("HTTP/1.1 200", pos + 1)) ++count;
    EXPECT_EQ(count, 2u) << raw;
}

TEST_F(ServerHttp, StaticFilesWithPrecompressedSiblings) {
    auto fonts = server->site() / "fonts";
    write_file(fonts / "inter-var-latin.woff2", "PLAIN-FONT");
    auto plain = server->get("/fonts/inter-var-latin.woff2", {{"Range", "bytes=0-1"}, {"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"}});
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, "PLAIN-FONT");
    EXPECT_EQ(plain.header("content-type"), "font/woff2");
    EXPECT_EQ(plain.header("accept-ranges"), "bytes");
    EXPECT_EQ(plain.header("content-length"), "10");
    EXPECT_NE(plain.header("last-modified"), "");
    EXPECT_EQ(plain.header("content-encoding"), "");

    write_file(fonts / "inter-var-latin.woff2.gz", "GZ");
    auto only_gz_br = server->get("/fonts/inter-var-latin.woff2", {{"Accept-Encoding", "br"}});
    EXPECT_EQ(only_gz_br.body, "PLAIN-FONT");
    write_file(fonts / "inter-var-latin.woff2.br", "BR");
    struct Case {
        std::string accept;
        std::string body;
        std::string encoding;
    };
    for (const auto& c : std::vector<Case>{{"gzip, br", "BR", "br"},
                                           {"br;q=0.5, gzip", "GZ", "gzip"},
                                           {"identity", "PLAIN-FONT", ""},
                                           {"br;q=0, gzip;q=0", "PLAIN-FONT", ""},
                                           {"deflate, zstd", "PLAIN-FONT", ""},
                                           {"X-GZIP", "GZ", "gzip"}}) {
        auto r = server->get("/fonts/inter-var-latin.woff2", {{"Accept-Encoding", c.accept}});
        EXPECT_EQ(r.body, c.body) << c.accept;
        EXPECT_EQ(r.header("content-encoding"), c.encoding) << c.accept;
        EXPECT_EQ(r.header("content-type"), "font/woff2") << c.accept;
    }
    // Only the first Accept-Encoding line counts.
    auto two = server->get("/fonts/inter-var-latin.woff2", {{"Accept-Encoding", "identity"}, {"Accept-Encoding", "br"}});
    EXPECT_EQ(two.body, "PLAIN-FONT");
    auto head = server->request("HEAD", "/fonts/inter-var-latin.woff2");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), "10");
    EXPECT_EQ(head.body, "");
    auto post = server->request("POST", "/fonts/inter-var-latin.woff2");
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, "PLAIN-FONT");
    write_file(server->site() / "docs" / "index.html", "<p>index</p>");
    EXPECT_EQ(server->get("/docs/").body, "<p>index</p>");
    EXPECT_EQ(server->get("/docs").status, 404);
    EXPECT_EQ(server->get("/docs/readme.unknownext").status, 404);
    write_file(server->site() / "docs" / "blob.unknownext", "x");
    EXPECT_EQ(server->get("/docs/blob.unknownext").header("content-type"), "application/octet-stream");
}

TEST_F(ServerHttp, NothingOutsideTheSiteRootIsServed) {
    auto outside = server->site().parent_path() / "secret.txt";
    write_file(outside, "SECRET");
    std::filesystem::create_symlink(outside, server->site() / "link.txt");
    std::filesystem::create_directory_symlink(server->site().parent_path(), server->site() / "up");
    ASSERT_EQ(::mkfifo((server->site() / "fifo.txt").c_str(), 0600), 0);
    write_file(server->site() / ".env", "HIDDEN");
    for (const std::string path : {"/link.txt", "/up/secret.txt", "/fifo.txt", "/.env", "/../secret.txt",
                                   "/%2e%2e/secret.txt", "/docs/..%2f..%2fsecret.txt", "/a%0a.txt"}) {
        auto r = server->get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("HIDDEN"), std::string::npos) << path;
    }
}

TEST(AcceptEncoding, WeightsAndTies) {
    using hub::Coding;
    struct Case {
        std::string value;
        std::vector<Coding> want;
    };
    for (const auto& c : std::vector<Case>{
             {"", {}},
             {"gzip, br", {Coding::Brotli, Coding::Gzip}},
             {"br;q=0.5, gzip", {Coding::Gzip, Coding::Brotli}},
             {"gzip;q=1.0, identity;q=0.001", {Coding::Gzip, Coding::Identity}},
             {"br;q=1.0001, gzip;q=2", {}},
             {"br ; q=0.3 , GZIP ; Q=0.3", {Coding::Brotli, Coding::Gzip}},
             {"identity, gzip", {Coding::Gzip, Coding::Identity}},
         }) {
        EXPECT_EQ(hub::acceptable_codings(c.value), c.want) << c.value;
    }
}

}  // namespace
}  // namespace hy::web::testing
