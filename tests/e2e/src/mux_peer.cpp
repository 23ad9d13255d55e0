#include "mux_peer.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hy::e2e {

namespace fs = std::filesystem;

namespace {

std::string kdl_quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::size_t lines_in(const std::string& text) {
    std::size_t n = 0;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.empty() ? 0 : 1;
    return n;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

class TmuxPeer : public MuxPeer {
public:
    TmuxPeer() : sandbox_("/usr/bin/tmux") {
        env_ = sandbox_.env();
        socket_ = sandbox_.root() / "tmux.sock";
        // Defaults otherwise; shells start as plain (not login) shells, as the
        // other multiplexer's do, so both show the same prompt.
        config_ = sandbox_.root() / "tmux.conf";
        std::ofstream(config_) << "set -g default-command /bin/sh\n";
    }
    ~TmuxPeer() override {
        run({"kill-server"});
        sandbox_.sweep();
    }
    std::string name() const override { return "tmux"; }
    bool available(std::string* why) const override {
        if (on_path("tmux")) return true;
        if (why) *why = "tmux is not installed (scripts/install-deps installs it)";
        return false;
    }
    std::optional<Terminal> start(const std::vector<std::string>& command, unsigned short rows,
                                  unsigned short cols) override {
        std::vector<std::string> argv{"tmux", "-S", socket_.string(), "-f", config_.string(), "new-session",
                                      "-x", std::to_string(cols), "-y", std::to_string(rows)};
        argv.insert(argv.end(), command.begin(), command.end());
        return Terminal::start(argv, env_, sandbox_.root(), rows, cols);
    }
    bool split() override {
        auto r = run({"split-window"});
        if (r.status != 0) return false;
        return run({"select-layout", "tiled"}).status == 0;
    }
    std::size_t pane_count() const override {
        auto r = run({"list-panes"});
        return r.status == 0 ? lines_in(r.out) : 0;
    }
    std::vector<pid_t> server_pids() const override {
        auto r = run({"display-message", "-p", "#{pid}"});
        if (r.status != 0) return {};
        return {static_cast<pid_t>(std::atoi(r.out.c_str()))};
    }
    const Env& env() const override { return env_; }

private:
    RunResult run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"tmux", "-S", socket_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_captured(argv, env_, sandbox_.root(), std::chrono::seconds(10));
    }
    LoomSandbox sandbox_;
    Env env_;
    fs::path socket_;
    fs::path config_;
};

class LoomPeer : public MuxPeer {
public:
    explicit LoomPeer(fs::path program) : program_(std::move(program)), sandbox_(program_) {
        // Nothing but the session itself on screen: no tips or notes; the
        // sandbox's plain one-shell layout, as the end-to-end tests use.
        sandbox_.write_config("default_layout \"e2e\"\nshow_startup_tips false\nshow_release_notes false\n");
        env_ = sandbox_.env();
    }
    ~LoomPeer() override { sandbox_.sweep(); }
    std::string name() const override { return "hy-loom"; }
    bool available(std::string* why) const override {
        if (::access(program_.c_str(), X_OK) == 0) return true;
        if (why) *why = "hy-loom is not built (" + program_.string() + ")";
        return false;
    }
    std::optional<Terminal> start(const std::vector<std::string>& command, unsigned short rows,
                                  unsigned short cols) override {
        std::vector<std::string> args{"--session", "bench"};
        if (!command.empty()) {
            std::string layout = "layout {\n    pane command=" + kdl_quote(command[0]) + " close_on_exit=true {\n";
            if (command.size() > 1) {
                layout += "        args";
                for (std::size_t i = 1; i < command.size(); ++i) layout += " " + kdl_quote(command[i]);
                layout += "\n";
            }
            layout += "    }\n}\n";
            fs::path file = sandbox_.root() / "bench-layout.kdl";
            std::ofstream(file) << layout;
            args.push_back("--layout");
            args.push_back(file.string());
        }
        return sandbox_.start(args, rows, cols);
    }
    bool split() override { return sandbox_.run({"--session", "bench", "action", "new-pane"}).status == 0; }
    // The listing's first line is its header.
    std::size_t pane_count() const override {
        auto r = sandbox_.run({"--session", "bench", "action", "list-panes"});
        const std::size_t n = r.status == 0 ? lines_in(r.out) : 0;
        return n > 0 ? n - 1 : 0;
    }
    std::vector<pid_t> server_pids() const override { return sandbox_.server_pids(); }
    const Env& env() const override { return env_; }

private:
    fs::path program_;
    LoomSandbox sandbox_;
    Env env_;
};

}  // namespace

std::unique_ptr<MuxPeer> make_tmux_peer() { return std::make_unique<TmuxPeer>(); }
std::unique_ptr<MuxPeer> make_loom_peer(const fs::path& program) { return std::make_unique<LoomPeer>(program); }

std::size_t rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

}  // namespace hy::e2e
