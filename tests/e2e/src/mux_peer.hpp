// The multiplexers the benchmarks compare, behind one face: start an
// attached client running a command (or a shell), split it, and find the
// processes whose memory counts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loom_sandbox.hpp"

namespace hy::e2e {

class MuxPeer {
public:
    virtual ~MuxPeer() = default;
    virtual std::string name() const = 0;
    // False (with a reason) when the program is missing.
    virtual bool available(std::string* why) const = 0;
    // An attached client on a rows × cols terminal whose one pane runs
    // `command`, or the default shell when it is empty; the session ends when
    // the command exits.
    virtual std::optional<Terminal> start(const std::vector<std::string>& command, unsigned short rows,
                                          unsigned short cols) = 0;
    // One more shell pane in the session.
    virtual bool split() = 0;
    // How many panes the session has, as the program itself lists them.
    virtual std::size_t pane_count() const = 0;
    virtual std::vector<pid_t> server_pids() const = 0;
    virtual const Env& env() const = 0;
};

std::unique_ptr<MuxPeer> make_tmux_peer();
// `program`: the hy-loom binary.
std::unique_ptr<MuxPeer> make_loom_peer(const std::filesystem::path& program);

// Resident memory in kilobytes (VmRSS), 0 when the process is gone.
std::size_t rss_kib(pid_t pid);

}  // namespace hy::e2e
