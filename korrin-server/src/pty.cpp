#include "pty.hpp"

#include <pwd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>

#include "background_job.hpp"
#include "errors.hpp"
#include "plugins/plugin_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

namespace {

constexpr std::size_t MAX_LAYOUT_COMMIT_RECEIPTS = 256;

std::string alternate(const Error& e) {
    std::string out;
    for (const auto& link : e.chain()) {
        if (!out.empty()) out += ": ";
        out += link;
    }
    return out;
}

std::string origin_debug(const ClientTabIndexOrPaneId& o) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ClientTabIndexOrPaneId::ClientId>) {
                return "ClientId(" + std::to_string(t.id) + ")";
            } else if constexpr (std::is_same_v<T, ClientTabIndexOrPaneId::TabIndex>) {
                return "TabIndex(" + std::to_string(t.index) + ")";
            } else {
                return "PaneId(" + t.debug() + ")";
            }
        },
        o.target);
}

std::optional<std::uint32_t> command_not_found_id(const Error& e) {
    if (auto* k = e.root_as<KorrinError>()) {
        if (auto* c = std::get_if<KorrinError::CommandNotFound>(&k->kind)) return c->terminal_id;
    }
    return std::nullopt;
}

std::string outcome_debug(const LayoutCommitOutcome& o) {
    if (o.is_committed()) return "Committed";
    return "Rejected(\"" + std::get<LayoutCommitOutcome::Rejected>(o.kind).message + "\")";
}

// What a terminal's process end does: tell its plugin, then hold the pane
// (commands that hold on close) or close it.
ChildExitCallback quit_callback(ThreadSenders senders, std::optional<OriginatingPlugin> command_origin,
                                std::optional<OriginatingPlugin> edit_origin, bool hold_on_close) {
    return [senders = std::move(senders), command_origin, edit_origin, hold_on_close](
               PaneId pane, std::optional<std::int32_t> status, RunCommand command) {
        if (!pane.is_plugin()) {
            if (command_origin) {
                (void)senders.send_to_plugin(plugin_instr::Update{
                    {{command_origin->plugin_id, command_origin->client_id,
                      Event{ev::CommandPaneExited{pane.id, status, command_origin->context}}}}});
            }
            if (edit_origin) {
                (void)senders.send_to_plugin(plugin_instr::Update{
                    {{edit_origin->plugin_id, edit_origin->client_id,
                      Event{ev::EditPaneExited{pane.id, status, edit_origin->context}}}}});
            }
        }
        if (hold_on_close) {
            (void)senders.send_to_screen(screen_instr::HoldPane{pane, status, std::move(command)});
        } else {
            (void)senders.send_to_screen(screen_instr::ClosePane{pane, std::nullopt, std::nullopt, status});
        }
    };
}

Status send_command_not_found_to_screen(const ThreadSenders& senders, std::uint32_t id, const RunCommand& command) {
    const std::string text = "Command not found: " + command.command.string() +
                             "\n\rIf you were including arguments as part of the command, try including them as "
                             "'args' instead.";
    auto ctx = "failed to send command_not_fount for terminal " + std::to_string(id);
    if (auto s = senders.send_to_screen(screen_instr::PtyBytes{id, Bytes(text.begin(), text.end())}); !s) {
        return Err(std::move(s).error().context(ctx));
    }
    if (auto s = senders.send_to_screen(screen_instr::HoldPane{PaneId::terminal(id), 2, command}); !s) {
        return Err(std::move(s).error().context(ctx));
    }
    return {};
}

Status handoff_spawned_terminal_to_screen(const ThreadSenders& senders, std::uint32_t id,
                                          screen_instr::NewPane new_pane) {
    if (new_pane.completion) {
        new_pane.completion->affected_pane_id = PaneId::terminal(id);
        if (!new_pane.flag_2 && !new_pane.completion->resolution) {
            new_pane.completion->resolution = NotificationResolution::Pending;
        }
    }
    auto sent = senders.send_to_screen_recover(std::move(new_pane));
    if (sent.ok()) return {};
    auto& back = sent.error();
    if (auto* np = korrin::get_if<screen_instr::NewPane>(&back.instruction->kind); np && np->completion) {
        np->completion->error_message =
            "failed to hand spawned terminal " + std::to_string(id) + " to screen: " + alternate(back.error);
        if (!np->completion->exit_status || *np->completion->exit_status == 0) np->completion->exit_status = 1;
        np->completion->resolution = NotificationResolution::Failure;
        np->completion->release();
    }
    return Err(back.error.context("failed to hand spawned terminal " + std::to_string(id) + " to screen"));
}

}  // namespace

std::filesystem::path get_default_shell() {
    if (const char* s = std::getenv("SHELL"); s && *s) return s;
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) {
        spdlog::info("SHELL env missing; using login shell from passwd: {}", pw->pw_shell);
        return pw->pw_shell;
    }
    spdlog::warn("Cannot read SHELL env, falling back to use /bin/sh");
    return "/bin/sh";
}

LayoutAllocationLedger::~LayoutAllocationLedger() {
    if (!armed_) return;
    for (auto id : ids_) {
        Status r = os_ ? os_->clear_terminal_id(id) : Err(Error::msg("layout allocation guard has no OS interface"));
        if (!r) spdlog::error("layout allocation guard failed to release terminal {}: {}", id, alternate(r.error()));
    }
}

void LayoutAllocationLedger::disarm() {
    armed_ = false;
    ids_.clear();
}

Pty::~Pty() {
    std::set<std::uint32_t> ids;
    for (auto& [id, _] : id_to_child_pid) ids.insert(id);
    for (auto& [id, _] : task_handles) ids.insert(id);
    ids.insert(signalled_terminals.begin(), signalled_terminals.end());
    for (auto id : ids) {
        if (auto r = close_terminal(id, false); !r) {
            log_non_fatal(std::move(r).error().context("failed to close pane for pid " + std::to_string(id)),
                          std::source_location::current());
        }
    }
}

std::optional<std::filesystem::path> Pty::pane_cwd(const PaneId& pane) {
    if (pane.is_plugin()) {
        auto it = plugin_cwds.find(pane.id);
        if (it != plugin_cwds.end()) return it->second;
        return std::nullopt;
    }
    auto pid = id_to_child_pid.find(pane.id);
    if (pid != id_to_child_pid.end() && bus.os_input) {
        if (auto cwd = bus.os_input->get_cwd(pid->second)) return cwd;
    }
    auto it = terminal_cwds.find(pane.id);
    if (it != terminal_cwds.end()) return it->second;
    return std::nullopt;
}

TerminalAction Pty::default_terminal(std::optional<std::filesystem::path> cwd,
                                     std::optional<TerminalAction> default_action) const {
    if (!default_action) {
        RunCommand c;
        c.command = get_default_shell();
        if (cwd) c.cwd = *cwd;
        return TerminalAction{c};
    }
    if (!cwd) return *default_action;
    if (auto* run = std::get_if<RunCommand>(&default_action->value)) {
        run->cwd = *cwd;
    } else {
        auto& open = std::get<OpenFilePayload>(default_action->value);
        open.cwd = open.cwd ? PathValue(*cwd / *open.cwd) : PathValue(*cwd);
    }
    return *default_action;
}

void Pty::fill_cwd(TerminalAction& action, ClientId client_id) {
    auto has_cwd = std::visit([](const auto& a) { return a.cwd.has_value(); }, action.value);
    if (has_cwd) return;
    auto it = active_panes.find(client_id);
    if (it == active_panes.end()) return;
    if (auto cwd = pane_cwd(it->second)) {
        std::visit([&](auto& a) { a.cwd = PathValue(*cwd); }, action.value);
    }
}

Result<std::pair<std::uint32_t, bool>> Pty::spawn_terminal(std::optional<TerminalAction> action,
                                                           const ClientTabIndexOrPaneId& origin,
                                                           bool scrollback_editor) {
    const auto ctx = "failed to spawn terminal for " + origin_debug(origin);
    if (action) {
        if (auto* run = std::get_if<RunCommand>(&action->value); run && run->command.empty()) {
            run->command = get_default_shell();
        }
    }
    TerminalAction chosen = action ? *action : default_terminal(std::nullopt, std::nullopt);
    if (auto* c = std::get_if<ClientTabIndexOrPaneId::ClientId>(&origin.target)) {
        fill_cwd(chosen, c->id);
    } else if (auto* p = std::get_if<PaneId>(&origin.target)) {
        auto has_cwd = std::visit([](const auto& a) { return a.cwd.has_value(); }, chosen.value);
        if (!has_cwd) {
            if (auto cwd = pane_cwd(*p)) std::visit([&](auto& a) { a.cwd = PathValue(*cwd); }, chosen.value);
        }
    }
    bool hold_on_close = false;
    bool hold_on_start = false;
    std::optional<OriginatingPlugin> command_origin;
    std::optional<OriginatingPlugin> edit_origin;
    if (auto* run = std::get_if<RunCommand>(&chosen.value)) {
        hold_on_close = run->hold_on_close;
        hold_on_start = run->hold_on_start;
        command_origin = run->originating_plugin;
    } else {
        edit_origin = std::get<OpenFilePayload>(chosen.value).originating_plugin;
    }
    if (hold_on_start) {
        if (!bus.os_input) return Err(Error::msg("couldn't get mutable reference to OS interface").context(ctx));
        auto id = bus.os_input->reserve_terminal_id();
        if (!id) return Err(std::move(id).error().context(ctx));
        return std::pair{*id, true};
    }
    auto callback = quit_callback(bus.senders, command_origin, edit_origin, hold_on_close);
    if (!bus.os_input) return Err(Error::msg("no OS I/O interface found").context(ctx));
    auto spawned = scrollback_editor ? bus.os_input->spawn_scrollback_editor(chosen, std::move(callback), default_editor)
                                     : bus.os_input->spawn_terminal(chosen, std::move(callback), default_editor);
    if (!spawned) return Err(std::move(spawned).error().context(ctx));
    const auto id = spawned->terminal_id;
    if (spawned->child_pid) {
        signalled_terminals.erase(id);
        id_to_child_pid[id] = *spawned->child_pid;
        if (auto cwd = bus.os_input->get_cwd(*spawned->child_pid)) terminal_cwds[id] = *cwd;
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto task = spawn_terminal_bytes_task(bus.senders, id, std::move(spawned->reader), flag);
    if (!task) {
        (void)close_terminal(id, true);
        return Err(std::move(task).error());
    }
    task_handles[id] = std::move(*task);
    terminal_output_flags[id] = flag;
    return std::pair{id, false};
}

Status Pty::close_terminal(std::uint32_t id, bool kill) {
    if (auto it = task_handles.find(id); it != task_handles.end()) {
        if (it->second.stop) it->second.stop();
        task_handles.erase(it);
    }
    Status result;
    if (auto it = id_to_child_pid.find(id); it != id_to_child_pid.end()) {
        if (bus.os_input) {
            result = kill ? bus.os_input->kill(it->second) : bus.os_input->terminate(it->second);
        }
        id_to_child_pid.erase(it);
    }
    if (bus.os_input) (void)bus.os_input->clear_terminal_id(id);
    signalled_terminals.erase(id);
    terminal_output_flags.erase(id);
    terminal_cwds.erase(id);
    terminal_commands.erase(id);
    originating_plugins.erase(id);
    return result;
}

namespace {

struct PreparedOrNothing {
    std::optional<PreparedTerminal> terminal;
};

// One run of a layout: reserves a terminal for commands, files, folders and
// empty panes; plugins need none.
Result<PreparedOrNothing> apply_run_instruction(Pty& pty, const std::optional<Run>& run,
                                                const TerminalAction& default_action, LayoutAllocationLedger& ledger) {
    TerminalAction action = default_action;
    std::optional<RunCommand> run_command;
    bool held = false;
    if (run) {
        if (run->plugin()) return PreparedOrNothing{};
        if (auto* c = run->command()) {
            RunCommand cmd = *c;
            if (cmd.command.empty()) cmd.command = get_default_shell();
            action = TerminalAction{cmd};
            if (cmd.hold_on_close) run_command = cmd;
            held = cmd.hold_on_start;
        } else if (auto* e = std::get_if<EditFile>(&run->value)) {
            OpenFilePayload open;
            open.path = e->path;
            open.line_number = e->line;
            open.cwd = e->cwd;
            action = TerminalAction{open};
        } else if (auto* cwd = std::get_if<RunCwd>(&run->value)) {
            action = pty.default_terminal(std::filesystem::path(cwd->path), default_action);
        }
    }
    if (!pty.bus.os_input) return Err(Error::msg("no OS I/O interface found"));
    auto id = pty.bus.os_input->reserve_terminal_id();
    if (!id) return Err(std::move(id).error());
    ledger.add(*id);
    return PreparedOrNothing{PreparedTerminal{*id, std::move(action), std::move(run_command), held}};
}

// Releases every terminal a ledger holds; the texts of those that would not go.
std::vector<std::string> cleanup_layout_allocations(Pty& pty, LayoutAllocationLedger& ledger) {
    std::vector<std::string> errors;
    const auto ids = ledger.ids();
    for (auto id : ids) {
        auto r = pty.close_terminal(id, true);
        if (r) {
            ledger.remove(id);
        } else {
            errors.push_back(alternate(r.error()));
        }
    }
    if (ledger.ids().empty()) ledger.disarm();
    return errors;
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

Error reject_layout_preparation(Pty& pty, std::uint64_t transaction_id, std::optional<std::uint64_t> target_tab,
                                std::optional<NotificationEnd> completion,
                                std::shared_ptr<const DurableTabLayoutGeneration> generation,
                                std::vector<std::uint32_t> plugin_ids, Error error, bool cleanup_complete) {
    const auto message = alternate(error);
    if (completion) completion->mark_failure(message);
    LayoutPreparationCleanup cleanup;
    if (!plugin_ids.empty()) {
        cleanup.kind = LayoutPreparationCleanup::ReleasePluginReservation{std::move(plugin_ids), cleanup_complete};
    }
    auto sent = pty.bus.senders.send_to_screen_recover(screen_instr::LayoutPreparationFailed{
        transaction_id, target_tab ? std::optional<std::size_t>(*target_tab) : std::nullopt, std::move(completion),
        std::move(generation), message, std::move(cleanup)});
    if (!sent.ok()) {
        return std::move(error).context("failed to report rejected layout transaction " +
                                        std::to_string(transaction_id) + " to Screen: " +
                                        alternate(sent.error().error));
    }
    return error;
}

}  // namespace

Status Pty::spawn_terminals_for_layout(pty_instr::NewTab request) {
    std::vector<std::uint32_t> plugin_ids;
    for (auto& [_, ids] : request.plugin_ids) plugin_ids.insert(plugin_ids.end(), ids.begin(), ids.end());
    std::sort(plugin_ids.begin(), plugin_ids.end());
    plugin_ids.erase(std::unique(plugin_ids.begin(), plugin_ids.end()), plugin_ids.end());
    const auto tx = request.transaction_id;
    const std::uint64_t target_tab = request.tab_index;

    LayoutAllocationLedger ledger(bus.os_input ? bus.os_input->box_clone() : nullptr);
    auto fail = [&](Error error) -> Status {
        auto errors = cleanup_layout_allocations(*this, ledger);
        bool complete = errors.empty();
        if (!complete) {
            error = std::move(error).context("failed to release one or more partial layout allocations: " +
                                             join(errors, "; "));
        }
        return Err(reject_layout_preparation(*this, tx, target_tab, std::move(request.completion),
                                             request.layout_generation, plugin_ids, std::move(error), complete));
    };
    if (tx != 0 && (pending_layout_commits.count(tx) || layout_commit_receipts.count(tx))) {
        return fail(Error::msg("layout transaction id " + std::to_string(tx) + " is reserved or already pending"));
    }
    TerminalAction default_action = request.default_shell ? *request.default_shell
                                                           : default_terminal(request.cwd, std::nullopt);
    fill_cwd(default_action, request.client_id_and_is_web_client.first);

    TiledPaneLayout tiled = request.tiled_layout ? *request.tiled_layout : TiledPaneLayout{};
    if (request.initial_panes) {
        for (const auto& entry : *request.initial_panes) {
            std::optional<Run> run;
            if (auto* c = std::get_if<RunCommandAction>(&entry.value)) {
                run = Run{RunCommand::from(*c)};
            } else if (auto* f = std::get_if<OpenFilePayload>(&entry.value)) {
                run = Run{EditFile{f->path, f->line_number ? std::optional<std::size_t>(*f->line_number) : std::nullopt,
                                   f->cwd}};
            }
            if (!run) continue;
            if (!tiled.replace_next_empty_slot_with_run(*run)) {
                spdlog::warn("More initial_panes provided than empty slots available");
                break;
            }
        }
    }
    std::vector<PreparedTerminal> tiled_terms;
    std::vector<PreparedTerminal> floating_terms;
    std::vector<std::pair<std::uint32_t, OriginatingPlugin>> origins;
    auto prepare = [&](const std::optional<Run>& run, std::vector<PreparedTerminal>& into) -> Status {
        auto p = apply_run_instruction(*this, run, default_action, ledger);
        if (!p) return Err(std::move(p).error());
        if (p->terminal) {
            if (run && run->command() && run->command()->originating_plugin) {
                origins.emplace_back(p->terminal->terminal_id, *run->command()->originating_plugin);
            }
            into.push_back(std::move(*p->terminal));
        }
        return {};
    };
    for (const auto& run : tiled.extract_run_instructions()) {
        if (auto r = prepare(run, tiled_terms); !r) return fail(std::move(r).error());
    }
    for (const auto& f : request.floating_layouts) {
        if (f.already_running) continue;
        if (auto r = prepare(f.run, floating_terms); !r) return fail(std::move(r).error());
    }
    auto pairs = [](const std::vector<PreparedTerminal>& v) {
        std::vector<std::pair<std::uint32_t, std::optional<RunCommand>>> out;
        for (const auto& t : v) out.emplace_back(t.terminal_id, t.run_command);
        return out;
    };
    auto tiled_pairs = pairs(tiled_terms);
    auto floating_pairs = pairs(floating_terms);

    std::optional<std::pair<std::uint32_t, NotificationEnd>> blocking;
    std::optional<NotificationEnd> completion = std::move(request.completion);
    if (request.block_on_first_terminal && !tiled_terms.empty() && completion) {
        blocking.emplace(tiled_terms.front().terminal_id, std::move(*completion));
        completion.reset();
    }
    if (tx == 0) {
        request.completion = std::move(completion);
        if (blocking) request.completion = std::move(blocking->second);
        return fail(Error::msg("layout transaction id 0 is reserved"));
    }
    PendingLayoutCommit commit{std::move(ledger), target_tab, {}, std::move(origins), plugin_ids,
                               request.layout_generation};
    for (auto& t : tiled_terms) commit.prepared_terminals.push_back(std::move(t));
    for (auto& t : floating_terms) commit.prepared_terminals.push_back(std::move(t));
    pending_layout_commits.emplace(tx, std::move(commit));
    spdlog::info("spawn_terminals_for_layout: {} tiled + {} floating panes created, sending ApplyLayout",
                 tiled_pairs.size(), floating_pairs.size());

    auto sent = bus.senders.send_to_screen_recover(screen_instr::ApplyLayout{
        std::move(tiled), request.floating_layouts, std::move(tiled_pairs), std::move(floating_pairs),
        request.plugin_ids, tx, request.should_change_focus_to_new_tab, request.client_id_and_is_web_client,
        std::move(completion), std::move(blocking), request.layout_generation, request.tab_index});
    if (sent.ok()) return {};
    Error error = sent.error().error.context("failed to spawn terminals for layout for");
    std::optional<NotificationEnd> back_completion;
    if (auto* apply = korrin::get_if<screen_instr::ApplyLayout>(&sent.error().instruction->kind)) {
        back_completion = apply->blocking_terminal ? std::move(apply->blocking_terminal->second)
                                                   : std::move(apply->completion);
    }
    auto pending = pending_layout_commits.extract(tx);
    bool complete = true;
    if (!pending.empty()) {
        auto errors = cleanup_layout_allocations(*this, pending.mapped().ledger);
        complete = errors.empty();
    }
    return Err(reject_layout_preparation(*this, tx, target_tab, std::move(back_completion), request.layout_generation,
                                         plugin_ids, std::move(error), complete));
}

void Pty::resolve_layout_commit(pty_instr::LayoutCommitResolved request) {
    const auto tx = request.transaction_id;
    Status local;
    Result<LayoutCommitAck, std::string> reply = LayoutCommitAck{};
    auto record = [&](const LayoutCommitOutcome& outcome) {
        layout_commit_receipts.insert_or_assign(
            tx, LayoutCommitReceipt{reply, outcome,
                                    local ? std::nullopt : std::optional<std::string>(alternate(local.error()))});
        while (layout_commit_receipts.size() > MAX_LAYOUT_COMMIT_RECEIPTS) {
            layout_commit_receipts.erase(layout_commit_receipts.begin());
        }
    };
    if (auto r = layout_commit_receipts.find(tx); r != layout_commit_receipts.end()) {
        if (!(r->second.outcome == request.outcome)) {
            auto text = "conflicting resolution for layout transaction " + std::to_string(tx) + ": recorded " +
                        outcome_debug(r->second.outcome) + ", received " + outcome_debug(request.outcome);
            local = Err(Error::msg(text));
            reply = Err(text);
        } else {
            if (r->second.failure) local = Err(Error::msg(*r->second.failure));
            reply = r->second.reply;
        }
    } else if (auto p = pending_layout_commits.find(tx); p != pending_layout_commits.end()) {
        PendingLayoutCommit commit = std::move(p->second);
        pending_layout_commits.erase(p);
        if (!request.outcome.is_committed()) {
            auto message = "screen rejected layout transaction " + std::to_string(tx) + ": " +
                           std::get<LayoutCommitOutcome::Rejected>(request.outcome.kind).message;
            auto errors = cleanup_layout_allocations(*this, commit.ledger);
            local = Err(Error::msg(message));
            if (!errors.empty()) {
                auto text = message + ": failed to release one or more partial layout allocations: " + join(errors, "; ");
                local = Err(Error::msg(text));
                reply = Err(text);
            }
            record(request.outcome);
        } else {
            std::optional<Error> failure;
            for (auto& t : commit.prepared_terminals) {
                if (t.held) continue;
                const bool hold_on_close = t.run_command.has_value();
                std::optional<OriginatingPlugin> origin;
                if (auto* run = std::get_if<RunCommand>(&t.action.value)) origin = run->originating_plugin;
                auto callback = quit_callback(bus.senders, origin, std::nullopt, hold_on_close);
                if (!bus.os_input) {
                    failure = Error::msg("no OS I/O interface found");
                    break;
                }
                auto spawned = bus.os_input->spawn_terminal_with_reserved_id(t.action, std::move(callback),
                                                                             default_editor, t.terminal_id);
                if (!spawned) {
                    if (command_not_found_id(spawned.error()) == t.terminal_id && t.run_command) {
                        if (auto s = send_command_not_found_to_screen(bus.senders, t.terminal_id, *t.run_command); !s) {
                            failure = std::move(s).error().context("failed to transition missing layout command into a held pane");
                            break;
                        }
                        continue;
                    }
                    failure = std::move(spawned).error().context("failed to activate reserved terminal " +
                                                                 std::to_string(t.terminal_id));
                    break;
                }
                signalled_terminals.erase(t.terminal_id);
                if (spawned->child_pid) {
                    id_to_child_pid[t.terminal_id] = *spawned->child_pid;
                    if (auto cwd = bus.os_input->get_cwd(*spawned->child_pid)) terminal_cwds[t.terminal_id] = *cwd;
                }
                auto flag = std::make_shared<std::atomic<bool>>(false);
                auto task = spawn_terminal_bytes_task(bus.senders, t.terminal_id, std::move(spawned->reader), flag);
                if (!task) {
                    failure = std::move(task).error();
                    break;
                }
                task_handles[t.terminal_id] = std::move(*task);
                terminal_output_flags[t.terminal_id] = flag;
            }
            if (!failure && !commit.terminal_origins.empty()) {
                plugin_instr::Update update;
                for (auto& [id, origin] : commit.terminal_origins) {
                    update.events.emplace_back(origin.plugin_id, origin.client_id,
                                               Event{ev::CommandPaneOpened{id, origin.context}});
                }
                if (auto s = bus.senders.send_to_plugin_recover(std::move(update)); !s.ok()) {
                    failure = s.error().error.context("failed to report " +
                                                      std::to_string(commit.terminal_origins.size()) +
                                                      " terminal activations to their originating plugins");
                } else {
                    for (auto& [id, origin] : commit.terminal_origins) originating_plugins[id] = origin;
                }
            }
            if (failure) {
                auto error = std::move(*failure).context("failed to activate committed layout transaction " +
                                                         std::to_string(tx));
                auto errors = cleanup_layout_allocations(*this, commit.ledger);
                const auto text = alternate(error);
                if (errors.empty()) {
                    reply = LayoutCommitAck{text};
                } else {
                    auto t = text + ": failed to release one or more partial layout allocations: " + join(errors, "; ");
                    reply = Err(t);
                }
                local = Err(std::move(error));
            } else {
                commit.ledger.disarm();
            }
            record(request.outcome);
        }
    } else {
        auto text = "cannot resolve unknown layout transaction " + std::to_string(tx);
        spdlog::error("{}", text);
        local = Err(Error::msg(text));
        reply = Err(text);
    }
    (void)request.ack.send(std::move(reply));
    non_fatal(local);
}

void Pty::rollback_pending_layout_commits_on_exit() {
    auto commits = std::move(pending_layout_commits);
    pending_layout_commits.clear();
    for (auto& [tx, commit] : commits) {
        auto errors = cleanup_layout_allocations(*this, commit.ledger);
        auto e = reject_layout_preparation(*this, tx, commit.target_tab, std::nullopt, commit.durable_generation,
                                           commit.plugin_ids,
                                           Error::msg("PTY exited with layout transaction " + std::to_string(tx) +
                                                      " unresolved"),
                                           errors.empty());
        log_non_fatal(e, std::source_location::current());
    }
}

namespace {

// Arms of the pty loop, one per instruction kind.
struct PtyArms {
    Pty& pty;
    bool exit = false;

    Status operator()(pty_instr::SpawnTerminal& i) {
        std::optional<RunCommand> run_command;
        std::optional<Run> invoked_with;
        std::optional<std::string> title = i.pane_name;
        bool hold_on_close = false;
        if (i.terminal_action) {
            if (auto* run = std::get_if<RunCommand>(&i.terminal_action->value)) {
                if (run->command.empty()) run->command = get_default_shell();
                run_command = *run;
                hold_on_close = run->hold_on_close;
                invoked_with = Run{*run};
                if (!title && !run->use_terminal_title) title = run->display();
            } else {
                auto& open = std::get<OpenFilePayload>(i.terminal_action->value);
                invoked_with = Run{EditFile{open.path, open.line_number ? std::optional<std::size_t>(*open.line_number)
                                                                        : std::nullopt,
                                            open.cwd}};
            }
        }
        const auto ctx = "failed to spawn terminal for " + origin_debug(i.target);
        auto spawned = pty.spawn_terminal(i.terminal_action, i.target, false);
        if (spawned) {
            auto [id, held] = *spawned;
            if (run_command && run_command->originating_plugin) {
                auto& o = *run_command->originating_plugin;
                pty.originating_plugins[id] = o;
                (void)pty.bus.senders.send_to_plugin(
                    plugin_instr::Update{{{o.plugin_id, o.client_id, Event{ev::CommandPaneOpened{id, o.context}}}}});
            }
            screen_instr::NewPane np{PaneId::terminal(id), title, held ? run_command : std::nullopt, invoked_with,
                                     i.placement, i.start_suppressed, i.target, std::move(i.completion), i.flag};
            if (auto h = handoff_spawned_terminal_to_screen(pty.bus.senders, id, std::move(np)); !h) {
                return Err(std::move(h).error().context(ctx));
            }
            return {};
        }
        auto error = std::move(spawned).error();
        if (auto id = command_not_found_id(error)) {
            if (hold_on_close) {
                screen_instr::NewPane np{PaneId::terminal(*id), title, std::nullopt, invoked_with, i.placement,
                                         i.start_suppressed, i.target, std::move(i.completion), i.flag};
                if (auto h = handoff_spawned_terminal_to_screen(pty.bus.senders, *id, std::move(np)); !h) {
                    return Err(std::move(h).error().context(ctx));
                }
                if (run_command) {
                    if (auto s = send_command_not_found_to_screen(pty.bus.senders, *id, *run_command); !s) {
                        return Err(std::move(s).error().context(ctx));
                    }
                }
            } else {
                spdlog::error("Failed to spawn terminal: {}", alternate(error));
                if (auto c = pty.close_terminal(*id, false); !c) return Err(std::move(c).error().context(ctx));
            }
            return {};
        }
        log_non_fatal(error, std::source_location::current());
        return {};
    }
    Status operator()(pty_instr::UpdateActivePane& i) {
        if (i.pane_id) pty.active_panes[i.client_id] = *i.pane_id;
        return {};
    }
    Status operator()(pty_instr::GoToTab& i) {
        auto s = pty.bus.senders.send_to_screen(screen_instr::GoToTab{i.tab_index, i.client_id, std::nullopt});
        if (!s) {
            return Err(std::move(s).error().context("failed to move client " + std::to_string(i.client_id) +
                                                    " to tab " + std::to_string(i.tab_index)));
        }
        return {};
    }
    Status operator()(pty_instr::NewTab& i) {
        spdlog::info("PtyInstruction::NewTab: spawning terminals for tab {}", i.tab_index);
        if (auto r = pty.spawn_terminals_for_layout(std::move(i)); !r) {
            log_non_fatal(std::move(r).error().context("failed to open new tab"), std::source_location::current());
        }
        return {};
    }
    Status operator()(pty_instr::ClosePane& i) {
        if (!i.pane_id.is_plugin()) {
            if (auto r = pty.close_terminal(i.pane_id.id, false); !r) {
                log_non_fatal(std::move(r).error().context("failed to close pane " + i.pane_id.debug()),
                              std::source_location::current());
            }
            if (i.completion) i.completion->mark_success();
            (void)pty.bus.senders.send_to_server(server_instr::UnblockInputThread{});
        } else {
            (void)pty.bus.senders.send_to_plugin(plugin_instr::Unload{i.pane_id.id});
            (void)pty.bus.senders.send_to_server(server_instr::UnblockInputThread{});
        }
        return {};
    }
    Status operator()(pty_instr::CloseTab& i) {
        for (const auto& pane : i.pane_ids) {
            Status r;
            if (pane.is_plugin()) {
                (void)pty.bus.senders.send_to_plugin(plugin_instr::Unload{pane.id});
            } else {
                r = pty.close_terminal(pane.id, false);
            }
            if (!r) {
                log_non_fatal(std::move(r).error().context("failed to close tab for pane " + pane.debug())
                                  .context("failed to close tabs"),
                              std::source_location::current());
                return {};
            }
        }
        if (auto s = pty.bus.senders.send_to_server(server_instr::UnblockInputThread{}); !s) {
            log_non_fatal(std::move(s).error().context("failed to close tabs"), std::source_location::current());
        }
        return {};
    }
    Status operator()(pty_instr::Reconfigure& i) {
        pty.default_editor = i.default_editor;
        pty.post_command_discovery_hook = i.post_command_discovery_hook;
        return {};
    }
    Status operator()(pty_instr::ReportPluginCwd& i) {
        pty.plugin_cwds[i.plugin_id] = i.cwd;
        return {};
    }
    Status operator()(pty_instr::SendSigintToPaneId& i) {
        if (!i.pane_id.is_plugin()) {
            if (auto it = pty.id_to_child_pid.find(i.pane_id.id); it != pty.id_to_child_pid.end() && pty.bus.os_input) {
                (void)pty.bus.os_input->send_sigint(it->second);
            }
        }
        return {};
    }
    Status operator()(pty_instr::SendSigkillToPaneId& i) {
        if (!i.pane_id.is_plugin()) {
            if (auto it = pty.id_to_child_pid.find(i.pane_id.id); it != pty.id_to_child_pid.end() && pty.bus.os_input) {
                non_fatal(pty.bus.os_input->force_kill(it->second));
            }
        }
        return {};
    }
    Status operator()(pty_instr::GetPanePid& i) {
        Result<std::int32_t, std::string> r = Err(std::string("no process for pane " + i.pane_id.debug()));
        if (!i.pane_id.is_plugin()) {
            if (auto it = pty.id_to_child_pid.find(i.pane_id.id); it != pty.id_to_child_pid.end()) {
                r = static_cast<std::int32_t>(it->second);
            }
        }
        (void)i.response_channel.send(std::move(r));
        return {};
    }
    Status operator()(pty_instr::GetPaneRunningCommand& i) {
        GetPaneRunningCommandResponse r = Err(std::string("no process for pane " + i.pane_id.debug()));
        if (!i.pane_id.is_plugin() && pty.bus.os_input) {
            if (auto it = pty.id_to_child_pid.find(i.pane_id.id); it != pty.id_to_child_pid.end()) {
                auto cmds = pty.bus.os_input->get_foreground_commands({{it->first, it->second}},
                                                                      pty.post_command_discovery_hook);
                if (auto c = cmds.find(it->first); c != cmds.end()) r = c->second;
            }
        }
        (void)i.response_channel.send(std::move(r));
        return {};
    }
    Status operator()(pty_instr::GetPaneCwd& i) {
        GetPaneCwdResponse r = Err(std::string("no working folder known for pane " + i.pane_id.debug()));
        if (auto cwd = pty.pane_cwd(i.pane_id)) {
            auto s = cwd->string();
            r = Bytes(s.begin(), s.end());
        }
        (void)i.response_channel.send(std::move(r));
        return {};
    }
    Status operator()(pty_instr::NotifyCwdFromOsc7& i) {
        pty.terminal_cwds[i.terminal_id] = i.cwd;
        return {};
    }
    Status operator()(pty_instr::CleanupLayoutTerminals& i) {
        std::vector<std::uint32_t> released;
        std::vector<std::string> errors;
        for (auto id : i.terminal_ids) {
            if (auto r = pty.close_terminal(id, true); r) {
                released.push_back(id);
            } else {
                errors.push_back(alternate(r.error()));
            }
        }
        if (errors.empty()) {
            (void)i.ack.send(std::move(released));
        } else {
            (void)i.ack.send(Err(join(errors, "; ")));
        }
        return {};
    }
    Status operator()(pty_instr::LayoutCommitResolved& i) {
        pty.resolve_layout_commit(std::move(i));
        return {};
    }
    Status operator()(pty_instr::Exit&) {
        pty.rollback_pending_layout_commits_on_exit();
        exit = true;
        return {};
    }
    // Kinds whose work is not done by this thread yet: their completions
    // are released failed so no caller waits for ever.
    template <class T>
    Status operator()(T& i) {
        if constexpr (requires { i.completion; }) {
            if (i.completion) i.completion->mark_failure("not supported by this session server yet");
        } else if constexpr (requires { i.completion_tx; }) {
            if (i.completion_tx) i.completion_tx->mark_failure("not supported by this session server yet");
        }
        return {};
    }
};

PtyContext pty_context(const PtyInstruction& i) {
    if (std::holds_alternative<pty_instr::CleanupLayoutTerminals>(i.kind)) return PtyContext::CloseTab;
    const auto name = i.name();
    for (std::size_t k = 0; k < PTY_CONTEXT_NAMES.size(); ++k) {
        if (PTY_CONTEXT_NAMES[k] == name) return static_cast<PtyContext>(k);
    }
    return PtyContext::Exit;
}

}  // namespace

Status pty_thread_main_loop(Pty& pty) {
    for (;;) {
        auto got = pty.bus.recv();
        if (!got) {
            spdlog::error("PTY instruction channel disconnected: {}", got.error().display());
            pty.rollback_pending_layout_commits_on_exit();
            return {};
        }
        auto& [instruction, ctx] = *got;
        ctx.add_call(ContextType::pty(pty_context(instruction)));
        PtyArms arms{pty};
        auto r = std::visit(arms, instruction.kind);
        if (!r) return r;
        if (arms.exit) return {};
    }
}

}  // namespace korrin
