#include "screen_thread.hpp"

#include <spdlog/spdlog.h>

#include <chrono>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "plugins/screen_plugin_state.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen.hpp"
#include "screen_handlers.hpp"
#include "server_instruction.hpp"
#include "session_snapshot.hpp"
#include "terminal_bytes.hpp"

namespace korrin {

Result<LayoutCommitAck> resolve_layout_commit_with_pty_ack(const ThreadSenders& senders, std::uint64_t tx,
                                                           std::optional<std::string> rejection) {
    if (tx == 0) return Err(Error::msg("layout transaction id 0 is reserved and cannot commit PTY resources"));
    std::vector<std::string> notes;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto [ack, ack_rx] = bounded<Result<LayoutCommitAck, std::string>>(1);
        auto outcome = rejection ? LayoutCommitOutcome::rejected(*rejection) : LayoutCommitOutcome::committed();
        if (auto s = senders.send_to_pty(pty_instr::LayoutCommitResolved{tx, outcome, ack}); !s) {
            notes.push_back("attempt " + std::to_string(attempt) + " delivery: " + s.error().display());
            continue;
        }
        { auto dropped = std::move(ack); }
        auto reply = ack_rx.recv_timeout(std::chrono::seconds(15));
        if (reply.ok()) {
            if (reply.value().ok()) return reply.value().value();
            notes.push_back("attempt " + std::to_string(attempt) + " PTY resolution: " + reply.value().error());
        } else {
            notes.push_back("attempt " + std::to_string(attempt) + " ACK " +
                            (reply.error() == RecvTimeoutError::Timeout ? "timeout" : "disconnect"));
        }
    }
    std::string joined;
    for (auto& n : notes) joined += (joined.empty() ? "" : "; ") + n;
    return Err(Error::msg("layout transaction " + std::to_string(tx) + " resolution remained unknown after 3 attempts: " +
                          joined));
}

namespace {

// Brackets one instruction so that each terminal sees one size change.
struct ResizeCacheGuard {
    const ThreadSenders& senders;
    explicit ResizeCacheGuard(const ThreadSenders& s) : senders(s) {
        if (auto r = senders.send_to_pty_writer(pty_write_instr::StartCachingResizes{}); !r) {
            spdlog::error("Failed to cache resizes: {}", r.error().display());
        }
    }
    ~ResizeCacheGuard() {
        if (auto r = senders.send_to_pty_writer(pty_write_instr::ApplyCachedResizes{}); !r) {
            spdlog::error("Failed to apply cached resizes: {}", r.error().display());
        }
    }
};

void log_failure(const char* what, const Status& s) {
    if (!s) spdlog::error("{}: {}", what, s.error().display());
}

struct ScreenLoop {
    Bus<ScreenInstruction>& bus;
    ScreenThreadArgs& args;
    screen::Screen& screen;
    std::uint64_t next_transaction_id = 1;
    bool exit = false;
    std::string_view current{};
    PluginTabReporter plugin_tabs{};

    void operator()(screen_instr::PtyBytes& i) {
        log_failure("Failed to handle pane output",
                    screen.handle_pty_bytes(i.terminal_id, std::string(i.bytes.begin(), i.bytes.end())));
        pending_pty_bytes_consumed(i.terminal_id, i.bytes.size());
    }
    void operator()(screen_instr::Render&) { screen.render(); }
    void operator()(screen_instr::RenderToClients&) {
        log_failure("Failed to render to clients", screen.render_to_clients());
    }
    void operator()(screen_instr::AddClient& i) {
        log_failure("Failed to add client", screen.add_client(i.client_id, i.is_web_client));
        screen.set_client_size(i.client_id, i.size);
        recompute_all();
        screen.render();
        report_session();
    }
    void operator()(screen_instr::RemoveClient& i) {
        screen.remove_client(i.client_id);
        recompute_all();
        screen.render();
        report_session();
    }
    void operator()(screen_instr::RecomputeTabSize& i) {
        screen.set_client_size(i.client_id, i.size);
        recompute_all();
        screen.render();
        report_session();
    }
    void recompute_all() {
        std::vector<std::size_t> indices;
        for (const auto& [index, tab] : screen.tabs()) indices.push_back(index);
        for (auto index : indices) log_failure("Failed to resize tab", screen.recompute_tab_size(index));
    }
    void operator()(screen_instr::NewTab& i) {
        auto tab_index = screen.new_tab(i.tab_name, i.client_id_and_is_web_client.first);
        if (!tab_index) {
            spdlog::error("Failed to open a new tab: {}", tab_index.error().display());
            if (i.completion) i.completion->mark_failure(tab_index.error().display());
            return;
        }
        const auto tx = next_transaction_id++;
        plugin_instr::NewTab next;
        next.cwd = std::move(i.cwd);
        next.default_shell = std::move(i.default_shell);
        if (i.tiled_layout) next.tiled_layout = std::move(*i.tiled_layout);
        next.floating_layouts = std::move(i.floating_layouts);
        next.tab_index = *tab_index;
        next.transaction_id = tx;
        next.initial_panes = std::move(i.initial_panes);
        next.block_on_first_terminal = i.block_on_first_terminal;
        next.should_change_focus_to_new_tab = i.should_change_focus_to_new_tab;
        next.client_id_and_is_web_client = i.client_id_and_is_web_client;
        next.completion = std::move(i.completion);
        if (auto s = bus.senders.send_to_plugin_recover(std::move(next)); !s.ok()) {
            auto& back = std::get<plugin_instr::NewTab>(s.error().instruction->kind);
            if (back.completion) back.completion->mark_failure(s.error().error.display());
        }
    }
    void operator()(screen_instr::ApplyLayout& i) {
        auto ack = resolve_layout_commit_with_pty_ack(bus.senders, i.transaction_id, std::nullopt);
        if (!ack) {
            spdlog::error("{}", ack.error().display());
            if (i.completion) i.completion->mark_failure(ack.error().display());
            return;
        }
        if (ack->activation_rolled_back) {
            if (i.completion) i.completion->mark_failure(*ack->activation_rolled_back);
            return;
        }
        std::vector<std::pair<std::uint32_t, std::optional<Run>>> terminals;
        for (auto& [id, command] : i.new_terminal_ids) {
            terminals.emplace_back(id, command ? std::optional<Run>(Run{*command}) : std::nullopt);
        }
        std::vector<std::uint32_t> plugin_ids;
        for (const auto& [_, ids] : i.plugin_ids) plugin_ids.insert(plugin_ids.end(), ids.begin(), ids.end());
        auto applied = screen.apply_layout_to_tab(i.tab_index, i.tiled_layout, std::move(terminals),
                                                  i.client_id_and_is_web_client.first, std::move(i.plugin_ids));
        if (!applied) {
            spdlog::error("Failed to apply a layout to tab {}: {}", i.tab_index, applied.error().display());
            if (i.completion) i.completion->mark_failure(applied.error().display());
            return;
        }
        recompute_all();
        activate_layout_plugins(i.transaction_id, std::move(plugin_ids));
        screen.render();
        report_session();
        if (i.completion) {
            i.completion->affected_tab_id = i.tab_index;
            i.completion->mark_success();
        }
    }
    // The reserved plugins of an applied layout start loading; their panes
    // show the loading indication until the first frame arrives.
    void activate_layout_plugins(std::uint64_t tx, std::vector<std::uint32_t> plugin_ids) {
        auto [ack, ack_rx] = bounded<Result<LayoutPluginReceipt, std::string>>(1);
        (void)bus.senders.send_to_plugin(PluginInstruction(plugin_instr::ResolveLayoutPlugins{
            tx, LayoutPluginResolution{LayoutPluginResolution::Activate{}}, std::move(plugin_ids), std::move(ack)}));
        report_state_to_plugins(screen, bus.senders);
    }
    void operator()(screen_instr::PluginBytes& i) {
        if (i.assets) apply_plugin_bytes(screen, *i.assets);
        screen.render();
    }
    void operator()(screen_instr::RequestStateUpdateForPlugins&) { report_state_to_plugins(screen, bus.senders); }
    void operator()(screen_instr::LayoutPreparationFailed& i) {
        spdlog::error("layout transaction {} failed in preparation: {}", i.transaction_id, i.message);
    }
    // ---- persistence: the session's metadata and resurrection snapshots
    void report_session() { session_snapshot::report_session_info(screen, bus.senders, args.session_incarnation); }
    void operator()(screen_instr::SerializeLayoutForResurrection&) {
        log_failure("Failed to serialize the session",
                    session_snapshot::serialize_for_resurrection(screen, bus.senders, args.session_incarnation, {}));
    }
    void operator()(screen_instr::SaveSession& i) {
        log_failure("Failed to save session", session_snapshot::save_session(screen, bus.senders,
                                                                             args.session_incarnation, {},
                                                                             std::move(i.completion)));
    }
    void operator()(screen_instr::DumpLayout& i) {
        // The layout goes to the asking client itself, as the server's log.
        auto text = session_snapshot::dump_layout(screen, i.path);
        if (!text) {
            if (i.completion) i.completion->mark_failure(text.error().display());
            return;
        }
        if (!text->empty() && text->back() == '\n') text->pop_back();
        log_failure("Failed to dump layout", bus.senders.send_to_server(server_instr::Log{
                                                 {std::move(*text)}, i.client_id, std::move(i.completion)}));
    }
    void operator()(screen_instr::Exit&) { exit = true; }
    // The handlers of client requests live one per instruction beside this
    // loop; what no handler takes is refused, never left as a silent success.
    template <class T>
    void operator()(T& i) {
        if constexpr (requires(screen_handlers::Context& c) { screen_handlers::handle(c, i); }) {
            screen_handlers::Context c{screen, bus.senders};
            screen_handlers::handle(c, i);
        } else if constexpr (requires { i.completion; }) {
            if (i.completion) {
                i.completion->mark_failure(std::string(current) + " is not supported by this session server yet");
            }
        }
    }
};

}  // namespace

Status screen_thread_main(Bus<ScreenInstruction> bus, ScreenThreadArgs args) {
    screen::Screen screen(bus.senders, args.client_size, screen::ScreenSettings{}, ModeInfo{},
                          std::string{});
    screen.session_incarnation = args.session_incarnation;
    ScreenLoop loop{bus, args, screen};
    for (;;) {
        auto got = bus.recv();
        if (!got) return {};
        auto& [instruction, ctx] = *got;
        (void)ctx;
        ResizeCacheGuard guard(bus.senders);
        loop.current = instruction.name();
        // Output and rendering leave the tabs as they are; everything else
        // may have changed what the tab bars show.
        const bool may_change_tabs = !korrin::holds_alternative<screen_instr::PtyBytes>(instruction.kind) &&
                                     !korrin::holds_alternative<screen_instr::PluginBytes>(instruction.kind) &&
                                     !korrin::holds_alternative<screen_instr::Render>(instruction.kind);
        korrin::visit(loop, instruction.kind);
        if (loop.exit) return {};
        if (may_change_tabs) loop.plugin_tabs.report_changes(screen, bus.senders);
    }
}

}  // namespace korrin
