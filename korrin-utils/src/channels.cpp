#include "channels.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace korrin {

namespace {

// 0: never set, 1: on, 2: off.
std::atomic<int> g_debug_switch{0};

thread_local ErrorContext OPENCALLS;

std::string_view prefix_of(ContextKind kind) {
    switch (kind) {
        case ContextKind::ScreenThread: return "screen_thread:";
        case ContextKind::PtyThread: return "pty_thread:";
        case ContextKind::PluginThread: return "plugin_thread:";
        case ContextKind::MainThread: return "main_thread:";
        case ContextKind::IpcServer: return "ipc_server:";
        case ContextKind::StdinHandlerThread: return "stdin_handler_thread:";
        case ContextKind::StreamTerminalBytes: return "stream_terminal_bytes:";
        case ContextKind::PtyWriterThread: return "pty_writer_thread:";
        case ContextKind::BackgroundJobsThread: return "background_jobs_thread:";
        case ContextKind::Empty: return "";
    }
    return "";
}

template <class E, std::size_t N>
std::string_view checked_label(const std::array<std::string_view, N>& names, std::uint16_t label) {
    return label < N ? names[label] : std::string_view("?");
}

std::string_view label_of(const ContextType& c) {
    switch (c.kind) {
        case ContextKind::ScreenThread: return checked_label<ScreenContext>(SCREEN_CONTEXT_NAMES, c.label);
        case ContextKind::PtyThread: return checked_label<PtyContext>(PTY_CONTEXT_NAMES, c.label);
        case ContextKind::PluginThread: return checked_label<PluginContext>(PLUGIN_CONTEXT_NAMES, c.label);
        case ContextKind::MainThread: return checked_label<ClientContext>(CLIENT_CONTEXT_NAMES, c.label);
        case ContextKind::IpcServer: return checked_label<ServerContext>(SERVER_CONTEXT_NAMES, c.label);
        case ContextKind::StdinHandlerThread: return "AcceptInput";
        case ContextKind::StreamTerminalBytes: return "AsyncTask";
        case ContextKind::PtyWriterThread:
            return checked_label<PtyWriteContext>(PTY_WRITE_CONTEXT_NAMES, c.label);
        case ContextKind::BackgroundJobsThread:
            return checked_label<BackgroundJobContext>(BACKGROUND_JOB_CONTEXT_NAMES, c.label);
        case ContextKind::Empty: return "";
    }
    return "";
}

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::string_view(v) == value;
}

}  // namespace

void set_debug_switch(bool on) { g_debug_switch.store(on ? 1 : 2); }

bool debug_switch() { return g_debug_switch.load() != 2; }

bool colours_enabled() {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    const char* force = std::getenv("CLICOLOR_FORCE");
    if (force != nullptr && std::string_view(force) != "0") return true;
    if (env_is("CLICOLOR", "0")) return false;
    return isatty(STDOUT_FILENO) == 1;
}

std::string ContextType::display(bool colour) const {
    if (is_empty()) return {};
    std::string prefix(prefix_of(kind));
    std::string label(label_of(*this));
    if (!colour) return prefix + " " + label;
    return "\x1b[35m" + prefix + "\x1b[0m \x1b[32m" + label + "\x1b[0m";
}

void ErrorContext::add_call(ContextType entry) {
    for (auto& slot : calls_) {
        if (slot.is_empty()) {
            slot = entry;
            break;
        }
    }
    OPENCALLS = *this;
}

std::string ErrorContext::display(bool colour) const {
    std::string out = "Originating Thread(s)\n";
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].is_empty()) break;
        out += "\t\x1b[0;0m" + std::to_string(i + 1) + ". " + calls_[i].display(colour) + "\n";
    }
    return out;
}

ErrorContext get_current_ctx() { return OPENCALLS; }

}  // namespace korrin
