#include "errors.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "consts.hpp"
#include "log.hpp"
#include "report.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

thread_local std::optional<std::string> t_thread_name;
std::thread::id g_main_thread_id = std::this_thread::get_id();

std::string builtin_plugin_missing_text(const std::string& path, const std::string& dir) {
    return "This version of korrin was built to load the core plugins from\n"
           "the globally configured plugin directory. However, a plugin wasn't found:\n"
           "\n"
           "    Plugin name: '" + path + "'\n"
           "    Plugin directory: '" + dir + "'\n"
           "\n"
           "If you're a user:\n"
           "    Please report this error to the distributor of your current korrin version\n"
           "\n"
           "If you're a developer:\n"
           "    Either make sure to include the plugins with the application (See feature\n"
           "    'disable_automatic_asset_installation'), or make them available in the\n"
           "    plugin directory.\n"
           "\n"
           "Possible fix for your problem:\n"
           "    Run `korrin setup --dump-plugins`, and optionally point it to your\n"
           "    'DATA DIR', visible in e.g. the output of `korrin setup --check`. Without\n"
           "    further arguments, it will use the default 'DATA DIR'.\n";
}

std::string builtin_plugin_nonexistent_text(const std::string& path) {
    return "It seems you tried to load the following builtin plugin:\n"
           "\n"
           "    Plugin name: '" + path + "'\n"
           "\n"
           "This is not a builtin plugin known to this version of korrin. If you were using\n"
           "a custom layout, please refer to the layout documentation at:\n"
           "\n"
           "    " + std::string(LAYOUT_PLUGINS_DOC_URL) + "\n"
           "\n"
           "If you think this is a bug and the plugin is indeed an internal plugin, please\n"
           "open an issue on GitHub:\n"
           "\n"
           "    " + std::string(ISSUE_TRACKER_URL) + "\n";
}

bool backtrace_requested() {
    const char* v = std::getenv(BACKTRACE_SWITCH);
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

std::string capture_backtrace() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "  " + std::to_string(i) + ": " + (symbols != nullptr ? symbols[i] : "?") + "\n";
    }
    std::free(symbols);
    return out;
}

}  // namespace

std::string KorrinError::message() const {
    struct V {
        std::string operator()(const CommandNotFound& e) const {
            return "could not find command '" + e.command + "' for terminal " + std::to_string(e.terminal_id);
        }
        std::string operator()(const NoEditorFound&) const { return "could not determine default editor"; }
        std::string operator()(const NoMoreTerminalId&) const { return "failed to allocate another terminal id"; }
        std::string operator()(const FailedToStartPty&) const { return "failed to start PTY"; }
        std::string operator()(const BuiltinPluginMissing& e) const {
            return builtin_plugin_missing_text(e.plugin_path, e.plugin_dir);
        }
        std::string operator()(const BuiltinPluginNonexistent& e) const {
            return builtin_plugin_nonexistent_text(e.plugin_path);
        }
        std::string operator()(const CantResizeFixedPanes&) const { return "Cannot resize fixed panes"; }
        std::string operator()(const PaneSizeUnchanged&) const { return "Pane size remains unchanged"; }
        std::string operator()(const GenericError&) const { return "an error occured"; }
        std::string operator()(const ClientTooSlow& e) const {
            return "Client " + std::to_string(e.client_id) + " is too slow to handle incoming messages";
        }
        std::string operator()(const PluginDoesNotExist&) const { return "The plugin does not exist"; }
        std::string operator()(const RanOutOfRoomForSpans&) const { return "Ran out of room for spans"; }
    };
    return std::visit(V{}, kind);
}

std::string KorrinError::debug() const {
    struct V {
        std::string operator()(const CommandNotFound& e) const {
            return "CommandNotFound { terminal_id: " + std::to_string(e.terminal_id) +
                   ", command: " + debug_quote(e.command) + " }";
        }
        std::string operator()(const NoEditorFound&) const { return "NoEditorFound"; }
        std::string operator()(const NoMoreTerminalId&) const { return "NoMoreTerminalId"; }
        std::string operator()(const FailedToStartPty&) const { return "FailedToStartPty"; }
        std::string operator()(const BuiltinPluginMissing& e) const {
            return "BuiltinPluginMissing { plugin_path: " + debug_quote(e.plugin_path) +
                   ", plugin_dir: " + debug_quote(e.plugin_dir) + ", source: " + e.source.debug() + " }";
        }
        std::string operator()(const BuiltinPluginNonexistent& e) const {
            return "BuiltinPluginNonexistent { plugin_path: " + debug_quote(e.plugin_path) +
                   ", source: " + e.source.debug() + " }";
        }
        std::string operator()(const CantResizeFixedPanes& e) const {
            std::string ids;
            for (const auto& p : e.pane_ids) {
                if (!ids.empty()) ids += ", ";
                ids += "(" + std::to_string(p.id) + ", " + (p.is_plugin() ? "true" : "false") + ")";
            }
            return "CantResizeFixedPanes { pane_ids: [" + ids + "] }";
        }
        std::string operator()(const PaneSizeUnchanged&) const { return "PaneSizeUnchanged"; }
        std::string operator()(const GenericError& e) const {
            return "GenericError { source: " + e.source.debug() + " }";
        }
        std::string operator()(const ClientTooSlow& e) const {
            return "ClientTooSlow { client_id: " + std::to_string(e.client_id) + " }";
        }
        std::string operator()(const PluginDoesNotExist&) const { return "PluginDoesNotExist"; }
        std::string operator()(const RanOutOfRoomForSpans&) const { return "RanOutOfRoomForSpans"; }
    };
    return std::visit(V{}, kind);
}

std::optional<Error> KorrinError::source() const {
    if (const auto* e = std::get_if<BuiltinPluginMissing>(&kind)) return e->source;
    if (const auto* e = std::get_if<BuiltinPluginNonexistent>(&kind)) return e->source;
    if (const auto* e = std::get_if<GenericError>(&kind)) return e->source;
    return std::nullopt;
}

Error KorrinError::into_error() const {
    Error e = Error::typed(*this);
    if (auto src = source()) return std::move(e).with_cause(*src);
    return e;
}

std::string Panic::message() const {
    std::string out = text_;
    if (backtrace_requested()) out += "\n\nPanic backtrace:\n" + capture_backtrace();
    return out;
}

std::string Panic::debug() const { return "Panic(" + debug_quote(text_) + ")"; }

std::optional<std::string> Panic::help() const {
    return std::string("If you are seeing this message, it means that something went wrong.\n") + "\n" +
           "-> To get additional information, check the log at: " + korrin_tmp_log_file().string() + "\n" +
           "-> To see a backtrace next time, reproduce the error with: " + BACKTRACE_SWITCH + "=1 korrin [...]\n" +
           "-> To help us fix this, please open an issue: " + ISSUE_TRACKER_URL + "\n" + "\n";
}

void log_non_fatal(const Error& error, std::source_location where) {
    LogRecord r;
    r.level = LogLevel::Error;
    r.file = where.file_name();
    r.line = where.line();
    r.message = error.context("a non-fatal error occured").debug();
    log_record(std::move(r));
}

[[noreturn]] void panic(std::string message, std::source_location where) {
    throw PanicUnwind{std::move(message), where};
}

void fatal(Status result, std::source_location where) {
    if (!result.ok()) panic("Program terminates: " + result.error().context("a fatal error occured").debug(), where);
}

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }
std::optional<std::string> current_thread_name() { return t_thread_name; }
void mark_main_thread() { g_main_thread_id = std::this_thread::get_id(); }
bool is_main_thread() { return std::this_thread::get_id() == g_main_thread_id; }

Error build_panic_report(const PanicInfo& info, const std::string& thread_name, const ErrorContext& ctx) {
    std::string message = info.payload.value_or("An unexpected error occurred!");
    Error report = Error::typed(Panic("\x1b[0;31m" + message + "\x1b[0;0m"));
    report = std::move(report).context("At " + info.file + ":" + std::to_string(info.line) + ":" +
                                       std::to_string(info.column));
    if (!ctx.is_all_empty()) report = std::move(report).context(ctx.display());
    return std::move(report).context("Thread '\x1b[0;31m" + thread_name + "\x1b[0;0m' panicked.");
}

std::string fmt_report(const Error& report, bool colour) {
    Diagnostic d;
    const auto& chain = report.chain();
    if (!chain.empty()) d.headline = chain.front();
    for (std::size_t i = 1; i < chain.size(); ++i) d.causes.push_back(chain[i]);
    if (const TypedError* root = report.root(); root != nullptr && !chain.empty()) {
        // The root's text is rendered now: a panic appends its backtrace here.
        (d.causes.empty() ? d.headline : d.causes.back()) = root->message();
        d.help = root->help();
    }
    return render_report(d, colour);
}

std::string fmt_report(const Error& report) { return fmt_report(report, colours_enabled()); }

void handle_panic(const PanicInfo& info, const ReportSender& send_report) {
    std::string thread_name = current_thread_name().value_or(is_main_thread() ? "main" : "unnamed");
    std::string message = info.payload.value_or("An unexpected error occurred!");
    ErrorContext ctx = get_current_ctx();
    Error report = build_panic_report(info, thread_name, ctx);
    std::string location = "At " + info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
    if (logging_enabled()) {
        LogRecord r;
        r.level = LogLevel::Error;
        r.target = "korrin_utils::errors::not_wasm";
        r.module_path = "korrin_utils::errors::not_wasm";
        r.file = "korrin-utils/src/errors";
        r.message = "Panic occured:\n             thread: " + thread_name + "\n             location: " + location +
                    "\n             message: " + message;
        log_record(std::move(r));
    }
    if (!send_report || thread_name == "main") {
        std::string text = "\x1b[2J" + fmt_report(report) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        std::_Exit(1);
    }
    send_report(fmt_report(report));
}

void run_thread_body(std::string name, const std::function<void()>& body, const ReportSender& send_report) {
    set_current_thread_name(std::move(name));
    PanicInfo info;
    try {
        body();
        return;
    } catch (const PanicUnwind& p) {
        info.payload = p.message;
        info.file = p.where.file_name();
        info.line = p.where.line();
        info.column = p.where.column();
    } catch (const std::exception& e) {
        info.payload = e.what();
        info.file = "<exception>";
    } catch (...) {
        info.file = "<exception>";
    }
    handle_panic(info, send_report);
}

}  // namespace korrin
