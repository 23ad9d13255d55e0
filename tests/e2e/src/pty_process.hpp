// A child process on a fresh pseudo-terminal: write keystrokes, read what it
// draws, resize it, and make sure it is gone afterwards.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hy::e2e {

using Env = std::map<std::string, std::string>;

class PtyProcess {
public:
    // Starts `argv` (argv[0] searched on PATH of `env`) with exactly `env`
    // as its environment, in `cwd`, on a terminal of rows × cols.
    static std::optional<PtyProcess> spawn(const std::vector<std::string>& argv, const Env& env,
                                           const std::filesystem::path& cwd, unsigned short rows,
                                           unsigned short cols, std::string* error = nullptr);

    PtyProcess(PtyProcess&& o) noexcept;
    PtyProcess& operator=(PtyProcess&&) = delete;
    PtyProcess(const PtyProcess&) = delete;
    ~PtyProcess();

    pid_t pid() const { return pid_; }
    int master_fd() const { return master_; }

    bool write(std::string_view bytes);
    // Whatever arrives within `wait` (at most `limit` bytes); empty on timeout
    // or once the terminal has closed.
    std::string read_some(std::chrono::milliseconds wait, std::size_t limit = 1 << 16);
    void resize(unsigned short rows, unsigned short cols);

    // The exit status once the child has ended (128 + signal when killed).
    std::optional<int> try_wait();
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    bool closed() const { return closed_; }
    // Ends the child's whole process group: hang-up, then kill.
    void terminate();

private:
    PtyProcess(pid_t pid, int master) : pid_(pid), master_(master) {}
    pid_t pid_ = -1;
    int master_ = -1;
    bool closed_ = false;
    std::optional<int> status_;
};

}  // namespace hy::e2e
