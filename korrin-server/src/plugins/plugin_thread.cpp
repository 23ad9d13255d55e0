#include "plugins/plugin_thread.hpp"

#include <spdlog/spdlog.h>

#include "pty_instruction.hpp"
#include "screen_instruction.hpp"

namespace korrin {

namespace {

struct PluginArms {
    Bus<PluginInstruction>& bus;
    bool exit = false;

    void operator()(plugin_instr::NewTab& i) {
        // No plugin ids are reserved, so every plugin pane of the layout
        // stays empty; the terminals go ahead.
        pty_instr::NewTab next;
        next.cwd = std::move(i.cwd);
        next.default_shell = std::move(i.default_shell);
        next.tiled_layout = std::make_shared<TiledPaneLayout>(std::move(i.tiled_layout));
        next.floating_layouts = std::move(i.floating_layouts);
        next.tab_index = i.tab_index;
        next.transaction_id = i.transaction_id;
        next.initial_panes = std::move(i.initial_panes);
        next.block_on_first_terminal = i.block_on_first_terminal;
        next.should_change_focus_to_new_tab = i.should_change_focus_to_new_tab;
        next.client_id_and_is_web_client = i.client_id_and_is_web_client;
        next.completion = std::move(i.completion);
        next.layout_generation = std::move(i.layout_generation);
        auto sent = bus.senders.send_to_pty_recover(std::move(next));
        if (sent.ok()) return;
        auto& back = std::get<pty_instr::NewTab>(sent.error().instruction->kind);
        const auto message = sent.error().error.display();
        if (back.completion) back.completion->mark_failure(message);
        (void)bus.senders.send_to_screen(screen_instr::LayoutPreparationFailed{
            back.transaction_id, back.tab_index, std::move(back.completion), std::move(back.layout_generation), message,
            LayoutPreparationCleanup{}});
    }
    void operator()(plugin_instr::OverrideLayout& i) {
        const std::string message = "layout overrides are not supported by this session server yet";
        if (i.completion) i.completion->mark_failure(message);
        (void)bus.senders.send_to_screen(screen_instr::LayoutPreparationFailed{
            i.transaction_id, std::nullopt, std::move(i.completion), std::move(i.layout_generation), message,
            LayoutPreparationCleanup{}});
    }
    void operator()(plugin_instr::ResolveLayoutPlugins& i) {
        LayoutPluginReceipt receipt;
        switch (i.resolution.kind.index()) {
            case 0: receipt.kind = LayoutPluginReceipt::Activated{i.expected_plugin_ids}; break;
            case 1: receipt.kind = LayoutPluginReceipt::Released{i.expected_plugin_ids}; break;
            default: receipt.kind = LayoutPluginReceipt::Compensated{i.expected_plugin_ids}; break;
        }
        (void)i.ack.send(std::move(receipt));
    }
    void operator()(plugin_instr::ReleaseLayoutPluginsByTransaction& i) {
        (void)i.ack.send(LayoutPluginReceipt{LayoutPluginReceipt::Released{}});
    }
    void operator()(plugin_instr::CleanupLayoutPlugins& i) { (void)i.ack.send(i.plugin_ids); }
    void operator()(plugin_instr::GetLastSessionSaveTime& i) { (void)i.response_channel.send(std::nullopt); }
    void operator()(plugin_instr::Exit&) { exit = true; }
    template <class T>
    void operator()(T& i) {
        if constexpr (requires { i.completion; }) {
            if (i.completion) i.completion->mark_failure("plugins are not supported by this session server yet");
        }
    }
};

}  // namespace

Status plugin_thread_main(Bus<PluginInstruction> bus) {
    for (;;) {
        auto got = bus.recv();
        if (!got) return {};
        PluginArms arms{bus};
        std::visit(arms, got->first.kind);
        if (arms.exit) return {};
    }
}

}  // namespace korrin
