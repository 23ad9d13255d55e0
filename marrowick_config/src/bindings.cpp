#include "marrowick_config/bindings.hpp"

#include <array>
#include <cctype>

namespace marrowick_config {

namespace {

constexpr std::array<std::string_view, 52> ACTION_NAMES = {
    "Esc", "Command", "Hint", "ViMotion", "Vi", "Search", "Mouse",
    "Paste", "Copy", "CopySelection", "PasteSelection", "IncreaseFontSize", "DecreaseFontSize", "ResetFontSize",
    "ScrollPageUp", "ScrollPageDown", "ScrollHalfPageUp", "ScrollHalfPageDown", "ScrollLineUp", "ScrollLineDown",
    "ScrollToTop", "ScrollToBottom", "ClearHistory", "Hide", "HideOtherApplications", "Minimize", "Quit",
    "ClearLogNotice", "SpawnNewInstance", "SelectNextTab", "SelectPreviousTab", "SelectTab1", "SelectTab2",
    "SelectTab3", "SelectTab4", "SelectTab5", "SelectTab6", "SelectTab7", "SelectTab8", "SelectTab9",
    "SelectLastTab", "CreateNewWindow", "CreateNewTab", "ToggleFullscreen", "ToggleMaximized",
    "ToggleSimpleFullscreen", "ClearSelection", "ToggleViMode", "ReceiveChar", "SearchForward", "SearchBackward",
    "None",
};
static_assert(ACTION_NAMES.size() == static_cast<std::size_t>(ActionKind::None) + 1);

constexpr std::array<std::string_view, 18> VI_ACTIONS = {
    "ToggleNormalSelection", "ToggleLineSelection", "ToggleBlockSelection", "ToggleSemanticSelection",
    "SearchNext", "SearchPrevious", "SearchStart", "SearchEnd", "Open", "CenterAroundViCursor",
    "InlineSearchForward", "InlineSearchBackward", "InlineSearchForwardShort", "InlineSearchBackwardShort",
    "InlineSearchNext", "InlineSearchPrevious", "SemanticSearchForward", "SemanticSearchBackward",
};
constexpr std::array<std::string_view, 8> SEARCH_ACTIONS = {
    "SearchFocusNext", "SearchFocusPrevious", "SearchConfirm", "SearchCancel",
    "SearchClear", "SearchDeleteWord", "SearchHistoryPrevious", "SearchHistoryNext",
};
constexpr std::array<std::string_view, 21> VI_MOTIONS = {
    "Up", "Down", "Left", "Right", "First", "Last", "FirstOccupied", "High", "Middle", "Low",
    "SemanticLeft", "SemanticRight", "SemanticLeftEnd", "SemanticRightEnd", "WordLeft", "WordRight",
    "WordLeftEnd", "WordRightEnd", "Bracket", "ParagraphUp", "ParagraphDown",
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names, std::size_t first = 0) {
  std::string out = "one of ";
  for (std::size_t i = first; i < N; ++i) {
    if (i != first) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

std::string escaped(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

KeyBinding kb(Key key, Mods m, BindingMode mode, BindingMode not_mode, Action action, bool numpad = false) {
  return KeyBinding{BindingKey{std::move(key), numpad}, m, mode, not_mode, std::move(action)};
}

}  // namespace

std::string_view action_kind_name(ActionKind k) { return ACTION_NAMES[static_cast<std::size_t>(k)]; }

std::string Action::debug() const {
  switch (kind) {
    case ActionKind::Esc: return "Esc(" + escaped(text) + ")";
    case ActionKind::Command: {
      std::string out = "Command(" + escaped(command.program);
      for (const auto& a : command.args) out += ", " + escaped(a);
      return out + ")";
    }
    case ActionKind::Hint:
    case ActionKind::ViMotion:
    case ActionKind::Vi:
    case ActionKind::Search:
    case ActionKind::Mouse: return std::string(action_kind_name(kind)) + "(" + text + ")";
    default: return std::string(action_kind_name(kind));
  }
}

bool KeyBinding::is_triggered_by(BindingMode current, Mods held, const BindingKey& input) const {
  if ((current & mode) != mode || (current & not_mode) != 0) return false;
  if (held != mods) return false;
  if (trigger.numpad && !input.numpad) return false;
  if (trigger.key.kind != input.key.kind) return false;
  if (trigger.key.kind == Key::Kind::Named) return trigger.key.named == input.key.named;
  return trigger.key.text == input.key.text;
}

bool KeyBinding::triggers_match(const KeyBinding& other) const {
  if (trigger != other.trigger || mods != other.mods) return false;
  // The modes overlap unless one requires what the other forbids.
  bool exclusive = (mode & other.not_mode) != 0 || (other.mode & not_mode) != 0;
  return !exclusive;
}

template <class B>
std::vector<B> merge_bindings(std::vector<B> defaults, const std::vector<B>& user) {
  std::erase_if(defaults, [&](const B& d) {
    for (const auto& u : user) {
      if (u.triggers_match(d)) return true;
    }
    return false;
  });
  defaults.insert(defaults.end(), user.begin(), user.end());
  return defaults;
}
template std::vector<KeyBinding> merge_bindings(std::vector<KeyBinding>, const std::vector<KeyBinding>&);

std::vector<KeyBinding> default_key_bindings() {
  using namespace binding_mode;
  using A = ActionKind;
  using NK = NamedKey;
  const auto P = [](A k) { return Action::plain(k); };
  const auto C = [](const char* t) { return Key::character(t); };
  const auto N = [](NK k) { return Key::of(k); };
  const auto VM = [](const char* m) { return Action::sub(A::ViMotion, m); };
  const auto V = [](const char* m) { return Action::sub(A::Vi, m); };
  const auto S = [](const char* m) { return Action::sub(A::Search, m); };
  const auto E = [](const char* b) { return Action::esc(b); };
  constexpr Mods NO = mods::NONE, SH = mods::SHIFT, CT = mods::CONTROL, AL = mods::ALT, SU = mods::SUPER;
  constexpr BindingMode VS = VI | SEARCH;
  constexpr BindingMode NOKB = VI | SEARCH | DISAMBIGUATE_ESC_CODES | REPORT_ALL_KEYS_AS_ESC;
  std::vector<KeyBinding> b = {
      kb(N(NK::Copy), NO, 0, 0, P(A::Copy)),
      kb(N(NK::Copy), NO, VI, 0, P(A::ClearSelection)),
      kb(N(NK::Paste), NO, 0, VI, P(A::Paste)),
      kb(N(NK::Paste), NO, VS, 0, P(A::Paste)),
      kb(C("l"), CT, 0, 0, P(A::ClearLogNotice)),
      kb(C("l"), CT, 0, 0, P(A::ReceiveChar)),
      kb(N(NK::Home), SH, 0, ALT_SCREEN, P(A::ScrollToTop)),
      kb(N(NK::End), SH, 0, ALT_SCREEN, P(A::ScrollToBottom)),
      kb(N(NK::PageUp), SH, 0, ALT_SCREEN, P(A::ScrollPageUp)),
      kb(N(NK::PageDown), SH, 0, ALT_SCREEN, P(A::ScrollPageDown)),
      kb(N(NK::Home), NO, APP_CURSOR, VS, E("\x1bOH")),
      kb(N(NK::End), NO, APP_CURSOR, VS, E("\x1bOF")),
      kb(N(NK::ArrowUp), NO, APP_CURSOR, VS, E("\x1bOA")),
      kb(N(NK::ArrowDown), NO, APP_CURSOR, VS, E("\x1bOB")),
      kb(N(NK::ArrowRight), NO, APP_CURSOR, VS, E("\x1bOC")),
      kb(N(NK::ArrowLeft), NO, APP_CURSOR, VS, E("\x1bOD")),
      kb(N(NK::F1), NO, 0, NOKB, E("\x1bOP")),
      kb(N(NK::F2), NO, 0, NOKB, E("\x1bOQ")),
      kb(N(NK::F3), NO, 0, NOKB, E("\x1bOR")),
      kb(N(NK::F4), NO, 0, NOKB, E("\x1bOS")),
      kb(N(NK::Tab), SH, 0, NOKB, E("\x1b[Z")),
      kb(N(NK::Tab), SH | AL, 0, NOKB, E("\x1b\x1b[Z")),
      kb(N(NK::Backspace), NO, 0, VI | SEARCH | REPORT_ALL_KEYS_AS_ESC, E("\x7f")),
      kb(N(NK::Backspace), AL, 0, NOKB, E("\x1b\x7f")),
      kb(N(NK::Backspace), SH, 0, NOKB, E("\x7f")),
      kb(N(NK::Enter), NO, 0, NOKB, E("\n"), true),
      kb(N(NK::Space), SH | CT, 0, SEARCH, P(A::ToggleViMode)),
      kb(N(NK::Space), SH | CT, VI, SEARCH, P(A::ScrollToBottom)),
      kb(N(NK::Escape), NO, VI, SEARCH, P(A::ClearSelection)),
      kb(C("i"), NO, VI, SEARCH, P(A::ToggleViMode)),
      kb(C("i"), NO, VI, SEARCH, P(A::ScrollToBottom)),
      kb(C("c"), CT, VI, SEARCH, P(A::ToggleViMode)),
      kb(C("y"), CT, VI, SEARCH, P(A::ScrollLineUp)),
      kb(C("e"), CT, VI, SEARCH, P(A::ScrollLineDown)),
      kb(C("g"), NO, VI, SEARCH, P(A::ScrollToTop)),
      kb(C("g"), SH, VI, SEARCH, P(A::ScrollToBottom)),
      kb(C("b"), CT, VI, SEARCH, P(A::ScrollPageUp)),
      kb(C("f"), CT, VI, SEARCH, P(A::ScrollPageDown)),
      kb(C("u"), CT, VI, SEARCH, P(A::ScrollHalfPageUp)),
      kb(C("d"), CT, VI, SEARCH, P(A::ScrollHalfPageDown)),
      kb(C("y"), NO, VI, SEARCH, P(A::Copy)),
      kb(C("y"), NO, VI, SEARCH, P(A::ClearSelection)),
      kb(C("/"), NO, VI, SEARCH, P(A::SearchForward)),
      kb(C("?"), SH, VI, SEARCH, P(A::SearchBackward)),
      kb(C("y"), SH, VI, SEARCH, V("ToggleNormalSelection")),
      kb(C("y"), SH, VI, SEARCH, VM("Last")),
      kb(C("y"), SH, VI, SEARCH, P(A::Copy)),
      kb(C("y"), SH, VI, SEARCH, P(A::ClearSelection)),
      kb(C("v"), NO, VI, SEARCH, V("ToggleNormalSelection")),
      kb(C("v"), SH, VI, SEARCH, V("ToggleLineSelection")),
      kb(C("v"), CT, VI, SEARCH, V("ToggleBlockSelection")),
      kb(C("v"), AL, VI, SEARCH, V("ToggleSemanticSelection")),
      kb(C("n"), NO, VI, SEARCH, V("SearchNext")),
      kb(C("n"), SH, VI, SEARCH, V("SearchPrevious")),
      kb(N(NK::Enter), NO, VI, SEARCH, V("Open")),
      kb(C("z"), NO, VI, SEARCH, V("CenterAroundViCursor")),
      kb(C("f"), NO, VI, SEARCH, V("InlineSearchForward")),
      kb(C("f"), SH, VI, SEARCH, V("InlineSearchBackward")),
      kb(C("t"), NO, VI, SEARCH, V("InlineSearchForwardShort")),
      kb(C("t"), SH, VI, SEARCH, V("InlineSearchBackwardShort")),
      kb(C(";"), NO, VI, SEARCH, V("InlineSearchNext")),
      kb(C(","), NO, VI, SEARCH, V("InlineSearchPrevious")),
      kb(C("*"), SH, VI, SEARCH, V("SemanticSearchForward")),
      kb(C("#"), SH, VI, SEARCH, V("SemanticSearchBackward")),
      kb(C("k"), NO, VI, SEARCH, VM("Up")),
      kb(C("j"), NO, VI, SEARCH, VM("Down")),
      kb(C("h"), NO, VI, SEARCH, VM("Left")),
      kb(C("l"), NO, VI, SEARCH, VM("Right")),
      kb(N(NK::ArrowUp), NO, VI, SEARCH, VM("Up")),
      kb(N(NK::ArrowDown), NO, VI, SEARCH, VM("Down")),
      kb(N(NK::ArrowLeft), NO, VI, SEARCH, VM("Left")),
      kb(N(NK::ArrowRight), NO, VI, SEARCH, VM("Right")),
      kb(C("0"), NO, VI, SEARCH, VM("First")),
      kb(C("$"), SH, VI, SEARCH, VM("Last")),
      kb(N(NK::Home), NO, VI, SEARCH, VM("First")),
      kb(N(NK::End), NO, VI, SEARCH, VM("Last")),
      kb(C("^"), SH, VI, SEARCH, VM("FirstOccupied")),
      kb(C("h"), SH, VI, SEARCH, VM("High")),
      kb(C("m"), SH, VI, SEARCH, VM("Middle")),
      kb(C("l"), SH, VI, SEARCH, VM("Low")),
      kb(C("b"), NO, VI, SEARCH, VM("SemanticLeft")),
      kb(C("w"), NO, VI, SEARCH, VM("SemanticRight")),
      kb(C("e"), NO, VI, SEARCH, VM("SemanticRightEnd")),
      kb(C("b"), SH, VI, SEARCH, VM("WordLeft")),
      kb(C("w"), SH, VI, SEARCH, VM("WordRight")),
      kb(C("e"), SH, VI, SEARCH, VM("WordRightEnd")),
      kb(C("%"), SH, VI, SEARCH, VM("Bracket")),
      kb(C("{"), SH, VI, SEARCH, VM("ParagraphUp")),
      kb(C("}"), SH, VI, SEARCH, VM("ParagraphDown")),
      kb(N(NK::Enter), NO, VS, 0, S("SearchConfirm")),
      kb(N(NK::Escape), NO, SEARCH, 0, S("SearchCancel")),
      kb(C("c"), CT, SEARCH, 0, S("SearchCancel")),
      kb(C("u"), CT, SEARCH, 0, S("SearchClear")),
      kb(C("w"), CT, SEARCH, 0, S("SearchDeleteWord")),
      kb(C("p"), CT, SEARCH, 0, S("SearchHistoryPrevious")),
      kb(C("n"), CT, SEARCH, 0, S("SearchHistoryNext")),
      kb(N(NK::ArrowUp), NO, SEARCH, 0, S("SearchHistoryPrevious")),
      kb(N(NK::ArrowDown), NO, SEARCH, 0, S("SearchHistoryNext")),
      kb(N(NK::Enter), NO, SEARCH, VI, S("SearchFocusNext")),
      kb(N(NK::Enter), SH, SEARCH, VI, S("SearchFocusPrevious")),
      // Platform list: Super is the Command key's place.
      kb(N(NK::Insert), SH, 0, VS, E("\x1b[2;2~")),
      kb(C("t"), SU, 0, 0, P(A::CreateNewTab)),
      kb(C("]"), SH | SU, 0, 0, P(A::SelectNextTab)),
      kb(C("["), SH | SU, 0, 0, P(A::SelectPreviousTab)),
      kb(N(NK::Tab), SU, 0, 0, P(A::SelectNextTab)),
      kb(N(NK::Tab), SH | SU, 0, 0, P(A::SelectPreviousTab)),
      kb(C("1"), SU, 0, 0, P(A::SelectTab1)),
      kb(C("2"), SU, 0, 0, P(A::SelectTab2)),
      kb(C("3"), SU, 0, 0, P(A::SelectTab3)),
      kb(C("4"), SU, 0, 0, P(A::SelectTab4)),
      kb(C("5"), SU, 0, 0, P(A::SelectTab5)),
      kb(C("6"), SU, 0, 0, P(A::SelectTab6)),
      kb(C("7"), SU, 0, 0, P(A::SelectTab7)),
      kb(C("8"), SU, 0, 0, P(A::SelectTab8)),
      kb(C("9"), SU, 0, 0, P(A::SelectLastTab)),
      kb(C("0"), SU, 0, 0, P(A::ResetFontSize)),
      kb(C("="), SU, 0, 0, P(A::IncreaseFontSize)),
      kb(C("+"), SU, 0, 0, P(A::IncreaseFontSize)),
      kb(C("-"), SU, 0, 0, P(A::DecreaseFontSize)),
      kb(C("k"), SU, 0, VS, E("\x0c")),
      kb(C("k"), SU, 0, VS, P(A::ClearHistory)),
      kb(C("v"), SU, 0, VI, P(A::Paste)),
      kb(C("v"), SU, VS, 0, P(A::Paste)),
      kb(C("n"), SU, 0, 0, P(A::CreateNewWindow)),
      kb(C("f"), CT | SU, 0, 0, P(A::ToggleFullscreen)),
      kb(C("c"), SU, 0, 0, P(A::Copy)),
      kb(C("c"), SU, VI, SEARCH, P(A::ClearSelection)),
      kb(C("h"), SU, 0, 0, P(A::Hide)),
      kb(C("h"), AL | SU, 0, 0, P(A::HideOtherApplications)),
      kb(C("m"), SU, 0, 0, P(A::Minimize)),
      kb(C("q"), SU, 0, 0, P(A::Quit)),
      kb(C("w"), SU, 0, 0, P(A::Quit)),
      kb(C("f"), SU, 0, SEARCH, P(A::SearchForward)),
      kb(C("b"), SU, 0, SEARCH, P(A::SearchBackward)),
      kb(C("+"), SU, 0, 0, P(A::IncreaseFontSize), true),
      kb(C("-"), SU, 0, 0, P(A::DecreaseFontSize), true),
  };
  return b;
}

std::vector<MouseBinding> default_mouse_bindings() {
  using A = ActionKind;
  return {
      MouseBinding{MouseButton::Right, mods::NONE, 0, 0, Action::sub(A::Mouse, "ExpandSelection")},
      MouseBinding{MouseButton::Right, mods::CONTROL, 0, 0, Action::sub(A::Mouse, "ExpandSelection")},
      MouseBinding{MouseButton::Middle, mods::NONE, 0, binding_mode::VI, Action::plain(A::PasteSelection)},
  };
}

std::optional<ModeWrapper> parse_mode(std::string_view text, std::string& error) {
  ModeWrapper out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = text.find('|', start);
    std::string piece = lower(trim(text.substr(start, bar == std::string_view::npos ? text.npos : bar - start)));
    bool negated = !piece.empty() && piece[0] == '~';
    std::string name = negated ? piece.substr(1) : piece;
    BindingMode flag = 0;
    if (name == "appcursor") flag = binding_mode::APP_CURSOR;
    else if (name == "appkeypad") flag = binding_mode::APP_KEYPAD;
    else if (name == "alt") flag = binding_mode::ALT_SCREEN;
    else if (name == "vi") flag = binding_mode::VI;
    else if (name == "search") flag = binding_mode::SEARCH;
    else if (!name.empty() || negated) {
      error = "invalid value: string \"" + std::string(text) +
              "\", expected a combination of AppCursor | AppKeypad | Alt | Vi, possibly with negation (~)";
      return std::nullopt;
    }
    (negated ? out.not_mode : out.mode) |= flag;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

std::optional<Mods> parse_mods(std::string_view text, std::string& error) {
  Mods out = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = text.find('|', start);
    std::string piece = lower(trim(text.substr(start, bar == std::string_view::npos ? text.npos : bar - start)));
    if (piece == "shift") out |= mods::SHIFT;
    else if (piece == "control") out |= mods::CONTROL;
    else if (piece == "super" || piece == "command") out |= mods::SUPER;
    else if (piece == "alt" || piece == "option") out |= mods::ALT;
    else if (piece != "none" && !piece.empty()) {
      error = "invalid value: string \"" + std::string(text) +
              "\", expected None or a subset of Shift|Control|Super|Command|Alt|Option";
      return std::nullopt;
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

std::optional<Action> parse_action(std::string_view text, std::string& error) {
  std::string l = lower(text);
  for (std::size_t i = PLAIN_ACTION_FIRST; i < ACTION_NAMES.size(); ++i) {
    if (lower(ACTION_NAMES[i]) == l) return Action::plain(static_cast<ActionKind>(i));
  }
  for (auto n : VI_MOTIONS) {
    if (lower(n) == l) return Action::sub(ActionKind::ViMotion, std::string(n));
  }
  for (auto n : VI_ACTIONS) {
    if (lower(n) == l) return Action::sub(ActionKind::Vi, std::string(n));
  }
  for (auto n : SEARCH_ACTIONS) {
    if (lower(n) == l) return Action::sub(ActionKind::Search, std::string(n));
  }
  if (l == "expandselection") return Action::sub(ActionKind::Mouse, "ExpandSelection");
  error = "unknown variant `" + std::string(text) + "`, expected " + one_of(ACTION_NAMES, PLAIN_ACTION_FIRST);
  return std::nullopt;
}

}  // namespace marrowick_config
