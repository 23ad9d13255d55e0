// Dumping a pane's text to a file or back to the requester.
#include <spdlog/spdlog.h>

#include "screen_handlers.hpp"
#include "server_instruction.hpp"
#include "text_util.hpp"

namespace korrin::screen_handlers {

namespace {


struct Resolved {
    Tab* tab = nullptr;
    std::optional<ClientId> attached;
};

Result<Resolved> targeted_tab(Context& c, const DumpScreenTargetIdentity& t, const std::optional<PaneId>& pane) {
    if (t.session_incarnation != c.screen.session_incarnation) {
        return Err(Error::msg("refusing dump: expected session incarnation " + debug_quote(t.session_incarnation) +
                              ", current " + debug_quote(c.screen.session_incarnation)));
    }
    Tab* tab = c.screen.get_indexed_tab(static_cast<std::size_t>(t.tab_id));
    const std::string id = std::to_string(t.tab_id);
    if (!tab) return Err(Error::msg("refusing dump: tab ID " + id + " no longer exists"));
    if (tab->instance_id != t.tab_instance_id) {
        return Err(Error::msg("refusing dump: tab ID " + id + " instance changed from " + debug_quote(t.tab_instance_id) +
                              " to " + debug_quote(tab->instance_id)));
    }
    if (tab->name != t.tab_name) {
        return Err(Error::msg("refusing dump: tab ID " + id + " name changed from " + debug_quote(t.tab_name) + " to " +
                              debug_quote(tab->name)));
    }
    if (!pane) return Err(Error::msg("typed dump requires an explicit pane ID"));
    if (!tab->has_pane_with_pid(*pane)) {
        return Err(Error::msg("refusing dump: pane " + pane->debug() + " does not belong to tab ID " + id));
    }
    return Resolved{tab, std::nullopt};
}

Result<Resolved> resolve_tab(Context& c, si::DumpScreen& i) {
    if (i.target_identity) return targeted_tab(c, *i.target_identity, i.pane_id);
    if (i.pane_id) {
        if (Tab* tab = c.screen.tab_with_pane(*i.pane_id)) return Resolved{tab, std::nullopt};
        return Err(Error::msg("Pane with id " + i.pane_id->debug() + " not found"));
    }
    const auto& active = c.screen.active_tab_indices();
    if (auto it = active.find(i.client_id_1); it != active.end()) {
        if (Tab* tab = c.screen.get_indexed_tab(it->second)) return Resolved{tab, i.client_id_1};
    }
    if (!active.empty()) {
        if (Tab* tab = c.screen.get_indexed_tab(active.begin()->second)) return Resolved{tab, active.begin()->first};
    }
    if (Tab* tab = c.screen.get_indexed_tab(c.screen.reattach_tab_index)) return Resolved{tab, std::nullopt};
    if (!c.screen.tabs().empty()) return Resolved{c.screen.tabs().begin()->second.get(), std::nullopt};
    return Err(Error::msg("No tabs to dump"));
}

// The text of the dump when it goes back to the requester.
Result<std::string> dump_text(Resolved r, si::DumpScreen& i) {
    const bool full = i.flag_1;
    auto of = [&](Pane& pane, std::optional<ClientId> client) {
        return i.flag_2 ? pane.dump_screen_with_ansi(full, client) : pane.dump_screen(full, client);
    };
    auto by_id = [&](PaneId id) -> Result<std::string> {
        Pane* pane = r.tab->get_pane_with_id(id);
        if (!pane) return Err(Error::msg("pane " + id.debug() + " has no dumpable terminal screen"));
        return of(*pane, std::nullopt);
    };
    if (i.pane_id) return by_id(*i.pane_id);
    if (r.attached) {
        if (auto id = r.tab->get_active_pane_id(*r.attached)) {
            Pane* pane = r.tab->get_pane_with_id(*id);
            return pane ? of(*pane, r.attached) : std::string();
        }
    }
    auto detached = r.tab->detached_dump_pane_id();
    if (!detached) return Err(Error::msg("No dumpable pane after clients detached"));
    return by_id(PaneId::terminal(*detached));
}

Status dump_to_file(Resolved r, si::DumpScreen& i, const std::filesystem::path& path) {
    const bool full = i.flag_1, ansi = i.flag_2;
    auto by_id = [&](PaneId id) {
        return ansi ? r.tab->dump_with_ansi_terminal_screen(path, id, full) : r.tab->dump_terminal_screen(path, id, full);
    };
    if (i.pane_id) return by_id(*i.pane_id);
    if (r.attached && r.tab->get_active_pane_id(*r.attached)) {
        return ansi ? r.tab->dump_with_ansi_active_terminal_screen(path, *r.attached, full)
                    : r.tab->dump_active_terminal_screen(path, *r.attached, full);
    }
    auto detached = r.tab->detached_dump_pane_id();
    if (!detached) return Err(Error::msg("No dumpable pane after clients detached"));
    return by_id(PaneId::terminal(*detached));
}

}  // namespace

void handle(Context& c, si::DumpScreen& i) {
    const ClientId answer_to = i.client_id_2.value_or(i.client_id_1);
    std::optional<std::string> text;
    Status outcome;
    if (auto r = resolve_tab(c, i); !r) {
        outcome = Err(std::move(r).error());
    } else if (i.path) {
        outcome = dump_to_file(*r, i, *i.path);
    } else if (auto t = dump_text(*r, i); t) {
        text = std::move(*t);
    } else {
        outcome = Err(std::move(t).error());
    }
    if (!outcome) {
        const std::string why = outcome.error().display();
        spdlog::error("Failed to dump screen: {}", why);
        if (i.completion) i.completion->mark_failure(why);
        if (auto s = c.senders.send_to_server(server_instr::LogError{{why}, answer_to, std::move(i.completion)}); !s) {
            spdlog::error("Failed to return screen dump error: {}", s.error().display());
        }
        return;
    }
    if (!text) return i.completion.reset();
    if (auto s = c.senders.send_to_server(server_instr::Log{{std::move(*text)}, answer_to, std::move(i.completion)});
        !s) {
        spdlog::error("Failed to return screen dump: {}", s.error().display());
    }
}

}  // namespace korrin::screen_handlers
