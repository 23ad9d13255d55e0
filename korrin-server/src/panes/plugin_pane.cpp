#include "panes/plugin_pane.hpp"

#include <algorithm>

#include "errors.hpp"
#include "log.hpp"
#include "shared.hpp"
#include "input/utf8_check.hpp"
#include "text_util.hpp"

namespace korrin::panes {

namespace {

constexpr const char* MODULE = "korrin_server::panes::plugin_pane";

// Session canvases of the bars take no focus.
bool is_unselectable_canvas(const std::optional<Run>& run) {
  if (!run || !run->plugin()) return false;
  auto config = run->plugin()->get_configuration();
  if (!config) return false;
  auto canvas = config->find("session_canvas");
  auto kind = config->find("session_canvas_kind");
  return canvas != config->end() && canvas->second == "true" && kind != config->end() &&
         (kind->second == "status-bar" || kind->second == "compact-bar");
}

std::string bold_in(const PaletteColor& c, const std::string& text) {
  std::string colour = c.kind == PaletteColor::Kind::Rgb
                           ? "38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b)
                           : "38;5;" + std::to_string(c.index);
  return "\x1b[1;" + colour + "m" + text + "\x1b[m";
}

std::string_view permission_description(PermissionType p) {
  switch (p) {
    case PermissionType::ReadApplicationState: return "Access hy-loom state (Panes, Tabs and UI)";
    case PermissionType::ChangeApplicationState: return "Change hy-loom state (Panes, Tabs and UI) and run commands";
    case PermissionType::OpenFiles: return "Open files (eg. for editing)";
    case PermissionType::RunCommands: return "Run commands";
    case PermissionType::OpenTerminalsOrPlugins: return "Start new terminals and plugins";
    case PermissionType::WriteToStdin: return "Write to standard input (STDIN)";
    case PermissionType::WebAccess: return "Make web requests";
    case PermissionType::ReadCliPipes: return "Control command line pipes and output";
    case PermissionType::MessageAndLaunchOtherPlugins: return "Send messages to and launch other plugins";
    case PermissionType::Reconfigure: return "Change hy-loom runtime configuration";
    case PermissionType::FullHdAccess: return "Full access to the hard-drive";
    case PermissionType::StartWebServer: return "Start a local web server to serve hy-loom sessions";
    case PermissionType::InterceptInput: return "Intercept Input (keyboard & mouse)";
    case PermissionType::ReadPaneContents: return "Read pane contents (viewport and selection)";
    case PermissionType::RunActionsAsUser: return "Execute actions as the user";
    case PermissionType::WriteToClipboard: return "Write to clipboard";
    case PermissionType::ReadSessionEnvironmentVariables:
      return "Read environment variables present upon session creation";
  }
  return "";
}

// The part of a plugin location after its last ":" or "/", without ".wasm".
std::string utility_location_key(std::string_view location) {
  auto cut = location.find_last_of(":/");
  std::string key(cut == std::string_view::npos ? location : location.substr(cut + 1));
  if (key.size() > 5 && key.ends_with(".wasm")) key.resize(key.size() - 5);
  return key;
}

bool has_selection(const Grid& g) { return !(g.selection.start == g.selection.end); }

}  // namespace

PluginPane::PluginPane(PluginPaneArgs args)
    : PaneState(args.geom, std::move(args.invoked_with)),
      pid_(args.pid),
      runtime_id_(args.pid),
      title_(args.title),
      pane_name_(args.pane_name),
      stored_pane_name_(args.pane_name),
      loading_indication_(LoadingIndication::starting(args.title)),
      resources_(std::move(args.resources)),
      style_(args.style),
      grid_settings_(args.grid_settings),
      messages_(args.messages ? std::move(args.messages) : std::make_shared<NoPaneMessages>()) {
  loading_indication_.terminal_emulator_colors = style_.colors;
  selectable_ = !is_unselectable_canvas(invoked_with_);
  const std::string text = loading_indication_.text();
  for (ClientId c : args.connected_clients) handle_plugin_bytes(c, text);
}

Grid& PluginPane::grid_for(ClientId client) {
  auto it = grids_.find(client);
  if (it != grids_.end()) return it->second;
  GridSettings settings = grid_settings_;
  settings.serialize_flag = true;
  settings.kitty_keyboard_disabled = false;
  auto [made, inserted] = grids_.try_emplace(client, get_content_rows(), get_content_columns(),
                                             resources_.link_handler, resources_.cell_size, resources_.image_store,
                                             style_, settings);
  made->second.cursor_hidden = true;
  return made->second;
}

void PluginPane::mark_all_clients() {
  for (auto& [client, flag] : should_render_) flag = true;
}

// ---- output

void PluginPane::handle_plugin_bytes(ClientId client, std::string_view bytes) {
  replayed_frames_.erase(client);
  should_render_[client] = true;
  std::string prompt;
  if (pending_permission_) {
    prompt = permission_prompt();
    bytes = prompt;
  }
  Grid& g = grid_for(client);
  g.lines_above.clear();
  g.viewport.clear();
  g.lines_below.clear();
  g.cursor = Cursor{};
  g.cursor.pending_styles = RcCharacterStyles(CharacterStyles::make_reset(grid_settings_.styled_underlines));
  g.output_buffer.update_all_lines();
  g.change_size(get_content_rows(), get_content_columns());
  parsers_[client].advance(bytes, g);
  should_render_[client] = true;
}

void PluginPane::handle_plugin_bytes_for_all_clients(std::string_view bytes) {
  std::vector<ClientId> clients;
  for (const auto& [client, grid] : grids_) clients.push_back(client);
  for (ClientId c : clients) handle_plugin_bytes(c, bytes);
}

void PluginPane::replay_cached_plugin_frame(ClientId client, const std::shared_ptr<const CachedPluginFrame>& frame) {
  if (!frame) return;
  auto it = replayed_frames_.find(client);
  if (it != replayed_frames_.end()) {
    auto live = it->second.lock();
    if (live && live == frame) return;
  }
  const std::string copy = frame->bytes;
  handle_plugin_bytes(client, copy);
  replayed_frames_[client] = frame;
}

bool PluginPane::should_render() const {
  return std::any_of(should_render_.begin(), should_render_.end(), [](const auto& e) { return e.second; });
}

void PluginPane::set_should_render(bool value) {
  for (auto& [client, flag] : should_render_) flag = value;
}

Result<std::optional<RenderResult>> PluginPane::render(std::optional<ClientId> client) {
  if (!client) return std::optional<RenderResult>{};
  auto flag = should_render_.find(*client);
  if (flag == should_render_.end() || !flag->second) return std::optional<RenderResult>{};
  if (get_content_rows() == 0 || get_content_columns() == 0) return std::optional<RenderResult>{};
  auto g = grids_.find(*client);
  if (g == grids_.end()) return std::optional<RenderResult>{};
  auto out = g->second.render(get_content_x(), get_content_y(), style_);
  flag->second = false;
  return out;
}

void PluginPane::show_cursor(ClientId client, std::optional<std::pair<std::size_t, std::size_t>> cell) {
  plugin_cursors_[client] = cell;
  should_render_[client] = true;
}

std::optional<CursorCoordinates> PluginPane::cursor_coordinates(std::optional<ClientId> client) const {
  if (!client) return std::nullopt;
  auto it = plugin_cursors_.find(*client);
  if (it == plugin_cursors_.end() || !it->second) return std::nullopt;
  auto [column, line] = *it->second;
  if (column >= get_content_columns() || line >= get_content_rows()) return std::nullopt;
  return CursorCoordinates{content_offset_.left + column, content_offset_.top + line, true};
}

// ---- geometry

void PluginPane::reflow() {
  if (!in_layout_transaction_) {
    for (auto& [client, g] : grids_) g.change_size(get_content_rows(), get_content_columns());
  }
  mark_all_clients();
}

void PluginPane::reset_size_and_position_override() {
  geom_override_.reset();
  reflow();
}

void PluginPane::set_geom(const PaneGeom& geom) {
  bool pinned = geom_.is_pinned;
  geom_ = geom;
  geom_.is_pinned = pinned;
  reflow();
}

void PluginPane::set_geom_override(const PaneGeom& geom) {
  geom_override_ = geom;
  reflow();
}

void PluginPane::set_content_offset(ContentOffset offset) {
  content_offset_ = offset;
  if (!in_layout_transaction_) reflow();
}

void PluginPane::set_borderless(bool borderless) {
  borderless_ = borderless;
  set_content_offset(borderless ? ContentOffset{} : ContentOffset::framed());
}

void PluginPane::set_frame(bool) {
  if (!in_layout_transaction_) frames_.clear();
}

void PluginPane::render_full_viewport() {
  if (in_layout_transaction_) return;
  frames_.clear();
  for (auto& [client, g] : grids_) g.output_buffer.update_all_lines();
}

void PluginPane::commit_layout_transaction() {
  in_layout_transaction_ = false;
  for (auto& [client, g] : grids_) g.change_size(get_content_rows(), get_content_columns());
  mark_all_clients();
  render_full_viewport();
}

void PluginPane::bind_plugin_runtime_id(std::uint32_t id) {
  if (id != runtime_id_) replayed_frames_.clear();
  runtime_id_ = id;
}

// ---- names, titles and frames

void PluginPane::update_name(std::string_view text) {
  if (text.size() == 1 && text[0] == 0) {
    pane_name_.clear();
  } else if (text.size() == 1 && (text[0] == 127 || text[0] == 8)) {
    auto chars = utf8_decode(pane_name_);
    if (!chars.empty()) chars.pop_back();
    pane_name_.clear();
    for (char32_t c : chars) pane_name_ += utf8_encode(c);
  } else {
    pane_name_.append(text);
  }
}

void PluginPane::rename(std::string_view bytes) {
  pane_name_.clear();
  for (char32_t c : utf8_decode(bytes)) pane_name_ += utf8_encode(c);
  mark_all_clients();
}

std::optional<std::string> PluginPane::custom_title() const {
  if (pane_name_.empty()) return std::nullopt;
  return pane_name_;
}

std::string PluginPane::render_terminal_title(InputMode mode) const {
  if (mode == InputMode::RenamePane && pane_name_.empty()) return make_terminal_title("Enter name...");
  return make_terminal_title(pane_name_.empty() ? title_ : pane_name_);
}

Result<std::optional<FrameRendering>> PluginPane::render_frame(ClientId client, const FrameParams& params,
                                                               InputMode mode) {
  std::string title = current_title();
  if (mode == InputMode::RenamePane && pane_name_.empty() && params.focused_by_viewer) title = "Enter name...";
  if (frame_color_override_ && frame_color_override_->text) title = *frame_color_override_->text;
  PaneFrame frame = PaneFrame::from_params(params, current_geom(), std::move(title), ScrollState{});
  if (frame_color_override_) frame.color = frame_color_override_->color;
  if (invoked_with_ && invoked_with_->plugin()) {
    auto config = invoked_with_->plugin()->get_configuration();
    auto drawer = config ? config->find("is_panel_drawer") : decltype(config->end()){};
    frame.panel_drawer = config && drawer != config->end() && drawer->second == "true" &&
                         utility_location_key(invoked_with_->plugin()->location_string()) == "compact-bar";
  }
  if (borderless_) return std::optional<FrameRendering>{};
  auto stored = frames_.find(client);
  if (stored != frames_.end() && stored->second == frame && !frame.pinned) return std::optional<FrameRendering>{};
  auto rendered = render_pane_frame(frame);
  if (!rendered) return Err(rendered.error().context("failed to render frame for client " + std::to_string(client)));
  frames_.insert_or_assign(client, std::move(frame));
  return std::optional<FrameRendering>{std::move(rendered.value())};
}

void PluginPane::add_red_pane_frame_color_override(std::optional<std::string> text) {
  frame_color_override_ = FrameColorOverride{style_.colors.exit_code_error.base, std::move(text)};
}

void PluginPane::add_highlight_pane_frame_color_override(std::optional<std::string> text) {
  frame_color_override_ = FrameColorOverride{style_.colors.frame_highlight.base, std::move(text)};
}

std::optional<PaletteColor> PluginPane::frame_color_override() const {
  if (!frame_color_override_) return std::nullopt;
  return frame_color_override_->color;
}

// ---- loading indication and permissions

void PluginPane::redraw_loading_indication() { handle_plugin_bytes_for_all_clients(loading_indication_.text()); }

void PluginPane::start_loading_indication(const LoadingIndication& indication) {
  loading_indication_.merge(indication);
  redraw_loading_indication();
}

void PluginPane::update_loading_indication(const LoadingIndication& indication) {
  if (loading_indication_.ended && !indication.error) return;
  loading_indication_.merge(indication);
  redraw_loading_indication();
}

void PluginPane::progress_animation_offset() {
  if (loading_indication_.ended) return;
  loading_indication_.progress_animation_offset();
  redraw_loading_indication();
}

void PluginPane::request_permissions_from_user(const std::optional<PluginPermission>& permissions) {
  pending_permission_ = permissions;
  handle_plugin_bytes_for_all_clients("");
}

std::string PluginPane::permission_prompt() const {
  std::vector<PermissionType> kinds;
  for (PermissionType p : pending_permission_->permissions) {
    if (std::find(kinds.begin(), kinds.end(), p) == kinds.end()) kinds.push_back(p);
  }
  std::sort(kinds.begin(), kinds.end());
  const auto& d = style_.colors.text_unselected;
  if (rows() >= kinds.size() + 4) {
    std::string out = bold_in(d.base, "Plugin") + " " + bold_in(d.emphasis_1, pending_permission_->name) + " " +
                      bold_in(d.base, "asks permission to:") + "\n";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      out += "\n\r" + bold_in(d.base, std::to_string(i + 1) + ".") + " " +
             bold_in(d.emphasis_0, std::string(permission_description(kinds[i])));
    }
    return out + "\n\n\r" + bold_in(d.base, "Allow?") + " " + bold_in(d.emphasis_2, "(y/n)");
  }
  std::string names;
  for (std::size_t i = 0; i < kinds.size(); ++i) names += (i ? ", " : "") + std::string(to_string(kinds[i]));
  return bold_in(d.base, "This plugin asks permission to:") + " " + bold_in(d.emphasis_0, names) + ". " +
         bold_in(d.base, "Allow?") + " " + bold_in(d.emphasis_2, "(y/n)");
}

// ---- input

void PluginPane::send_event(std::optional<ClientId> client, Event event) {
  non_fatal(messages_->send_plugin_event(runtime_id_, client, event));
}

std::optional<AdjustedInput> PluginPane::adjust_input_to_terminal(const std::optional<KeyWithModifier>& key,
                                                                  std::string_view raw, bool,
                                                                  std::optional<ClientId> client) {
  if (client) {
    auto g = grids_.find(*client);
    if (g != grids_.end() && has_selection(g->second)) {
      g->second.reset_selection();
      mark_all_clients();
      return std::nullopt;
    }
  }
  if (pending_permission_) {
    // Only a keystroke of a connected client's own user answers: bytes that
    // a plugin or a command-line write sends to the pane never do.
    if (!key || !client || !key->key_modifiers.empty() || key->bare_key.kind != BareKey::Kind::Char) {
      return std::nullopt;
    }
    const char32_t c = key->bare_key.ch;
    if (c == U'y' || c == U'Y') {
      return AdjustedInput{adjusted::PermissionAnswer{pending_permission_->permissions, PermissionStatus::Granted}};
    }
    if (c == U'n' || c == U'N') {
      return AdjustedInput{adjusted::PermissionAnswer{pending_permission_->permissions, PermissionStatus::Denied}};
    }
    return std::nullopt;
  }
  if (key) return AdjustedInput{adjusted::KeyToPlugin{*key}};
  if (raw == "\x1b[200~") {
    paste_buffer_ = std::string();
    return std::nullopt;
  }
  if (raw == "\x1b[201~") {
    auto pasted = std::exchange(paste_buffer_, std::nullopt);
    if (!pasted) return std::nullopt;
    if (!is_valid_utf8(*pasted)) {
      log_at(LogLevel::Error, MODULE, "Failed to convert pasted bytes as utf8 invalid utf-8 sequence");
      return std::nullopt;
    }
    send_event(client, Event{ev::PastedText{*pasted}});
    return std::nullopt;
  }
  if (paste_buffer_) {
    // Pastes are bounded like any outside input: a runaway paste is cut.
    if (paste_buffer_->size() + raw.size() <= Grid::MAX_UI_COMPONENT_BYTES * 16) paste_buffer_->append(raw);
    return std::nullopt;
  }
  return AdjustedInput{adjusted::WriteBytes{std::string(raw)}};
}

// ---- selection and mouse

void PluginPane::send_mouse(ClientId client, PluginMouse::Kind kind, const Position& p, std::size_t lines) {
  PluginMouse m;
  m.kind = kind;
  m.line = p.line;
  m.column = p.column;
  m.lines = lines;
  send_event(client, Event{ev::Mouse{m}});
}

void PluginPane::start_selection(const Position& p, ClientId client) {
  if (!mouse_selection_support_) return send_mouse(client, PluginMouse::Kind::LeftClick, p);
  auto g = grids_.find(client);
  if (g == grids_.end()) return;
  g->second.start_selection(p);
  mark_all_clients();
}

void PluginPane::update_selection(const Position& p, ClientId client) {
  if (!mouse_selection_support_) return send_mouse(client, PluginMouse::Kind::Hold, p);
  auto g = grids_.find(client);
  if (g == grids_.end()) return;
  g->second.update_selection(p);
  mark_all_clients();
}

void PluginPane::end_selection(const Position& p, ClientId client) {
  if (!mouse_selection_support_) return send_mouse(client, PluginMouse::Kind::Release, p);
  auto g = grids_.find(client);
  if (g == grids_.end()) return;
  g->second.end_selection(p);
}

void PluginPane::reset_selection(std::optional<ClientId> client) {
  if (!client) return;
  auto g = grids_.find(*client);
  if (g == grids_.end()) return;
  g->second.reset_selection();
  mark_all_clients();
}

void PluginPane::set_mouse_selection_support(bool on) {
  mouse_selection_support_ = on;
  if (on) return;
  for (auto& [client, g] : grids_) g.reset_selection();
  mark_all_clients();
}

std::optional<std::string> PluginPane::get_selected_text(ClientId client) const {
  auto g = grids_.find(client);
  if (g == grids_.end()) return std::nullopt;
  return g->second.get_selected_text();
}

void PluginPane::scroll_up(std::size_t count, ClientId client) {
  send_mouse(client, PluginMouse::Kind::ScrollUp, Position{}, count);
}

void PluginPane::scroll_down(std::size_t count, ClientId client) {
  send_mouse(client, PluginMouse::Kind::ScrollDown, Position{}, count);
}

void PluginPane::handle_right_click(const Position& p, ClientId client) {
  send_mouse(client, PluginMouse::Kind::RightClick, relative_position(p));
}

void PluginPane::click_middle_through(const Position& p, ClientId client) {
  send_mouse(client, PluginMouse::Kind::LeftClick, relative_position(p));
}

std::optional<std::string> PluginPane::mouse_event(const MouseEvent& event, ClientId client) {
  const Position p = event.position;
  if (event.wheel_up) {
    send_mouse(client, PluginMouse::Kind::ScrollUp, p, 1);
  } else if (event.wheel_down) {
    send_mouse(client, PluginMouse::Kind::ScrollDown, p, 1);
  } else if (event.event_type == MouseEventType::Release) {
    send_mouse(client, PluginMouse::Kind::Release, p);
  } else if (event.event_type == MouseEventType::Motion) {
    send_mouse(client, event.left ? PluginMouse::Kind::Hold : PluginMouse::Kind::Hover, p);
  } else if (event.right) {
    send_mouse(client, PluginMouse::Kind::RightClick, p);
  } else {
    send_mouse(client, PluginMouse::Kind::LeftClick, p);
  }
  return std::nullopt;
}

// ---- contents and settings

std::string PluginPane::dump_screen(bool whole_scrollback, std::optional<ClientId> client) {
  if (!client) return {};
  auto g = grids_.find(*client);
  return g == grids_.end() ? std::string() : g->second.dump_screen(whole_scrollback);
}

PaneContents PluginPane::pane_contents(std::optional<ClientId> client, bool whole_scrollback,
                                       std::optional<std::size_t> line_limit) const {
  if (!client) return {};
  auto g = grids_.find(*client);
  return g == grids_.end() ? PaneContents{} : g->second.pane_contents(whole_scrollback, line_limit);
}

PaneContents PluginPane::pane_contents_with_ansi(std::optional<ClientId> client, bool whole_scrollback,
                                                 std::optional<std::size_t> line_limit) const {
  if (!client) return {};
  auto g = grids_.find(*client);
  return g == grids_.end() ? PaneContents{} : g->second.pane_contents_with_ansi(whole_scrollback, line_limit);
}

const Grid* PluginPane::grid(ClientId client) const {
  auto g = grids_.find(client);
  return g == grids_.end() ? nullptr : &g->second;
}

void PluginPane::update_theme(const Styling& theme) {
  style_.colors = theme;
  loading_indication_.terminal_emulator_colors = theme;
  for (auto& [client, g] : grids_) {
    g.style.colors = theme;
    g.output_buffer.update_all_lines();
  }
  frames_.clear();
  mark_all_clients();
}

void PluginPane::update_theme_owns_pane_defaults(bool value) {
  style_.theme_owns_pane_defaults = value;
  for (auto& [client, g] : grids_) g.style.theme_owns_pane_defaults = value;
  mark_all_clients();
}

void PluginPane::update_arrow_fonts(bool value) {
  grid_settings_.arrow_fonts = value;
  for (auto& [client, g] : grids_) g.settings.arrow_fonts = value;
  mark_all_clients();
}

void PluginPane::update_rounded_corners(bool value) {
  style_.rounded_corners = value;
  frames_.clear();
}

}  // namespace korrin::panes
