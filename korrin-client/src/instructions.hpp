// The messages between the client's threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/keys.hpp"
#include "data/session_info.hpp"
#include "ipc.hpp"
#include "term_input.hpp"

namespace korrin::client {

// How a render is framed so the terminal draws it at once.
enum class SyncOutput { Dcs, Csi };

std::string_view sync_begin(SyncOutput mode);
std::string_view sync_end(SyncOutput mode);
// One render as one buffer: begin, body, end; nothing for an empty body.
std::string frame_render(std::optional<SyncOutput> mode, std::string_view body);

struct ClientInstruction {
    struct Error { std::string report; };
    struct Render { std::string content; };
    struct UnblockInputThread {};
    struct Exit { ExitReason reason; };
    struct Connected {};
    struct Log { std::vector<std::string> lines; };
    struct LogError { std::vector<std::string> lines; };
    struct SwitchSession { ConnectToSession target; };
    struct SetSynchronisedOutput { std::optional<SyncOutput> mode; };
    struct UnblockCliPipeInput {};
    struct CliPipeOutput {};
    struct QueryTerminalSize {};
    struct StartWebServer {};
    struct RenamedSession { std::string name; };
    struct ConfigFileUpdated {};
    struct ForwardQueryToHost { std::string query; std::uint32_t token = 0; };
    std::variant<Error, Render, UnblockInputThread, Exit, Connected, Log, LogError, SwitchSession,
                 SetSynchronisedOutput, UnblockCliPipeInput, CliPipeOutput, QueryTerminalSize, StartWebServer,
                 RenamedSession, ConfigFileUpdated, ForwardQueryToHost>
        kind;
};

struct InputInstruction {
    struct KeyEvent { term_input::InputEvent event; std::string raw_bytes; };
    struct KeyWithModifierEvent { KeyWithModifier key; std::string raw_bytes; bool is_kitty = true; };
    struct HostReplies { std::vector<term_input::DeviceControlReply> csi; std::vector<std::string> osc; };
    struct Exit {};
    std::variant<KeyEvent, KeyWithModifierEvent, HostReplies, Exit> kind;
};

// Set while the input handler waits for the server to answer an action.
struct InputBlock {
    std::mutex mu;
    std::condition_variable cv;
    bool blocked = false;

    void set() {
        std::lock_guard lock(mu);
        blocked = true;
    }
    void clear() {
        std::lock_guard lock(mu);
        blocked = false;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !blocked; });
    }
};

}  // namespace korrin::client
