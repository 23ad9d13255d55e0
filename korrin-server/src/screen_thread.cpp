#include "screen_thread.hpp"

#include <spdlog/spdlog.h>

#include <chrono>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "server_instruction.hpp"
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

struct ScreenLoop {
    Bus<ScreenInstruction>& bus;
    ScreenThreadArgs& args;
    std::uint64_t next_transaction_id = 1;
    std::size_t next_tab_index = 0;
    bool exit = false;

    void operator()(screen_instr::PtyBytes& i) { pending_pty_bytes_consumed(i.terminal_id, i.bytes.size()); }
    void operator()(screen_instr::NewTab& i) {
        const auto tx = next_transaction_id++;
        plugin_instr::NewTab next;
        next.cwd = std::move(i.cwd);
        next.default_shell = std::move(i.default_shell);
        if (i.tiled_layout) next.tiled_layout = std::move(*i.tiled_layout);
        next.floating_layouts = std::move(i.floating_layouts);
        next.tab_index = next_tab_index++;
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
        if (i.completion) {
            i.completion->affected_tab_id = i.tab_index;
            i.completion->mark_success();
        }
    }
    void operator()(screen_instr::LayoutPreparationFailed& i) {
        spdlog::error("layout transaction {} failed in preparation: {}", i.transaction_id, i.message);
    }
    void operator()(screen_instr::Exit&) { exit = true; }
    template <class T>
    void operator()(T&) {}
};

}  // namespace

Status screen_thread_main(Bus<ScreenInstruction> bus, ScreenThreadArgs args) {
    ScreenLoop loop{bus, args};
    for (;;) {
        auto got = bus.recv();
        if (!got) return {};
        auto& [instruction, ctx] = *got;
        (void)ctx;
        ResizeCacheGuard guard(bus.senders);
        korrin::visit(loop, instruction.kind);
        if (loop.exit) return {};
    }
}

}  // namespace korrin
