// A private world for one end-to-end test: its own home, configuration,
// cache and socket folder, and every process started in it ended with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "terminal.hpp"

namespace hy::e2e {

struct RunResult {
    std::optional<int> status;  // none when the time-out ended it
    std::string out;
    std::string err;
};

// Runs a program to completion with its output captured (each stream
// bounded), killing it when `timeout` passes.
RunResult run_captured(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& cwd,
                       std::chrono::milliseconds timeout);

class LoomSandbox {
public:
    // `program`: the hy-loom binary to run.
    explicit LoomSandbox(std::filesystem::path program);
    ~LoomSandbox();
    LoomSandbox(const LoomSandbox&) = delete;
    LoomSandbox& operator=(const LoomSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    // The folder the servers put their sockets in.
    std::filesystem::path socket_dir() const;
    std::filesystem::path session_info_dir() const;
    // The environment every program of this sandbox gets; `extra` overrides.
    Env env(const Env& extra = {}) const;
    void write_config(const std::string& kdl) const;

    // hy-loom with these arguments on a terminal of rows × cols.
    std::optional<Terminal> start(const std::vector<std::string>& args, unsigned short rows = 24,
                                  unsigned short cols = 80, const Env& extra = {});
    // hy-loom with these arguments, to completion.
    RunResult run(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                  const Env& extra = {}) const;

    // The session servers running in this sandbox.
    std::vector<pid_t> server_pids() const;

    // Ends every process that carries this sandbox's mark in its
    // environment (servers, clients, pane shells); returns how many.
    std::size_t sweep() const;

    // The prompt the pane shells print, and how it reads on screen (rows
    // are compared without trailing blanks).
    static constexpr const char* PS1 = "e2e> ";
    static constexpr const char* PROMPT = "e2e>";

private:
    std::vector<pid_t> marked_pids() const;
    std::filesystem::path program_;
    std::filesystem::path root_;
    std::filesystem::path home_;
};

}  // namespace hy::e2e
