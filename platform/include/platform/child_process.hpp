#pragma once
// The bounded child-process runner: every outside program is started here,
// with a time limit, two output buffers that keep the newest bytes, both
// pipes drained on threads of their own, and terminate-then-kill of the
// child's whole process group when the limit passes. The runner never judges
// the exit status or the output; callers read the result and decide.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"
#include "platform/error.hpp"

namespace hy::platform {

inline constexpr size_t DEFAULT_STDOUT_LIMIT = 1'048'576;
inline constexpr size_t DEFAULT_STDERR_LIMIT = 65'536;

// Which bytes a bounded buffer keeps once more arrived than it holds.
enum class OutputKeep { Newest, Oldest };

// Keeps at most `limit` bytes: by default the newest ones.
class BoundedOutputSink {
public:
    explicit BoundedOutputSink(size_t limit, OutputKeep keep = OutputKeep::Newest)
        : limit_(limit), keep_(keep) {}
    void absorb(std::string_view chunk);
    std::string storage() const;
    bool truncated() const;

private:
    mutable std::mutex lock_;
    size_t limit_;
    OutputKeep keep_;
    std::string storage_;
    bool truncated_ = false;
};

struct ChildSpec {
    // A path, or a bare name looked up in the child's PATH.
    std::string program;
    std::vector<std::string> args;  // without the program itself
    // None inherits this process's environment; otherwise exactly this block
    // (see scrubbed_environment()).
    std::optional<Environment> environment;
    std::optional<std::filesystem::path> working_dir;
    // Written to the child's standard input, which is then closed; without
    // it the child reads /dev/null so it can never wait on a terminal.
    std::optional<std::string> stdin_data;

    std::chrono::milliseconds timeout{30'000};
    std::string label;  // names the command in the time-out message
    size_t stdout_limit = DEFAULT_STDOUT_LIMIT;
    size_t stderr_limit = DEFAULT_STDERR_LIMIT;
    // Callers that judge the start of the output keep the oldest bytes.
    OutputKeep keep = OutputKeep::Newest;
    // After the polite termination signal, how long before the kill signal.
    std::chrono::milliseconds kill_grace{5'000};
    // After the child ended, how long a pipe may stay open (held by a
    // grandchild) before the drain gives up on it.
    std::chrono::milliseconds drain_grace{200};
    // Runs the program under a keeper process that adopts everything it
    // starts (even what left its process group with setsid) and kills all of
    // it once the program ends or the time limit passes. For commands taken
    // from files, which must not leave anything running behind them.
    bool contain_descendants = false;
};

struct ChildResult {
    std::string stdout_bytes;
    std::string stderr_bytes;
    int termination_status = 0;  // exit status, or the signal that ended it
    bool clean = false;          // ended by exiting rather than by a signal
    bool timed_out = false;
    bool output_truncated = false;
    bool pipe_drain_timed_out = false;
    pid_t pid = 0;

    // Exited on its own with status 0.
    bool succeeded() const { return clean && termination_status == 0 && !timed_out; }
    // "exit status 2", "killed by signal 9", "timed out (killed by signal 15)".
    std::string describe_end() const;
};

// Called (on the caller's thread) when the limit fires while the child runs,
// with "<label> exceeded <N>s; terminating pid=<pid>".
using TimeoutNotice = std::function<void(const std::string& message)>;

// Runs the child to its end and returns once it has been reaped and both
// pipes have settled. Fails (ErrorKind::SpawnFailed, NotFound or
// PermissionDenied) only when the child could not be started.
Result<ChildResult> run_bounded(const ChildSpec& cmd, const TimeoutNotice& on_timeout = {});

// Resolves a bare program name against a PATH value; a name with a slash is
// returned as it is when it names an executable file.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_var);

}  // namespace hy::platform
