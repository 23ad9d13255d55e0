// Runs the real `hy-loom` with arguments, an environment and standard input,
// and collects what it prints and how it ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hy_loom_test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A private socket and home folder per test, removed afterwards.
class TempHome {
public:
    TempHome() {
        char tmpl[] = "/tmp/hyl-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "s");
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path socket_dir() const { return dir_ / "s" / "contract_version_5"; }
    std::map<std::string, std::string> env() const {
        return {{"HOME", (dir_ / "home").string()},
                {"XDG_CONFIG_HOME", (dir_ / "home" / ".config").string()},
                {"XDG_CACHE_HOME", (dir_ / "home" / ".cache").string()},
                {"XDG_DATA_HOME", (dir_ / "home" / ".local/share").string()},
                {"HY_LOOM_SOCKET_DIR", (dir_ / "s").string()},
                {"PATH", "/usr/bin:/bin"}};
    }

private:
    std::filesystem::path dir_;
};

inline std::string drain(int fd) {
    std::string out;
    char buf[4096];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Runs the program to its end (killed after `limit`).
inline Outcome run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           const std::string& input = "", std::chrono::seconds limit = std::chrono::seconds(20),
                           const std::optional<std::filesystem::path>& cwd = std::nullopt) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        // No controlling terminal: the program must not find the test's.
        ::setsid();
        if (cwd) (void)!::chdir(cwd->c_str());
        ::clearenv();
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        std::string program = HY_LOOM_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    std::string captured_out, captured_err;
    std::thread t1([&] { captured_out = drain(out[0]); });
    std::thread t2([&] { captured_err = drain(err[0]); });
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    t1.join();
    t2.join();
    ::close(out[0]);
    ::close(err[0]);
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = std::move(captured_out);
    o.err = std::move(captured_err);
    return o;
}

}  // namespace hy_loom_test
