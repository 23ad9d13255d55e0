#pragma once
// The JSON-RPC conversation with one stdio child: requests with ids, replies
// matched to their waiters, JSON lines or "Content-Length" frames from the
// child, one line of JSON per message towards it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "mcp_bridge/bridge_error.hpp"

namespace hy::web::mcp {

using Json = nlohmann::json;

inline constexpr std::size_t FRAME_MAX = 8 * 1024 * 1024;

// One reply slot: the whole reply message or the reason the child is gone.
struct Waiter {
    std::mutex lock;
    std::condition_variable ready;
    std::optional<std::variant<Json, std::string>> value;
    bool dropped = false;
};

struct ChildInput {
    std::mutex lock;  // one whole message at a time
    int fd = -1;
    ~ChildInput();
};

struct PendingTable {
    std::mutex lock;
    std::map<std::int64_t, std::shared_ptr<Waiter>> waiters;
};

struct Session {
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<ChildInput> stdin_pipe;
    std::shared_ptr<PendingTable> pending;
    std::shared_ptr<std::atomic<std::int64_t>> next_id;
    std::uint64_t generation = 0;

    static Session fresh(int stdin_fd, std::uint64_t generation);
};

// Writes the compact JSON text and a line feed; false when the write failed
// (the error text in `error`).
bool write_json(ChildInput& input, const Json& value, std::string& error);

std::variant<Json, BridgeError> rpc(const Session& session, const char* method, const Json& params,
                                    std::chrono::milliseconds call_timeout);

// Reads the child's output in frames. `stop_fd` becoming readable ends a wait.
class FrameReader {
public:
    FrameReader(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}
    enum class Kind { Frame, End, Error };
    struct Result {
        Kind kind;
        std::string bytes;  // the frame, or the error text
    };
    Result read_frame();

private:
    // One line with its line feed (none at the end of input); nullopt at end
    // of input before any byte.
    std::optional<std::string> read_line(bool& too_long, std::string& error);
    bool fill(std::string& error);  // false at end of input or error

    int fd_;
    int stop_fd_;
    std::string buf_;
    std::size_t pos_ = 0;
    bool eof_ = false;
};

std::optional<std::uint64_t> parse_content_length(std::string_view line);
void fail_pending(PendingTable& pending, const std::string& reason);
void dispatch_from_child(const Json& message, ChildInput& input, PendingTable& pending);
// The body of the reader thread; returns when the output ends or breaks.
void read_stdout(int stdout_fd, int stop_fd, const Session& session);

}  // namespace hy::web::mcp
