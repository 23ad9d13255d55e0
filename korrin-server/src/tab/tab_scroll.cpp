// Scrolling the active pane, its search term and dumps of a pane's screen.
#include <algorithm>
#include <limits>

#include "tab/screen_dump.hpp"
#include "tab/tab.hpp"

namespace korrin::tab {

namespace {

Error context(Error e, const std::string& text) { return std::move(e).context(text); }

Status with_context(Status r, const std::string& text) {
  if (!r) return Err(context(std::move(r.error()), text));
  return r;
}

}  // namespace

// Positive counts scroll down (towards the newest output), negative up.
Status Tab::scroll_active_terminal_by(ClientId client, long lines) {
  Pane* pane = get_active_pane(client);
  if (!pane || lines == 0) return Ok();
  if (lines < 0) {
    pane->scroll_up(static_cast<size_t>(-lines), client);
    return Ok();
  }
  pane->scroll_down(static_cast<size_t>(lines), client);
  if (!pane->is_scrolled() && !pane->pid().is_plugin()) return process_pending_vte_events(pane->pid().id);
  return Ok();
}

namespace {

long half_page(const Pane& pane) { return (static_cast<long>(std::max<size_t>(pane.rows(), 1)) - 1) / 2; }

}  // namespace

Status Tab::scroll_active_terminal_up(ClientId client) { return scroll_active_terminal_by(client, -1); }

Status Tab::scroll_active_terminal_down(ClientId client) {
  return with_context(scroll_active_terminal_by(client, 1),
                      "failed to scroll down active pane for client " + std::to_string(client));
}

Status Tab::scroll_active_terminal_up_page(ClientId client) {
  Pane* pane = get_active_pane(client);
  return pane ? scroll_active_terminal_by(client, -static_cast<long>(pane->get_content_rows())) : Ok();
}

Status Tab::scroll_active_terminal_down_page(ClientId client) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  return with_context(scroll_active_terminal_by(client, static_cast<long>(pane->get_content_rows())),
                      "failed to scroll down one page in active pane for client " + std::to_string(client));
}

Status Tab::scroll_active_terminal_up_half_page(ClientId client) {
  Pane* pane = get_active_pane(client);
  return pane ? scroll_active_terminal_by(client, -half_page(*pane)) : Ok();
}

Status Tab::scroll_active_terminal_down_half_page(ClientId client) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  return with_context(scroll_active_terminal_by(client, half_page(*pane)),
                      "failed to scroll down half a page in active pane for client " + std::to_string(client));
}

Status Tab::scroll_active_terminal_to_bottom(ClientId client) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  pane->clear_scroll();
  if (pane->pid().is_plugin()) return Ok();
  return with_context(process_pending_vte_events(pane->pid().id),
                      "failed to scroll to bottom in active pane for client " + std::to_string(client));
}

Status Tab::scroll_active_terminal_to_top(ClientId client) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  // The grid stops at its oldest line; asking for more costs nothing.
  pane->scroll_up(std::numeric_limits<std::uint32_t>::max(), client);
  return Ok();
}

Status Tab::update_search_term(std::string_view bytes, ClientId client) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0 || b == 8 || b == 127 || (b >= 32 && b <= 126);
  });
  if (plain) pane->update_search_term(bytes);
  return Ok();
}

namespace {

Status write_dump(std::string contents, const std::optional<std::filesystem::path>& path, const std::string& ctx) {
  auto written = write_dump_file(contents, path);
  if (!written) return Err(context(std::move(written.error()), ctx));
  return Ok();
}

}  // namespace

Status Tab::dump_active_terminal_screen(std::optional<std::filesystem::path> path, ClientId client, bool full) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  return write_dump(pane->dump_screen(full, client), path,
                    "failed to dump active terminal screen for client " + std::to_string(client));
}

Status Tab::dump_with_ansi_active_terminal_screen(std::optional<std::filesystem::path> path, ClientId client,
                                                  bool full) {
  Pane* pane = get_active_pane(client);
  if (!pane) return Ok();
  return write_dump(pane->dump_screen_with_ansi(full, client), path,
                    "failed to dump active terminal screen for client " + std::to_string(client));
}

Status Tab::dump_terminal_screen(std::optional<std::filesystem::path> path, PaneId id, bool full) {
  Pane* pane = get_pane_with_id(id);
  if (!pane) return Err(Error::msg("pane " + id.debug() + " not found in tab " + std::to_string(this->id)));
  return write_dump(pane->dump_screen(full, std::nullopt), path,
                    "failed to dump pane " + id.debug() + " in tab " + std::to_string(this->id));
}

Status Tab::dump_with_ansi_terminal_screen(std::optional<std::filesystem::path> path, PaneId id, bool full) {
  Pane* pane = get_pane_with_id(id);
  if (!pane) return Err(Error::msg("pane " + id.debug() + " not found in tab " + std::to_string(this->id)));
  return write_dump(pane->dump_screen_with_ansi(full, std::nullopt), path,
                    "failed to dump pane " + id.debug() + " with ANSI in tab " + std::to_string(this->id));
}

std::optional<std::uint32_t> Tab::detached_dump_pane_id() {
  auto terminal = [&](std::optional<PaneId> id) -> std::optional<std::uint32_t> {
    if (!id || id->is_plugin() || !has_pane_with_pid(*id)) return std::nullopt;
    return id->id;
  };
  if (auto t = terminal(focus_pane_id)) return t;
  for (const auto& [client, pane] : tiled_panes_->active_panes.iter())
    if (auto t = terminal(pane)) return t;
  for (const auto& [client, pane] : floating_panes_->active_panes.iter())
    if (auto t = terminal(pane)) return t;
  for (const auto& [pid, pane] : tiled_panes_->panes())
    if (auto t = terminal(pid)) return t;
  for (const auto& [pid, pane] : floating_panes_->panes())
    if (auto t = terminal(pid)) return t;
  return std::nullopt;
}

}  // namespace korrin::tab
