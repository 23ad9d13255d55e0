// The pty thread ("pty"): owns every terminal of the session, spawns and
// closes them, answers questions about their processes, and is the pty-side
// partner of layout transactions.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/session_info.hpp"
#include "pty_instruction.hpp"
#include "terminal_bytes.hpp"
#include "thread_bus.hpp"

namespace korrin {

// A terminal reserved for a layout; started only when the screen commits.
struct PreparedTerminal {
    std::uint32_t terminal_id = 0;
    TerminalAction action;
    // Present for commands that hold on close: what a held pane shows.
    std::optional<RunCommand> run_command;
    // Only an id: the pane waits for the user to start it.
    bool held = false;
};

// Owns the terminals reserved for one layout until the transaction is
// resolved; an armed ledger that is dropped releases what it still holds.
class LayoutAllocationLedger {
public:
    explicit LayoutAllocationLedger(std::shared_ptr<ServerOsApi> os) : os_(std::move(os)), armed_(true) {}
    LayoutAllocationLedger(LayoutAllocationLedger&&) noexcept = default;
    LayoutAllocationLedger& operator=(LayoutAllocationLedger&&) noexcept = default;
    ~LayoutAllocationLedger();

    void add(std::uint32_t id) { ids_.insert(id); }
    void remove(std::uint32_t id) { ids_.erase(id); }
    const std::set<std::uint32_t>& ids() const { return ids_; }
    void disarm();

private:
    std::shared_ptr<ServerOsApi> os_;
    std::set<std::uint32_t> ids_;
    bool armed_ = false;
};

struct PendingLayoutCommit {
    LayoutAllocationLedger ledger;
    std::optional<std::uint64_t> target_tab;
    std::vector<PreparedTerminal> prepared_terminals;
    std::vector<std::pair<std::uint32_t, OriginatingPlugin>> terminal_origins;
    std::vector<std::uint32_t> plugin_ids;
    std::shared_ptr<const DurableTabLayoutGeneration> durable_generation;
};

struct LayoutCommitReceipt {
    Result<LayoutCommitAck, std::string> reply;
    LayoutCommitOutcome outcome;
    std::optional<std::string> failure;
};

struct Pty {
    explicit Pty(Bus<PtyInstruction> bus_) : bus(std::move(bus_)) {}
    ~Pty();

    Bus<PtyInstruction> bus;
    std::map<ClientId, PaneId> active_panes;
    std::map<std::uint32_t, std::uint32_t> id_to_child_pid;
    std::optional<std::filesystem::path> default_editor;
    std::optional<std::string> post_command_discovery_hook;
    std::map<std::uint32_t, OriginatingPlugin> originating_plugins;
    std::map<std::uint32_t, TerminalBytesHandle> task_handles;
    std::map<std::uint32_t, std::filesystem::path> plugin_cwds;
    std::map<std::uint32_t, std::filesystem::path> terminal_cwds;
    std::map<std::uint32_t, std::shared_ptr<std::atomic<bool>>> terminal_output_flags;
    std::map<std::uint32_t, std::vector<std::string>> terminal_commands;
    std::map<std::uint64_t, PendingLayoutCommit> pending_layout_commits;
    std::set<std::uint32_t> signalled_terminals;
    std::map<std::uint64_t, LayoutCommitReceipt> layout_commit_receipts;
    bool debug_to_file = false;

    // Spawns a terminal for a client, tab or pane; (terminal id, held).
    Result<std::pair<std::uint32_t, bool>> spawn_terminal(std::optional<TerminalAction> action,
                                                          const ClientTabIndexOrPaneId& origin, bool scrollback_editor);
    Status spawn_terminals_for_layout(pty_instr::NewTab request);
    void resolve_layout_commit(pty_instr::LayoutCommitResolved request);
    void rollback_pending_layout_commits_on_exit();
    // Ends a terminal: stops its output task, ends its process (SIGTERM,
    // or SIGHUP when `kill`), forgets it.
    Status close_terminal(std::uint32_t terminal_id, bool kill);
    std::optional<std::filesystem::path> pane_cwd(const PaneId& pane);
    TerminalAction default_terminal(std::optional<std::filesystem::path> cwd,
                                    std::optional<TerminalAction> default_action) const;
    void fill_cwd(TerminalAction& action, ClientId client_id);
};

// The login shell: SHELL, else the user database, else /bin/sh.
std::filesystem::path get_default_shell();

// The loop of the pty thread; returns on Exit or a closed channel.
Status pty_thread_main_loop(Pty& pty);

}  // namespace korrin
