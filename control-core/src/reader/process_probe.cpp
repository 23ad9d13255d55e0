#include "reader/process_probe.hpp"

#include <signal.h>
#include <sys/types.h>

namespace hy::control::reader {
namespace {

constexpr std::int64_t MAX_PID = 2147483647;

class SignalProbe final : public ProcessProbe {
public:
    bool process_exists(std::int64_t pid) const override {
        return ::kill(static_cast<pid_t>(pid), 0) == 0;
    }
    bool group_exists(std::int64_t pgid) const override {
        return ::kill(-static_cast<pid_t>(pgid), 0) == 0;
    }
};

}  // namespace

std::shared_ptr<const ProcessProbe> system_process_probe() {
    static const auto probe = std::make_shared<const SignalProbe>();
    return probe;
}

bool process_alive(const ProcessProbe& probe, std::int64_t pid) {
    return pid >= 1 && pid <= MAX_PID && probe.process_exists(pid);
}

bool group_alive(const ProcessProbe& probe, std::int64_t pgid) {
    return pgid >= 2 && pgid <= MAX_PID && probe.group_exists(pgid);
}

}  // namespace hy::control::reader
