#include "program_shell/window_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>
#include <spawn.h>
#include <sys/wait.h>

#include "input/keyboard.hpp"
#include "program_shell/daemon.hpp"
#include "input/mouse.hpp"
#include "marrowick_terminal/dump.hpp"
#include "marrowick_terminal/vi_mode.hpp"
#include "platform/durable_write.hpp"

extern char** environ;

namespace marrowick {

namespace mt = marrowick_terminal;
using marrowick_config::ActionKind;
namespace bm = marrowick_config::binding_mode;
namespace mods = marrowick_config::mods;

namespace {

constexpr auto FRAME_INTERVAL = std::chrono::microseconds(16666);

marrowick_config::BindingMode binding_mode_of(mt::TermMode mode) {
  marrowick_config::BindingMode m = 0;
  if (mode & mt::mode::APP_CURSOR) m |= bm::APP_CURSOR;
  if (mode & mt::mode::APP_KEYPAD) m |= bm::APP_KEYPAD;
  if (mode & mt::mode::ALT_SCREEN) m |= bm::ALT_SCREEN;
  if (mode & mt::mode::VI) m |= bm::VI;
  if (mode & mt::mode::DISAMBIGUATE_ESC_CODES) m |= bm::DISAMBIGUATE_ESC_CODES;
  if (mode & mt::mode::REPORT_ALL_KEYS_AS_ESC) m |= bm::REPORT_ALL_KEYS_AS_ESC;
  return m;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Starts a program detached from us, without a shell.
std::u32string input_text_to_u32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace

void WindowContext::open_url(const std::string& url) {
  if (!display::safe_to_open(url)) {
    spdlog::warn("Refusing to open a link with control characters");
    return;
  }
  // Started directly, never through a shell.
  const char* opener = std::getenv("MARROWICK_URL_OPENER");
  spawn_detached(marrowick_config::Program{opener && *opener ? opener : "xdg-open", {url}});
}

void WindowContext::start_hint(std::size_t index) {
  const auto& hint = loaded_.config.hints.enabled.at(index);
  auto term = terminal_->lock();
  if (hints_->start(*term, hint.regex, hint.hyperlinks)) active_hint_ = index;
  dirty_ = true;
}

void WindowContext::run_hint(const std::string& text) {
  const auto& hints = loaded_.config.hints.enabled;
  if (active_hint_ >= hints.size()) return;
  const auto& hint = hints[active_hint_];
  const auto match = hints_->picked();
  if (const auto* program = std::get_if<marrowick_config::Program>(&hint.action)) {
    if (!display::safe_to_open(text)) {
      spdlog::warn("Refusing to run a hint on text with control characters");
    } else if (program->program == "open") {
      open_url(text);  // the desktop's opener stands in for the system's
    } else {
      auto with_text = *program;
      with_text.args.push_back(text);
      spawn_detached(with_text);
    }
    return;
  }
  switch (std::get<marrowick_config::HintInternalAction>(hint.action)) {
    case marrowick_config::HintInternalAction::Copy: clipboard_->store(mt::ClipboardType::Clipboard, text); break;
    case marrowick_config::HintInternalAction::Paste: paste(text, true); break;
    case marrowick_config::HintInternalAction::Select: {
      if (!match) break;
      {
        auto term = terminal_->lock();
        mt::Selection sel(mt::SelectionKind::Normal, match->start, mt::CellSide::Left);
        sel.update(match->end, mt::CellSide::Right);
        term->selection_mut() = sel;
      }
      copy_selection(mt::ClipboardType::Selection);
      break;
    }
    case marrowick_config::HintInternalAction::MoveViModeCursor: {
      if (!match) break;
      auto term = terminal_->lock();
      if (!(term->mode() & mt::mode::VI)) term->toggle_vi_mode();
      term->vi_cursor_mut().point = match->start;
      term->vi_mode_recompute_selection();
      break;
    }
  }
}

void WindowContext::spawn_detached(const marrowick_config::Program& program) {
  auto started = daemon::spawn_daemon(program.program, program.args, -1, shell_pid_);
  std::string args = "[";
  for (std::size_t i = 0; i < program.args.size(); ++i) args += (i ? ", \"" : "\"") + program.args[i] + "\"";
  args += "]";
  if (auto* e = std::get_if<std::string>(&started)) {
    spdlog::warn("Unable to launch {} with args {}: {}", program.program, args, *e);
  } else {
    spdlog::debug("Launched {} with args {}", program.program, args);
  }
}

std::variant<std::unique_ptr<WindowContext>, std::string> WindowContext::create(
    WindowId id, const marrowick_config::Loaded& loaded, const cli::WindowOptions& options,
    std::shared_ptr<EventQueue> queue, std::shared_ptr<clipboard::Clipboard> clipboard) {
  std::unique_ptr<WindowContext> ctx(new WindowContext());
  ctx->id_ = id;
  ctx->clipboard_ = clipboard ? std::move(clipboard)
                              : std::make_shared<clipboard::Clipboard>(clipboard::Clipboard::from_environment());
  ctx->options_ = options;
  ctx->loaded_ = loaded;
  for (const auto& e : marrowick_config::apply_options(ctx->loaded_, options.option)) spdlog::error("{}", e);
  const auto& config = ctx->loaded_.config;

  marrowick_config::Identity identity = config.window.identity;
  options.window_identity.override_identity(identity);
  auto window = window::Window::create(config, identity, 800, 600);
  if (auto* e = std::get_if<std::string>(&window)) return *e;
  auto display = display::Display::create(std::move(std::get<0>(window)), config);
  if (auto* e = std::get_if<std::string>(&display)) return *e;
  ctx->display_ = std::move(std::get<0>(display));
  ctx->hold_ = options.terminal_options.hold;
  {
    std::u32string alphabet;
    for (char32_t c : input_text_to_u32(config.hints.alphabet)) alphabet.push_back(c);
    ctx->hints_ = std::make_unique<display::HintState>(alphabet);
    ctx->display_->hints = ctx->hints_.get();
  }

  auto proxy = std::make_shared<EventProxy>(queue, id);
  const auto& size = ctx->display_->size();
  ctx->terminal_ = std::make_shared<mt::event_loop::TermLock>(config.term_options(), size.term_size(), proxy);
  {
    auto term = ctx->terminal_->lock();
    term->set_focused(ctx->display_->window().focused());
  }

  auto pty_options = config.pty_config();
  options.terminal_options.override_pty_config(pty_options);
  mt::WindowSize ws = size.window_size();
  auto pty = mt::tty::new_pty(pty_options, ws, id);
  if (!pty) return "Failed to create PTY: " + pty.error().text();
  ctx->shell_pid_ = (*pty)->child() ? (*pty)->child()->pid : -1;
  auto loop = mt::event_loop::EventLoop::create(ctx->terminal_, proxy, std::move(*pty), pty_options.drain_on_exit,
                                                config.debug.ref_test);
  if (!loop) return "Failed to create event loop: " + loop.error().text();
  ctx->notifier_ = std::make_unique<mt::event_loop::Notifier>((*loop)->channel());
  mt::event_loop::EventLoop::spawn(std::move(*loop)).detach();
  return ctx;
}

WindowContext::~WindowContext() {
  if (notifier_) notifier_->shutdown();
}

std::optional<std::string> WindowContext::write_ref_test_results() {
  std::optional<mt::Grid> prepared;
  mt::TermSize size;
  {
    auto term = terminal_->lock();
    prepared = mt::prepare_dump(term->grid());
    size = {term->columns(), term->screen_lines(), display_->size().cell_width, display_->size().cell_height};
  }
  const std::pair<const char*, std::string> files[] = {{"./grid.json", mt::grid_to_json(*prepared)},
                                                       {"./size.json", mt::term_size_to_json(size)},
                                                       {"./config.json", mt::config_to_json(*prepared)}};
  for (const auto& [name, text] : files) {
    auto status = hy::platform::write_file_durably(name, text);
    if (!status.ok()) return std::string("write ") + (name + 2) + ": " + status.error().describe();
  }
  return std::nullopt;
}

void WindowContext::close() {
  closed_ = true;
  if (notifier_) notifier_->shutdown();
  notifier_.reset();
}

void WindowContext::write_to_pty(std::string bytes) {
  if (notifier_ && !bytes.empty()) notifier_->notify(std::move(bytes));
}

std::size_t WindowContext::message_lines() const {
  if (!message_) return 0;
  const std::size_t cols = std::max<std::size_t>(display_->size().columns, 1);
  std::size_t lines = 1, col = 0;
  for (char c : message_->text) {
    if (c == '\n') {
      ++lines;
      col = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++col > cols) {
      ++lines;
      col = 1;
    }
  }
  return lines;
}

void WindowContext::set_message(std::optional<display::Message> message) {
  message_ = std::move(message);
  auto [w, h] = display_->window().inner_size();
  resize(w, h);
  dirty_ = true;
}

void WindowContext::apply_size_to_terminal() {
  const auto& size = display_->size();
  if (notifier_) notifier_->on_resize(size.window_size());
  auto term = terminal_->lock();
  term->resize(size.term_size());
}

void WindowContext::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (display_->handle_resize(width, height, loaded_.config, message_lines() + (search_ ? 1 : 0))) {
    apply_size_to_terminal();
  }
  dirty_ = true;
}

void WindowContext::handle_window_events(WindowRequests& requests) {
  for (auto& ev : display_->window().take_events()) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, window::KeyInput>) {
            mods_ = e.mods;
            key_input(e, requests);
          } else if constexpr (std::is_same_v<T, window::Resized>) {
            resize(e.width, e.height);
          } else if constexpr (std::is_same_v<T, window::CloseRequested>) {
            hold_ = false;
            auto term = terminal_->lock();
            term->exit();
          } else if constexpr (std::is_same_v<T, window::Focused>) {
            bool report = false;
            {
              auto term = terminal_->lock();
              term->set_focused(e.focused);
              report = term->mode() & mt::mode::FOCUS_IN_OUT;
            }
            if (report) write_to_pty(e.focused ? "\x1b[I" : "\x1b[O");
            dirty_ = true;
          } else if constexpr (std::is_same_v<T, window::MouseButtonInput>) {
            mods_ = e.mods;
            mouse_button(e);
          } else if constexpr (std::is_same_v<T, window::CursorMoved>) {
            mouse_moved(e.x, e.y);
          } else if constexpr (std::is_same_v<T, window::MouseWheel>) {
            mouse_wheel(e.dx, e.dy);
          } else if constexpr (std::is_same_v<T, window::FilesDropped>) {
            for (const auto& p : e.paths) paste(input::dropped_path_text(p), true);
          } else if constexpr (std::is_same_v<T, window::ScaleChanged>) {
            const double old = display_->window().scale_factor();
            display_->window().set_scale_factor(e.scale);
            if (display_->change_font_size(display_->font_size() * static_cast<float>(e.scale / old), loaded_.config,
                                           message_lines())) {
              apply_size_to_terminal();
            }
            dirty_ = true;
          } else if constexpr (std::is_same_v<T, window::RedrawRequested>) {
            dirty_ = true;
          }
        },
        ev);
  }
}

bool WindowContext::process_key_bindings(const window::KeyInput& in, WindowRequests& requests) {
  mt::TermMode mode;
  {
    auto term = terminal_->lock();
    mode = term->mode();
  }
  auto current = binding_mode_of(mode);
  if (search_) current |= bm::SEARCH;
  marrowick_config::BindingKey key{in.key.logical, in.key.location == marrowick_config::KeyLocation::Numpad};
  if (in.key.logical.kind == marrowick_config::Key::Kind::Character) {
    if (in.mods & mods::ALT) key.key = in.key.without_modifiers;
    else key.key.text = lower(key.key.text);
  }
  std::optional<bool> suppress;
  for (const auto& b : loaded_.config.keyboard.bindings) {
    if (!b.is_triggered_by(current, in.mods, key)) continue;
    const bool receive = b.action.kind == ActionKind::ReceiveChar;
    suppress = suppress.value_or(true) && !receive;
    execute(b.action, requests);
  }
  // Hint bindings start hint mode for their hint.
  const auto& hints = loaded_.config.hints.enabled;
  for (std::size_t i = 0; i < hints.size() && !search_; ++i) {
    if (!hints[i].binding || !hints[i].binding->is_triggered_by(current, in.mods, key)) continue;
    start_hint(i);
    suppress = true;
    break;
  }
  return suppress.value_or(false);
}

void WindowContext::key_input(const window::KeyInput& in, WindowRequests& requests) {
  mt::TermMode mode;
  {
    auto term = terminal_->lock();
    mode = term->mode();
  }
  const input::AltKeys alt{in.left_alt, in.right_alt};
  if (!in.key.pressed) {
    if (!(mode & mt::mode::REPORT_EVENT_TYPES) || (mode & mt::mode::VI)) return;
    const bool text_key = in.key.logical.is_named(marrowick_config::NamedKey::Enter) ||
                          in.key.logical.is_named(marrowick_config::NamedKey::Tab) ||
                          in.key.logical.is_named(marrowick_config::NamedKey::Backspace);
    if (text_key && !(mode & mt::mode::REPORT_ALL_KEYS_AS_ESC)) return;
    const auto kept = input::alt_send_esc(in.key, in.mods, loaded_.config.window.option_as_alt, alt);
    write_to_pty(input::build_sequence(in.key, kept, mode));
    return;
  }
  blink_start_ = std::chrono::steady_clock::now();
  if (hints_->active()) {
    std::optional<std::string> picked;
    {
      auto term = terminal_->lock();
      for (char32_t c : input_text_to_u32(in.key.text)) {
        picked = hints_->input(*term, c);
        if (picked || !hints_->active()) break;
      }
    }
    if (picked) run_hint(*picked);
    dirty_ = true;
    return;
  }
  if (process_key_bindings(in, requests)) return;
  if (search_) {
    if (in.key.logical.is_named(marrowick_config::NamedKey::Backspace)) {
      if (!search_->text.empty()) {
        // Whole UTF-8 characters go.
        std::size_t n = search_->text.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(search_->text[n]) & 0xC0) == 0x80) --n;
        search_->text.resize(n);
      }
    } else if (!in.key.text.empty() && static_cast<unsigned char>(in.key.text[0]) >= 0x20 &&
               in.key.text[0] != 0x7f && !(in.mods & (mods::CONTROL | mods::SUPER))) {
      search_->text += in.key.text;
    } else {
      return;
    }
    update_search(true);
    return;
  }
  if (mode & mt::mode::VI) return;
  std::string bytes = input::key_bytes(in.key, in.mods, mode, loaded_.config.window.option_as_alt, alt);
  if (bytes.empty()) return;
  if (!input::is_modifier_key(in.key)) {
    auto term = terminal_->lock();
    term->selection_mut().reset();
    term->scroll_display(mt::Scroll{mt::ScrollKind::Bottom, 0});
    if (loaded_.config.mouse.hide_when_typing) display_->window().set_mouse_visible(false);
    dirty_ = true;
  }
  write_to_pty(std::move(bytes));
}

void WindowContext::execute(const marrowick_config::Action& action, WindowRequests& requests) {
  auto scroll = [&](mt::Scroll s) {
    auto term = terminal_->lock();
    term->scroll_display(s);
    dirty_ = true;
  };
  const auto lines = static_cast<std::int32_t>(display_->size().screen_lines);
  switch (action.kind) {
    case ActionKind::Esc: write_to_pty(action.text); break;
    case ActionKind::Command: spawn_detached(action.command); break;
    case ActionKind::Paste:
    case ActionKind::PasteSelection: {
      // Read with no terminal lock held: the owner may take its time.
      const std::string text = clipboard_->load(action.kind == ActionKind::Paste ? mt::ClipboardType::Clipboard
                                                                                   : mt::ClipboardType::Selection);
      if (!text.empty()) paste(text, true);
      break;
    }
    case ActionKind::Copy: copy_selection(mt::ClipboardType::Clipboard); break;
    case ActionKind::CopySelection: copy_selection(mt::ClipboardType::Selection); break;
    case ActionKind::IncreaseFontSize:
    case ActionKind::DecreaseFontSize:
    case ActionKind::ResetFontSize: {
      const float scale = static_cast<float>(display_->window().scale_factor());
      float size = action.kind == ActionKind::ResetFontSize ? loaded_.config.font.size * scale
                   : display_->font_size() + (action.kind == ActionKind::IncreaseFontSize ? scale : -scale);
      if (display_->change_font_size(size, loaded_.config, message_lines())) apply_size_to_terminal();
      dirty_ = true;
      break;
    }
    case ActionKind::ScrollPageUp: scroll(mt::Scroll{mt::ScrollKind::PageUp, 0}); break;
    case ActionKind::ScrollPageDown: scroll(mt::Scroll{mt::ScrollKind::PageDown, 0}); break;
    case ActionKind::ScrollHalfPageUp: scroll(mt::Scroll::by(lines / 2)); break;
    case ActionKind::ScrollHalfPageDown: scroll(mt::Scroll::by(-(lines / 2))); break;
    case ActionKind::ScrollLineUp: scroll(mt::Scroll::by(1)); break;
    case ActionKind::ScrollLineDown: scroll(mt::Scroll::by(-1)); break;
    case ActionKind::ScrollToTop: scroll(mt::Scroll{mt::ScrollKind::Top, 0}); break;
    case ActionKind::ScrollToBottom: scroll(mt::Scroll{mt::ScrollKind::Bottom, 0}); break;
    case ActionKind::ClearHistory: {
      auto term = terminal_->lock();
      term->grid_mut().clear_history();
      dirty_ = true;
      break;
    }
    case ActionKind::Hide:
    case ActionKind::Minimize: glfwIconifyWindow(display_->window().handle()); break;
    case ActionKind::Quit: requests.quit = true; break;
    case ActionKind::ClearLogNotice: set_message(std::nullopt); break;
    case ActionKind::SpawnNewInstance: {
      // A separate process, started where this window's foreground program is.
      if (auto command = daemon::new_instance_command(daemon::own_command_line())) {
        spawn_detached(marrowick_config::Program{command->first, command->second});
      }
      break;
    }
    case ActionKind::CreateNewWindow:
    case ActionKind::CreateNewTab: {
      requests.new_window = true;
      // The new window starts where the foreground program of this one is.
      auto dir = daemon::foreground_process_path(-1, shell_pid_);
      if (auto* p = std::get_if<std::filesystem::path>(&dir)) requests.working_directory = p->string();
      break;
    }
    case ActionKind::ToggleMaximized:
    case ActionKind::ToggleFullscreen:
    case ActionKind::ToggleSimpleFullscreen: {
      GLFWwindow* w = display_->window().handle();
      if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
      else glfwMaximizeWindow(w);
      break;
    }
    case ActionKind::ClearSelection: {
      auto term = terminal_->lock();
      term->selection_mut().reset();
      dirty_ = true;
      break;
    }
    case ActionKind::ToggleViMode: {
      auto term = terminal_->lock();
      term->toggle_vi_mode();
      dirty_ = true;
      break;
    }
    case ActionKind::ViMotion: {
      if (auto m = mt::vi_mode::motion_from_name(lower(action.text))) {
        auto term = terminal_->lock();
        term->vi_cursor_mut() = mt::vi_mode::motion(*term, term->vi_cursor(), *m);
        term->vi_mode_recompute_selection();
        dirty_ = true;
      }
      break;
    }
    case ActionKind::Vi: {
      auto term = terminal_->lock();
      const auto point = term->vi_cursor().point;
      auto toggle = [&](mt::SelectionKind kind) {
        auto& sel = term->selection_mut();
        if (sel && sel->kind == kind) sel.reset();
        else sel = mt::Selection(kind, point, mt::CellSide::Left);
      };
      if (action.text == "ToggleNormalSelection") toggle(mt::SelectionKind::Normal);
      else if (action.text == "ToggleLineSelection") toggle(mt::SelectionKind::Line);
      else if (action.text == "ToggleBlockSelection") toggle(mt::SelectionKind::Block);
      else if (action.text == "ToggleSemanticSelection") toggle(mt::SelectionKind::Semantic);
      else if (action.text == "CenterAroundViCursor") {
        const auto lines = static_cast<std::int32_t>(term->screen_lines());
        const auto offset = static_cast<std::int32_t>(term->grid().display_offset());
        term->scroll_display(mt::Scroll{mt::ScrollKind::Delta, lines / 2 - 1 - offset - term->vi_cursor().point.line});
      } else {
        vi_search(*term, action.text);
      }
      term->vi_mode_recompute_selection();
      dirty_ = true;
      break;
    }
    case ActionKind::SearchForward: start_search(true); break;
    case ActionKind::SearchBackward: start_search(false); break;
    case ActionKind::Search: search_action(action.text); break;
    default: break;  // Tabs and hints have no effect here yet.
  }
}

void WindowContext::vi_search(mt::Term& term, const std::string& name) {
  if (!vi_search_ || !(term.mode() & mt::mode::VI)) return;
  const auto dims = term.grid().dimensions();
  const auto point = term.vi_cursor().point;
  const auto after = mt::point_add(point, dims, mt::ClampBoundary::Wrap, 1);
  const auto before = mt::point_sub(point, dims, mt::ClampBoundary::Wrap, 1);
  const bool forward = vi_search_->forward;
  mt::Point origin{};
  mt::Direction direction = mt::Direction::Right;
  mt::CellSide side = mt::CellSide::Left;
  if (name == "SearchNext") {
    origin = forward ? after : before;
    direction = forward ? mt::Direction::Right : mt::Direction::Left;
  } else if (name == "SearchPrevious") {
    origin = forward ? before : after;
    direction = forward ? mt::Direction::Left : mt::Direction::Right;
  } else if (name == "SearchStart") {
    origin = before;
    direction = mt::Direction::Left;
  } else if (name == "SearchEnd") {
    origin = after;
    side = mt::CellSide::Right;
  } else {
    return;
  }
  auto m = term.search_next(*vi_search_->regex, origin, direction, side, std::nullopt);
  if (!m) return;
  const mt::Point target = name == "SearchEnd" ? m->end : m->start;
  term.scroll_to_point(target);
  term.vi_cursor_mut().point = target;
  dirty_ = true;
}

void WindowContext::start_search(bool forward) {
  SearchState s;
  s.forward = forward;
  {
    auto term = terminal_->lock();
    s.origin = (term->mode() & mt::mode::VI) ? term->vi_cursor().point : term->grid().cursor.point;
  }
  search_ = std::move(s);
  auto [w, h] = display_->window().inner_size();
  resize(w, h);
  dirty_ = true;
}

void WindowContext::search_action(const std::string& name) {
  if (!search_) return;
  if (name == "SearchCancel" || name == "SearchConfirm") {
    // Cancelling keeps the focused match selected and offers it as the
    // primary selection; confirming only leaves the search.
    const bool offer = name == "SearchCancel" && search_->focused;
    {
      // In vi mode a confirmed search stays for the n, N, and search motions.
      auto term = terminal_->lock();
      if (name == "SearchConfirm" && (term->mode() & mt::mode::VI) && search_->regex) {
        vi_search_ = ViSearch{std::move(search_->regex), search_->forward};
      } else if (name == "SearchCancel") {
        vi_search_.reset();
      }
    }
    search_deadline_.reset();
    search_.reset();
    if (offer) copy_selection(mt::ClipboardType::Selection);
    auto [w, h] = display_->window().inner_size();
    resize(w, h);
  } else if (name == "SearchClear") {
    search_->text.clear();
    update_search(true);
  } else if (name == "SearchDeleteWord") {
    auto& t = search_->text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.back() != ' ') t.pop_back();
    update_search(true);
  } else if (name == "SearchFocusNext" || name == "SearchFocusPrevious") {
    if (search_->focused) {
      const bool forward = search_->forward == (name == "SearchFocusNext");
      search_->origin = forward ? search_->focused->end : search_->focused->start;
      // Step past the current match so it is not found again.
      auto term = terminal_->lock();
      const auto dims = term->grid().dimensions();
      search_->origin = forward ? mt::point_add(search_->origin, dims, mt::ClampBoundary::Wrap, 1)
                                : mt::point_sub(search_->origin, dims, mt::ClampBoundary::Wrap, 1);
    }
    const bool saved = search_->forward;
    search_->forward = saved == (name == "SearchFocusNext");
    update_search(false);
    search_->forward = saved;
  }
  dirty_ = true;
}

void WindowContext::update_search(bool typing) {
  if (!search_) return;
  auto term = terminal_->lock();
  search_->focused.reset();
  if (search_->text.empty()) {
    search_->regex.reset();
    search_deadline_.reset();
    term->selection_mut().reset();
    dirty_ = true;
    return;
  }
  std::string error;
  search_->regex = mt::RegexSearch::create(search_->text, &error);
  if (!search_->regex) {
    dirty_ = true;
    return;
  }
  goto_match(*term, typing ? std::optional<std::size_t>(SEARCH_TYPING_LIMIT) : std::nullopt);
}

void WindowContext::goto_match(mt::Term& term, std::optional<std::size_t> limit) {
  if (!search_ || !search_->regex) return;
  // While typing only the nearest lines are searched, so every key stays
  // quick however long the history; the rest follows after a pause.
  if (limit && term.grid().total_lines() < *limit) limit.reset();
  // The search bar takes a line after the origin was chosen: keep it inside.
  auto& o = search_->origin;
  if (o.line < term.top_line()) {
    o = {term.top_line(), 0};
  } else if (o.line > term.bottom_line()) {
    o = {term.bottom_line(), term.last_column()};
  } else if (o.column > term.last_column()) {
    o.column = term.last_column();
  }
  const auto direction = search_->forward ? mt::Direction::Right : mt::Direction::Left;
  auto m = term.search_next(*search_->regex, search_->origin, direction, mt::CellSide::Left, limit);
  if (m) {
    search_->focused = m;
    search_deadline_.reset();
    term.scroll_to_point(m->start);
    if (term.mode() & mt::mode::VI) term.vi_cursor_mut().point = m->start;
    mt::Selection sel(mt::SelectionKind::Normal, m->start, mt::CellSide::Left);
    sel.update(m->end, mt::CellSide::Right);
    term.selection_mut() = sel;
  } else {
    search_->focused.reset();
    term.selection_mut().reset();
    if (limit && !search_deadline_) search_deadline_ = std::chrono::steady_clock::now() + SEARCH_DELAY;
  }
  dirty_ = true;
}

void WindowContext::run_delayed_search(std::chrono::steady_clock::time_point now) {
  if (!search_deadline_ || now < *search_deadline_) return;
  search_deadline_.reset();
  auto term = terminal_->lock();
  goto_match(*term, std::nullopt);
}

std::optional<std::string> WindowContext::search_bar_text() const {
  if (!search_) return std::nullopt;
  return std::string(search_->forward ? "Search: " : "Backward Search: ") + search_->text;
}

void WindowContext::copy_selection(mt::ClipboardType type) {
  std::optional<std::string> text;
  {
    auto term = terminal_->lock();
    text = term->selection_to_string();
  }
  if (text && !text->empty()) clipboard_->store(type, std::move(*text));
}

void WindowContext::paste(const std::string& text, bool bracketed_allowed) {
  bool bracketed = false;
  {
    auto term = terminal_->lock();
    bracketed = bracketed_allowed && (term->mode() & mt::mode::BRACKETED_PASTE);
    term->selection_mut().reset();
    term->scroll_display(mt::Scroll{mt::ScrollKind::Bottom, 0});
  }
  write_to_pty(input::paste_bytes(text, bracketed));
  dirty_ = true;
}

std::optional<std::pair<std::size_t, std::size_t>> WindowContext::cell_at(double x, double y, bool clamp) const {
  const auto& s = display_->size();
  double col = std::floor((x - s.padding_x) / s.cell_width);
  double line = std::floor((y - s.padding_y) / s.cell_height);
  if (!clamp && (col < 0 || line < 0 || col >= static_cast<double>(s.columns) ||
                 line >= static_cast<double>(s.screen_lines))) {
    return std::nullopt;
  }
  col = std::clamp(col, 0.0, static_cast<double>(s.columns - 1));
  line = std::clamp(line, 0.0, static_cast<double>(s.screen_lines - 1));
  return std::pair{static_cast<std::size_t>(col), static_cast<std::size_t>(line)};
}

void WindowContext::mouse_button(const window::MouseButtonInput& in) {
  using marrowick_config::MouseButton;
  mt::TermMode mode;
  std::size_t offset = 0;
  {
    auto term = terminal_->lock();
    mode = term->mode();
    offset = term->grid().display_offset();
  }
  const auto cell = cell_at(mouse_x_, mouse_y_, true);
  if (!cell) return;
  const bool mouse_mode = mode & mt::mode::MOUSE_MODE;
  if (mouse_mode && !(in.mods & mods::SHIFT)) {
    std::uint8_t code = in.button == MouseButton::Left ? 0 : in.button == MouseButton::Middle ? 1 : in.button == MouseButton::Right ? 2 : 255;
    if (code != 255) write_to_pty(input::mouse_report(code, in.pressed, cell->first, cell->second, in.mods, mode));
    return;
  }
  if (in.button == MouseButton::Left) {
    left_down_ = in.pressed;
    if (in.pressed) {
      const auto now = std::chrono::steady_clock::now();
      click_count_ = (now - last_click_ < std::chrono::milliseconds(400)) ? (click_count_ % 3) + 1 : 1;
      last_click_ = now;
      auto term = terminal_->lock();
      const mt::Point p{static_cast<mt::Line>(cell->second) - static_cast<mt::Line>(offset), cell->first};
      const auto kind = click_count_ == 2 ? mt::SelectionKind::Semantic
                        : click_count_ == 3 ? mt::SelectionKind::Line
                                            : mt::SelectionKind::Normal;
      if (click_count_ == 1) term->selection_mut().reset();
      else term->selection_mut() = mt::Selection(kind, p, mt::CellSide::Left);
      if (click_count_ == 1) {
        const double cx = (mouse_x_ - display_->size().padding_x) / display_->size().cell_width;
        const auto side = cx - std::floor(cx) < 0.5 ? mt::CellSide::Left : mt::CellSide::Right;
        term->selection_mut() = mt::Selection(mt::SelectionKind::Normal, p, side);
      }
      dirty_ = true;
    } else {
      copy_selection(mt::ClipboardType::Selection);
      if (loaded_.config.selection.save_to_clipboard) copy_selection(mt::ClipboardType::Clipboard);
    }
  } else if (in.button == MouseButton::Middle && in.pressed) {
    const std::string text = clipboard_->load(mt::ClipboardType::Selection);
    if (!text.empty()) paste(text, true);
  }
}

void WindowContext::mouse_moved(double x, double y) {
  mouse_x_ = x;
  mouse_y_ = y;
  display_->window().set_mouse_visible(true);
  if (!left_down_) return;
  auto cell = cell_at(x, y, true);
  if (!cell) return;
  auto term = terminal_->lock();
  if (!term->selection()) return;
  const mt::Point p{static_cast<mt::Line>(cell->second) - static_cast<mt::Line>(term->grid().display_offset()),
                    cell->first};
  const double cx = (x - display_->size().padding_x) / display_->size().cell_width;
  term->selection_mut()->update(p, cx - std::floor(cx) < 0.5 ? mt::CellSide::Left : mt::CellSide::Right);
  dirty_ = true;
}

void WindowContext::mouse_wheel(double, double dy) {
  if (!std::isfinite(dy) || dy == 0) return;
  mt::TermMode mode;
  {
    auto term = terminal_->lock();
    mode = term->mode();
  }
  const int steps = static_cast<int>(std::min(std::fabs(dy), 100.0));
  const auto cell = cell_at(mouse_x_, mouse_y_, true);
  if ((mode & mt::mode::MOUSE_MODE) && cell) {
    std::string out;
    for (int i = 0; i < steps; ++i) out += input::mouse_report(dy > 0 ? 64 : 65, true, cell->first, cell->second, mods_, mode);
    write_to_pty(out);
    return;
  }
  const int lines = steps * loaded_.config.scrolling.multiplier;
  if ((mode & mt::mode::ALT_SCREEN) && (mode & mt::mode::ALTERNATE_SCROLL) && !(mods_ & mods::SHIFT)) {
    std::string out;
    for (int i = 0; i < lines; ++i) out += dy > 0 ? "\x1bOA" : "\x1bOB";
    write_to_pty(out);
    return;
  }
  auto term = terminal_->lock();
  term->scroll_display(mt::Scroll::by(dy > 0 ? lines : -lines));
  dirty_ = true;
}

void WindowContext::handle_terminal_event(mt::event::Event event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        namespace ev = mt::event;
        if constexpr (std::is_same_v<T, ev::PtyWrite>) {
          write_to_pty(std::move(e.text));
        } else if constexpr (std::is_same_v<T, ev::Wakeup>) {
          dirty_ = true;
        } else if constexpr (std::is_same_v<T, ev::Title>) {
          if (loaded_.config.window.dynamic_title && !options_.window_identity.title) display_->window().set_title(e.title);
        } else if constexpr (std::is_same_v<T, ev::ResetTitle>) {
          if (loaded_.config.window.dynamic_title && !options_.window_identity.title) {
            display_->window().set_title(loaded_.config.window.identity.title);
          }
        } else if constexpr (std::is_same_v<T, ev::ClipboardStore>) {
          bool focused = false;
          {
            auto term = terminal_->lock();
            focused = term->focused();
          }
          if (focused) clipboard_->store(e.type, e.text);
        } else if constexpr (std::is_same_v<T, ev::ClipboardLoad>) {
          bool focused = false;
          {
            auto term = terminal_->lock();
            focused = term->focused();
          }
          if (focused && e.format) write_to_pty((*e.format)(clipboard_->load(e.type)));
        } else if constexpr (std::is_same_v<T, ev::ColorRequest>) {
          std::optional<mt::Rgb> color;
          {
            auto term = terminal_->lock();
            if (e.index < mt::Term::COLOR_COUNT) color = term->colors()[e.index];
          }
          if (!color && e.index != 258 && e.index < display::COLOR_COUNT) color = display_->colors()[e.index];
          if (color && e.format) write_to_pty((*e.format)(*color));
        } else if constexpr (std::is_same_v<T, ev::TextAreaSizeRequest>) {
          if (e.format) write_to_pty((*e.format)(display_->size().window_size()));
        } else if constexpr (std::is_same_v<T, ev::Bell>) {
          display_->bell().ring();
          bool urgent = false;
          {
            auto term = terminal_->lock();
            urgent = !term->focused() && (term->mode() & mt::mode::URGENCY_HINTS);
          }
          if (urgent) display_->window().set_urgent();
          dirty_ = true;
        } else if constexpr (std::is_same_v<T, ev::CursorBlinkingChange>) {
          blink_start_ = std::chrono::steady_clock::now();
          dirty_ = true;
        } else if constexpr (std::is_same_v<T, ev::Exit> || std::is_same_v<T, ev::ChildExit>) {
          child_exited_ = true;
          if (!hold_) close();
        } else {
          dirty_ = true;
        }
      },
      event);
}

void WindowContext::update_config(const marrowick_config::Loaded& global, const std::vector<std::string>& runtime) {
  marrowick_config::Loaded next = global;
  std::vector<std::string> all = options_.option;
  all.insert(all.end(), runtime.begin(), runtime.end());
  all.insert(all.end(), runtime_options_.begin(), runtime_options_.end());
  for (const auto& e : marrowick_config::apply_options(next, all)) spdlog::error("{}", e);
  const bool font_changed = next.config.font != loaded_.config.font;
  loaded_ = std::move(next);
  display_->update_config(loaded_.config);
  {
    auto term = terminal_->lock();
    term->set_options(loaded_.config.term_options());
  }
  if (font_changed) {
    if (display_->change_font_size(loaded_.config.font.size * static_cast<float>(display_->window().scale_factor()),
                                   loaded_.config, message_lines())) {
      apply_size_to_terminal();
    }
  } else {
    auto [w, h] = display_->window().inner_size();
    resize(w, h);
  }
  dirty_ = true;
}

std::vector<std::string> WindowContext::add_runtime_options(const std::vector<std::string>& options,
                                                            const marrowick_config::Loaded& global) {
  // Checked on a copy first so a refused option changes nothing.
  marrowick_config::Loaded probe = loaded_;
  auto errors = marrowick_config::apply_options(probe, options);
  if (!errors.empty()) return errors;
  runtime_options_.insert(runtime_options_.end(), options.begin(), options.end());
  update_config(global, {});
  return {};
}

void WindowContext::reset_runtime_options(const marrowick_config::Loaded& global) {
  runtime_options_.clear();
  update_config(global, {});
}

bool WindowContext::blink_hidden(std::chrono::steady_clock::time_point now) const {
  if (!blinking_) return false;
  const auto& c = loaded_.config.cursor;
  const auto elapsed = now - blink_start_;
  if (c.blink_timeout != 0 && elapsed >= std::chrono::seconds(c.blink_timeout)) return false;
  const auto interval = std::chrono::milliseconds(std::max<std::uint64_t>(c.blink_interval, 10));
  return (elapsed / interval) % 2 == 1;
}

std::optional<std::chrono::steady_clock::time_point> WindowContext::next_blink(
    std::chrono::steady_clock::time_point now) const {
  if (!blinking_) return std::nullopt;
  const auto& c = loaded_.config.cursor;
  const auto elapsed = now - blink_start_;
  if (c.blink_timeout != 0 && elapsed >= std::chrono::seconds(c.blink_timeout)) return std::nullopt;
  const auto interval = std::chrono::milliseconds(std::max<std::uint64_t>(c.blink_interval, 10));
  return blink_start_ + interval * (elapsed / interval + 1);
}

std::optional<std::chrono::steady_clock::time_point> WindowContext::next_frame_time() const {
  auto blink = next_blink(std::chrono::steady_clock::now());
  if (search_deadline_) blink = blink ? std::min(*blink, *search_deadline_) : *search_deadline_;
  if (!dirty_ && display_->bell().intensity() <= 0) return blink;
  auto frame = last_frame_ + FRAME_INTERVAL;
  return blink ? std::min(frame, *blink) : frame;
}

void WindowContext::draw_if_needed(std::chrono::steady_clock::time_point now, bool force) {
  run_delayed_search(now);
  {
    auto term = terminal_->lock();
    const auto style = term->cursor_style().value_or(term->options().default_cursor_style);
    const auto mode = loaded_.config.cursor.style.blinking;
    bool blinking = mode == marrowick_config::CursorBlinking::Always ||
                    (mode != marrowick_config::CursorBlinking::Never && style.blinking);
    blinking = blinking && term->focused();
    if (blinking != blinking_) {
      blinking_ = blinking;
      blink_start_ = now;
    }
  }
  const bool hidden = blink_hidden(now);
  if (hidden != display_->cursor_blink_hidden) {
    display_->cursor_blink_hidden = hidden;
    dirty_ = true;
  }
  const bool bell = display_->bell().intensity() > 0 || !display_->bell().completed();
  if (!force && !dirty_ && !bell) return;
  if (!force && now < last_frame_ + FRAME_INTERVAL) return;
  dirty_ = false;
  last_frame_ = now;
  display_->draw(*terminal_, loaded_.config, message_, search_bar_text());
  if (bell) dirty_ = true;
}

}  // namespace marrowick
