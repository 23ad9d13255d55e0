// Typed errors, the two ways of ending a fallible result (log and carry on,
// or panic the thread) and the panic report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "channels.hpp"
#include "data/pane_id.hpp"
#include "result.hpp"

namespace korrin {

inline constexpr const char* ISSUE_TRACKER_URL = "https://halcyra.dev/issues";
inline constexpr const char* LAYOUT_PLUGINS_DOC_URL = "https://halcyra.dev/documentation/layouts#plugins";
// Set to a non-empty value other than "0" to append a backtrace to panics.
inline constexpr const char* BACKTRACE_SWITCH = "HY_LOOM_BACKTRACE";

class KorrinError : public TypedError {
public:
    struct CommandNotFound {
        std::uint32_t terminal_id;
        std::string command;
    };
    struct NoEditorFound {};
    struct NoMoreTerminalId {};
    struct FailedToStartPty {};
    struct BuiltinPluginMissing {
        std::string plugin_path;
        std::string plugin_dir;
        Error source;
    };
    struct BuiltinPluginNonexistent {
        std::string plugin_path;
        Error source;
    };
    struct CantResizeFixedPanes {
        std::vector<PaneId> pane_ids;
    };
    struct PaneSizeUnchanged {};
    struct GenericError {
        Error source;
    };
    struct ClientTooSlow {
        std::uint16_t client_id;
    };
    struct PluginDoesNotExist {};
    struct RanOutOfRoomForSpans {};

    using Kind = std::variant<CommandNotFound, NoEditorFound, NoMoreTerminalId, FailedToStartPty,
                              BuiltinPluginMissing, BuiltinPluginNonexistent, CantResizeFixedPanes,
                              PaneSizeUnchanged, GenericError, ClientTooSlow, PluginDoesNotExist,
                              RanOutOfRoomForSpans>;

    KorrinError(Kind k) : kind(std::move(k)) {}

    std::string message() const override;
    std::string debug() const override;
    // The next link below this error, for the kinds that carry one.
    std::optional<Error> source() const;

    // This error as an error value, its source chained below it.
    Error into_error() const;

    Kind kind;
};

// The root of a panic report: the (already coloured) panic message.
class Panic : public TypedError {
public:
    explicit Panic(std::string text) : text_(std::move(text)) {}
    std::string message() const override;
    std::string debug() const override;
    std::optional<std::string> help() const override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Logs a failed result at error level, located at the caller; a success has
// no effect.
template <class T>
void non_fatal(const Result<T>& result, std::source_location where = std::source_location::current());
void log_non_fatal(const Error& error, std::source_location where);

template <class T>
void non_fatal(const Result<T>& result, std::source_location where) {
    if (!result.ok()) log_non_fatal(result.error(), where);
}

// Thrown to unwind a thread that panics; thread bodies catch it at the top
// (run_thread_body) and run the panic hook.
struct PanicUnwind {
    std::string message;
    std::source_location where;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// On failure panics with "Program terminates: " and the debug form of the
// error wrapped in "a fatal error occured"; on success gives the value.
template <class T>
T fatal(Result<T> result, std::source_location where = std::source_location::current()) {
    if (!result.ok()) {
        panic("Program terminates: " + result.error().context("a fatal error occured").debug(), where);
    }
    return std::move(result).value();
}
void fatal(Status result, std::source_location where = std::source_location::current());

// Thread identity for the report.
void set_current_thread_name(std::string name);
std::optional<std::string> current_thread_name();
void mark_main_thread();
bool is_main_thread();

struct PanicInfo {
    std::optional<std::string> payload;  // absent when the payload was not text
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
};

// The report the hook builds: Panic, location, context and thread layers.
Error build_panic_report(const PanicInfo& info, const std::string& thread_name, const ErrorContext& ctx);

// Renders a report with the graphical diagnostic renderer.
std::string fmt_report(const Error& report, bool colour);
std::string fmt_report(const Error& report);

// The body of the panic hook. With a sender, and on a thread other than
// "main", the rendered report goes to the main loop; otherwise it is printed
// after a screen clear and the process ends with status 1.
using ReportSender = std::function<void(std::string report)>;
void handle_panic(const PanicInfo& info, const ReportSender& send_report);

// Runs a thread body under the given name; a panic (or an escaping
// exception) runs `handle_panic` with the sender.
void run_thread_body(std::string name, const std::function<void()>& body, const ReportSender& send_report);

}  // namespace korrin
