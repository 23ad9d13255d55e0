#pragma once
// The bridge to the agent runtime's MCP server, run as a child over its
// standard input and output: started on first use, initialized, torn down
// with its whole process group when it fails, restarted after a growing
// back-off, its tool list cached per child.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "mcp/operator_config.hpp"
#include "mcp_bridge/channel.hpp"

namespace hy::web::mcp {

// Installs the SIGTERM/SIGINT handler that kills the current child's group
// and then ends the process by the same signal. Once per process.
void install_terminate_handler();

// The python supervisor that kills its group when the hub goes away.
extern const char* const SUPERVISOR_SCRIPT;

std::chrono::milliseconds backoff_delay(std::uint32_t failures_before, std::chrono::milliseconds backoff,
                                        std::chrono::milliseconds backoff_max);

class StdioBridge {
public:
    explicit StdioBridge(BridgeLaunch launch);
    ~StdioBridge();
    StdioBridge(const StdioBridge&) = delete;
    StdioBridge& operator=(const StdioBridge&) = delete;

    std::variant<Session, BridgeError> ensure_session();
    void fail_session(const Session& session, const BridgeError& error);
    std::variant<Json, BridgeError> call_tool(const std::string& name, const Json& arguments);
    std::variant<std::vector<Json>, BridgeError> list_tools();

    // The current child's process id, 0 when none runs (for tests).
    int child_pid();

private:
    struct ChildSlot;
    std::variant<std::unique_ptr<ChildSlot>, BridgeError> spawn_child();
    std::optional<BridgeError> handshake(const Session& session);
    std::variant<std::vector<Json>, BridgeError> collect_tools(const Session& session);
    std::chrono::milliseconds count_failure();  // under `lock_`
    void log(const std::string& text);

    BridgeLaunch launch_;
    std::mutex lock_;
    std::condition_variable spawn_done_;
    std::unique_ptr<ChildSlot> child_;
    std::optional<std::chrono::steady_clock::time_point> retry_at_;
    std::uint32_t failures_ = 0;
    bool spawning_ = false;
};

}  // namespace hy::web::mcp
