#pragma once
// Existence tests of processes and process groups with signal 0. Readers
// take the probe as a value so tests can answer for processes of their own.

#include <cstdint>
#include <memory>

namespace hy::control::reader {

class ProcessProbe {
public:
    virtual ~ProcessProbe() = default;
    // True when signal 0 to the process succeeds.
    virtual bool process_exists(std::int64_t pid) const = 0;
    // True when signal 0 to the process group succeeds.
    virtual bool group_exists(std::int64_t pgid) const = 0;
};

// The live process table.
std::shared_ptr<const ProcessProbe> system_process_probe();

// A process id counts only between 1 and 2147483647, a group id between 2
// and 2147483647; outside that range nothing is probed and the answer is no.
bool process_alive(const ProcessProbe& probe, std::int64_t pid);
bool group_alive(const ProcessProbe& probe, std::int64_t pgid);

}  // namespace hy::control::reader
