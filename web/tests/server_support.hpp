#pragma once
// Starts the real hy-server on a free loopback port against a home in a
// temporary folder, and speaks plain HTTP/1.1 to it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <platform/child_process.hpp>
#include <platform/temp_folder.hpp>

namespace hy::web::testing {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string raw;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

inline std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::optional<boost::asio::ip::tcp::endpoint> parse_endpoint(const std::string& text) {
    auto colon = text.rfind(':');
    return boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(text.substr(0, colon)),
                                          static_cast<unsigned short>(std::stoi(text.substr(colon + 1))));
}

inline int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads until the peer closes, `until` appears, or the time is up.
inline std::string read_for(int fd, std::chrono::milliseconds limit, std::string_view until = {}) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[8192];
    while (true) {
        if (!until.empty() && out.find(until) != std::string::npos) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

inline std::string dechunk(std::string_view body) {
    std::string out;
    while (!body.empty()) {
        auto eol = body.find("\r\n");
        if (eol == std::string_view::npos) break;
        std::size_t len = std::stoul(std::string(body.substr(0, eol)), nullptr, 16);
        if (len == 0) break;
        out.append(body.substr(eol + 2, len));
        body.remove_prefix(std::min(body.size(), eol + 2 + len + 2));
    }
    return out;
}

inline Reply parse_reply(const std::string& raw) {
    Reply r;
    r.raw = raw;
    auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) return r;
    std::string head = raw.substr(0, head_end);
    r.body = raw.substr(head_end + 4);
    std::size_t pos = head.find("\r\n");
    std::string status_line = head.substr(0, pos);
    if (status_line.size() > 12) r.status = std::stoi(status_line.substr(9, 3));
    while (pos != std::string::npos) {
        std::size_t next = head.find("\r\n", pos + 2);
        std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            r.headers[lower(line.substr(0, colon))] = value;
        }
        pos = next;
    }
    if (lower(r.header("transfer-encoding")) == "chunked") r.body = dechunk(r.body);
    return r;
}

// Starts the program with these arguments and exactly this environment,
// its standard output (and error, unless -1) on the given descriptors.
pid_t spawn_server(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd, int err_fd);

class Server {
public:
    // `home_fixture`: a folder under tests/fixtures copied as the product home.
    explicit Server(const std::string& home_fixture = "", std::vector<std::string> extra_env = {},
                    std::vector<std::string> args = {"--addr=127.0.0.1:0"})
        : tmp_(platform::TempFolder::create("hy-web").value()) {
        home_ = tmp_.path() / "home";
        site_ = tmp_.path() / "site";
        fs::create_directories(home_);
        fs::create_directories(site_);
        if (!home_fixture.empty())
            fs::copy(fs::path(HY_TEST_FIXTURES) / home_fixture, home_, fs::copy_options::recursive);
        std::vector<std::string> env{"HALCYRA_HOME=" + home_.string(), "HY_SERVER_SITE_ROOT=" + site_.string(),
                                     "HALCYRA_USAGE_COLLECT_INTERVAL_S=0", "HOME=" + tmp_.path().string(),
                                     "XDG_CONFIG_HOME=" + (tmp_.path() / "config").string(), "PATH=/usr/bin:/bin"};
        // An extra variable replaces the default of the same name.
        for (const auto& extra : extra_env) {
            auto name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        }
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        start(args, env);
    }
    ~Server() { stop(); }
    Server(const Server&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const fs::path& temp() const { return tmp_.path(); }
    const fs::path& home() const { return home_; }
    const fs::path& site() const { return site_; }
    fs::path cp() const { return home_ / "control_plane"; }
    const std::string& listening_line() const { return line_; }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    Reply request(const std::string& method, const std::string& target,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& body = {},
                  bool with_host = true) const {
        int fd = connect_to(port_);
        if (fd < 0) return {};
        std::string req = method + " " + target + " HTTP/1.1\r\n";
        if (with_host) req += "Host: " + host() + "\r\n";
        for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
        if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        req += "Connection: close\r\n\r\n" + body;
        send_all(fd, req);
        std::string raw = read_for(fd, std::chrono::seconds(20));
        ::close(fd);
        return parse_reply(raw);
    }
    Reply get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers = {}) const {
        return request("GET", target, headers);
    }

private:
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int pipefd[2];
        ASSERT_EQ(::pipe2(pipefd, O_CLOEXEC), 0);
        pid_ = spawn_server(args, env, pipefd[1], -1);
        ::close(pipefd[1]);
        out_ = pipefd[0];
        line_ = read_for(out_, std::chrono::seconds(20), "\n");
        auto colon = line_.rfind(':');
        ASSERT_NE(colon, std::string::npos) << "no listening line: " << line_;
        port_ = std::stoi(line_.substr(colon + 1));
    }

    platform::TempFolder tmp_;
    fs::path home_, site_;
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string line_;
};

// One server per test suite, started before its first test.
template <class Suite>
class SharedServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new Server("home_basic"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static inline Server* server = nullptr;
};

// Runs the program to its end with these arguments; returns status, stdout, stderr.
struct RunResult {
    int status = -1;
    std::string out, err;
};
RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env);

// Whether headless Chromium and its driver are installed for page checks.
inline bool have_browser() { return ::access("/usr/bin/chromium", X_OK) == 0 && ::access("/usr/bin/chromedriver", X_OK) == 0; }

// Runs a selenium page check from tests/browser against `base_url`.
inline void expect_browser_check(const std::string& script, const std::string& base_url) {
    platform::ChildSpec check;
    check.program = "/usr/bin/python3";
    check.args = {std::string(HY_TEST_FIXTURES) + "/../browser/" + script, base_url};
    check.timeout = std::chrono::seconds(90);
    auto r = platform::run_bounded(check);
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_TRUE(r->succeeded()) << r->stdout_bytes << r->stderr_bytes;
}

}  // namespace hy::web::testing
