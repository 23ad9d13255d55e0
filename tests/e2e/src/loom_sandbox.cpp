#include "loom_sandbox.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "consts.hpp"

namespace hy::e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* MARK = "HY_E2E_SANDBOX";
constexpr std::size_t OUTPUT_LIMIT = 4 << 20;

std::string read_file(const fs::path& p, std::size_t limit) {
    std::ifstream in(p, std::ios::binary);
    std::string out;
    char buf[4096];
    while (in && out.size() < limit) {
        in.read(buf, sizeof buf);
        out.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    return out;
}

}  // namespace

RunResult run_captured(const std::vector<std::string>& argv, const Env& env, const fs::path& cwd,
                       std::chrono::milliseconds timeout) {
    RunResult result;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    bool timed_out = false;
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[8192];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (sinks[i]->size() < OUTPUT_LIMIT) sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    // A daemonising program may leave children holding the pipes; the
    // program itself is what is waited for.
    while (true) {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, timed_out ? WNOHANG : 0);
        if (r == pid) {
            result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (r < 0 && errno == EINTR) continue;
        if (timed_out || r < 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
    }
    return result;
}

LoomSandbox::LoomSandbox(fs::path program) : program_(std::move(program)) {
    std::string tmpl = "/tmp/hy-e2e-XXXXXX";
    root_ = ::mkdtemp(tmpl.data());
    home_ = root_ / "home";
    fs::create_directories(home_ / ".config" / "hy-loom" / "layouts");
    fs::create_directories(home_ / ".cache");
    fs::create_directories(root_ / "work");
    // The built-in layouts run the product's launchers, which a test machine
    // does not have: sessions here open one plain shell.
    std::ofstream(home_ / ".config" / "hy-loom" / "layouts" / "e2e.kdl") << "layout {\n    pane\n}\n";
    write_config("default_layout \"e2e\"\n");
}

LoomSandbox::~LoomSandbox() {
    // Servers may start late (a client that was still connecting): sweep
    // until nothing is left, within a bound.
    for (int i = 0; i < 20 && sweep() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path LoomSandbox::socket_dir() const { return root_ / "sock" / korrin::CLIENT_SERVER_CONTRACT_DIR; }

fs::path LoomSandbox::session_info_dir() const {
    return home_ / ".cache" / "hy-loom" / korrin::CLIENT_SERVER_CONTRACT_DIR / "session_info";
}

Env LoomSandbox::env(const Env& extra) const {
    Env e;
    const char* path = std::getenv("PATH");
    e["PATH"] = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    e["HOME"] = home_.string();
    e["XDG_CONFIG_HOME"] = (home_ / ".config").string();
    e["XDG_CACHE_HOME"] = (home_ / ".cache").string();
    e["XDG_DATA_HOME"] = (home_ / ".local" / "share").string();
    e["XDG_STATE_HOME"] = (home_ / ".local" / "state").string();
    e["HY_LOOM_SOCKET_DIR"] = (root_ / "sock").string();
    e["TERM"] = "xterm-256color";
    e["LANG"] = "C.UTF-8";
    e["SHELL"] = "/bin/sh";
    e["PS1"] = PS1;
    e["USER"] = "e2e";
    e[MARK] = root_.string();
    for (const auto& [k, v] : extra) e[k] = v;
    return e;
}

void LoomSandbox::write_config(const std::string& kdl) const {
    std::ofstream(home_ / ".config" / "hy-loom" / "config.kdl") << kdl;
}

std::optional<Terminal> LoomSandbox::start(const std::vector<std::string>& args, unsigned short rows,
                                           unsigned short cols, const Env& extra) {
    std::vector<std::string> argv{program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Terminal::start(argv, env(extra), root_ / "work", rows, cols);
}

RunResult LoomSandbox::run(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                           const Env& extra) const {
    std::vector<std::string> argv{program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured(argv, env(extra), root_ / "work", timeout);
}

std::vector<pid_t> LoomSandbox::marked_pids() const {
    const std::string mark = std::string(MARK) + "=" + root_.string();
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return out;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
        std::string environ = read_file(fs::path("/proc") / e->d_name / "environ", 1 << 20);
        std::size_t at = 0;
        while (at < environ.size()) {
            std::size_t stop = environ.find('\0', at);
            if (stop == std::string::npos) stop = environ.size();
            if (environ.compare(at, stop - at, mark) == 0) {
                out.push_back(static_cast<pid_t>(pid));
                break;
            }
            at = stop + 1;
        }
    }
    ::closedir(proc);
    return out;
}

std::vector<pid_t> LoomSandbox::server_pids() const {
    std::vector<pid_t> out;
    for (pid_t pid : marked_pids()) {
        std::string cmdline = read_file(fs::path("/proc") / std::to_string(pid) / "cmdline", 1 << 16);
        if (cmdline.find(std::string("--server") + '\0') != std::string::npos) out.push_back(pid);
    }
    return out;
}

std::size_t LoomSandbox::sweep() const {
    std::size_t killed = 0;
    for (pid_t pid : marked_pids()) {
        if (::kill(pid, SIGKILL) == 0) ++killed;
    }
    return killed;
}

}  // namespace hy::e2e
