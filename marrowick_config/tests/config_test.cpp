#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "marrowick_config/load.hpp"
#include "marrowick_config/read_config.hpp"

namespace marrowick_config {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/marrowick-config-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::string& text) const {
    fs::path p = path / name;
    std::ofstream(p) << text;
    return p;
  }
};

UiConfig read_text(const std::string& text, ConfigLog& log) { return read_ui_config(toml::parse(text), log); }

TEST(RgbText, AcceptsOnlyHashAndZeroXForms) {
  struct Case {
    const char* text;
    std::optional<Rgb> want;
  } cases[] = {
      {"#FFaa00", Rgb{255, 170, 0}}, {"0xFFaa00", Rgb{255, 170, 0}}, {"#000000", Rgb{0, 0, 0}},
      {"0XFFAA00", std::nullopt},    {"#fff", std::nullopt},          {"ffaa00", std::nullopt},
      {"#ffaa0g", std::nullopt},     {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rgb_from_str(c.text), c.want) << c.text;
}

TEST(ReadConfig, HintsTable) {
  {
    ConfigLog log;
    const UiConfig c = read_text("", log);
    ASSERT_EQ(c.hints.enabled.size(), 1u);
    const Hint& url = c.hints.enabled[0];
    EXPECT_EQ(url.regex, url_hint_pattern());
    EXPECT_TRUE(url.hyperlinks);
    EXPECT_EQ(std::get<Program>(url.action), (Program{"open", {}}));
    ASSERT_TRUE(url.binding);
    EXPECT_EQ(url.binding->trigger.key, Key::character("o"));
    EXPECT_EQ(url.binding->mods, mods::CONTROL | mods::SHIFT);
  }
  struct Case {
    const char* name;
    std::string hints;   // the [[hints.enabled]] tables
    std::string error;   // the one message expected, empty for none
    std::size_t count;   // hints read (1 when the default stays)
  };
  const std::vector<Case> cases = {
      {"copy with a table binding",
       "[[hints.enabled]]\nregex = \"[0-9]+\"\naction = \"copy\"\nbinding = { key = \"H\", mods = \"Control|Shift\" }\n",
       "", 1},
      {"command and an array binding",
       "[[hints.enabled]]\nregex = \"x\"\ncommand = { program = \"echo\", args = [\"-n\"] }\nbinding = [\"J\", \"Alt\"]\n"
       "[[hints.enabled]]\nhyperlinks = true\naction = \"Select\"\n",
       "", 2},
      {"action wins over command", "[[hints.enabled]]\nregex = \"x\"\naction = \"Paste\"\ncommand = \"echo\"\n", "", 1},
      {"no action", "[[hints.enabled]]\nregex = \"x\"\n",
       "Config error: enabled: no variant of enum HintAction found in flattened data", 1},
      {"nothing to find", "[[hints.enabled]]\naction = \"Copy\"\n",
       "Config error: enabled: Config error: At least one of the hint's regex or hint's hyperlinks must be set", 1},
      {"unknown action", "[[hints.enabled]]\nregex = \"x\"\naction = \"Launch\"\n",
       "Config error: enabled: unknown variant `Launch`, expected one of `Copy`, `Paste`, `Select`, `MoveViModeCursor`",
       1},
      {"binding without a key", "[[hints.enabled]]\nregex = \"x\"\naction = \"Copy\"\nbinding = { mods = \"Alt\" }\n",
       "Config error: enabled: missing field `key`", 1},
      {"binding with a stray field",
       "[[hints.enabled]]\nregex = \"x\"\naction = \"Copy\"\nbinding = { key = \"A\", when = 1 }\n",
       "Config error: enabled: unknown field `when`, expected one of `key`, `mods`, `mode`", 1},
  };
  for (const auto& c : cases) {
    ConfigLog log;
    const UiConfig cfg = read_text(c.hints, log);
    EXPECT_EQ(cfg.hints.enabled.size(), c.count) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(log.count(MessageLevel::Error), 0u) << c.name;
    } else {
      EXPECT_TRUE(log.contains(c.error)) << c.name << ": " << (log.messages().empty() ? "" : log.messages()[0].text);
    }
  }
  ConfigLog log;
  const UiConfig two = read_text(cases[1].hints, log);
  EXPECT_EQ(std::get<Program>(two.hints.enabled[0].action), (Program{"echo", {"-n"}}));
  EXPECT_EQ(two.hints.enabled[0].binding->mods, mods::ALT);
  EXPECT_EQ(two.hints.enabled[0].binding->action, Action::sub(ActionKind::Hint, "0"));
  EXPECT_EQ(std::get<HintInternalAction>(two.hints.enabled[1].action), HintInternalAction::Select);
  EXPECT_FALSE(two.hints.enabled[1].binding);
  const UiConfig wins = read_text(cases[2].hints, log);
  EXPECT_EQ(std::get<HintInternalAction>(wins.hints.enabled[0].action), HintInternalAction::Paste);
}

TEST(ReadConfig, EmptyDocumentGivesDefaults) {
  ConfigLog log;
  UiConfig c = read_text("", log);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(c.colors, Colors{});
  EXPECT_EQ(c.font.normal.family, "Menlo");
  EXPECT_FLOAT_EQ(c.font.size, 11.25f);
  EXPECT_EQ(c.scrolling.history, 10000u);
  EXPECT_EQ(c.keyboard.bindings.size(), 136u);
  EXPECT_EQ(c.window.identity.title, "Marrowick");
}

TEST(ReadConfig, SectionValuesAndErrors) {
  ConfigLog log;
  UiConfig c = read_text(R"(
[colors.primary]
foreground = "#00ff00"
background = "nonsense"
[colors.cursor]
text = "CellBackground"
cursor = "#123456"
[colors.normal]
red = { r = 1, g = 2, b = 3 }
[window]
padding = { x = 5, y = 7 }
opacity = 3.5
startup_mode = "maximized"
decorations = "Fancy"
[scrolling]
history = 100001
[font]
size = 14
normal = { family = "DejaVu Sans Mono" }
bold = { style = "Heavy" }
[cursor]
style = { shape = "Beam", blinking = "On" }
thickness = nan
[debug]
renderer = "GLES2"
[terminal]
shell = { program = "/bin/sh", args = ["-c", "true"] }
osc52 = "CopyPaste"
[bogus]
x = 1
)",
                         log);
  EXPECT_EQ(c.colors.primary.foreground, (Rgb{0, 255, 0}));
  EXPECT_EQ(c.colors.primary.background, Colors{}.primary.background);
  EXPECT_TRUE(log.contains("Config error: background: failed to parse rgb color nonsense; expected hex color like #ff00ff"));
  EXPECT_EQ(c.colors.cursor.foreground, CellRgb::background());
  EXPECT_EQ(c.colors.cursor.background, CellRgb::fixed({0x12, 0x34, 0x56}));
  EXPECT_EQ(c.colors.normal[1], (Rgb{1, 2, 3}));
  EXPECT_EQ(c.window.padding, (Delta<std::uint16_t>{5, 7}));
  EXPECT_FLOAT_EQ(c.window.opacity, 1.0f);
  EXPECT_EQ(c.window.startup_mode, StartupMode::Maximized);
  EXPECT_TRUE(log.contains(
      "Config error: decorations: unknown variant `Fancy`, expected one of `Full`, `Transparent`, `Buttonless`, "
      "`None`"));
  EXPECT_EQ(c.scrolling.history, 10000u);
  EXPECT_TRUE(log.contains("Config error: history: exceeded maximum scrolling history (100001/100000)"));
  EXPECT_FLOAT_EQ(c.font.size, 14.0f);
  EXPECT_EQ(c.font.normal.family, "DejaVu Sans Mono");
  EXPECT_EQ(c.font.bold_face(), (FontDescription{"DejaVu Sans Mono", "Heavy"}));
  EXPECT_EQ(c.cursor.style, (ConfigCursorStyle{CursorShape::Beam, CursorBlinking::On}));
  // NaN never becomes a thickness.
  EXPECT_FLOAT_EQ(c.cursor.thickness, 0.15f);
  EXPECT_EQ(c.debug.renderer, RendererPreference::Gles2);
  EXPECT_EQ(c.terminal.osc52, marrowick_terminal::Osc52::CopyPaste);
  EXPECT_TRUE(log.contains("Unused config key: bogus"));

  auto pty = c.pty_config();
  ASSERT_TRUE(pty.shell.has_value());
  EXPECT_EQ(pty.shell->program, "/bin/sh");
  EXPECT_EQ(pty.shell->args, (std::vector<std::string>{"-c", "true"}));
  auto term = c.term_options();
  EXPECT_EQ(term.default_cursor_style.shape, vte_graphics::ansi::CursorShape::Beam);
  EXPECT_TRUE(term.default_cursor_style.blinking);
}

TEST(ReadConfig, NonTableSectionKeepsDefaults) {
  ConfigLog log;
  UiConfig c = read_text("colors = 5\n", log);
  EXPECT_EQ(c.colors, Colors{});
  EXPECT_TRUE(log.contains("Config error: colors: invalid type: integer `5`, expected a mapping"));
}

TEST(ReadConfig, UserKeyBindingsReplaceConflictingDefaults) {
  ConfigLog log;
  UiConfig c = read_text(R"(
[[keyboard.bindings]]
key = "L"
mods = "Control"
action = "None"
[[keyboard.bindings]]
key = "N"
mods = "Control|Shift"
chars = "\u001b[X"
[[keyboard.bindings]]
key = "Q"
action = "NoSuchAction"
)",
                         log);
  auto& b = c.keyboard.bindings;
  // The two Control+l defaults went; the user's two bindings came last.
  EXPECT_EQ(b.size(), 136u - 2 + 2);
  EXPECT_EQ(b[b.size() - 2].action, Action::plain(ActionKind::None));
  EXPECT_EQ(b.back().action, Action::esc("\x1b[X"));
  EXPECT_EQ(b.back().mods, mods::CONTROL | mods::SHIFT);
  EXPECT_EQ(b.back().trigger.key, Key::character("n"));
  EXPECT_EQ(log.count(MessageLevel::Error), 1u);
}

TEST(DefaultBindings, ControlLKeepsTheCharacter) {
  auto b = default_key_bindings();
  std::vector<ActionKind> fired;
  for (const auto& k : b) {
    if (k.is_triggered_by(0, mods::CONTROL, BindingKey{Key::character("l"), false})) fired.push_back(k.action.kind);
  }
  EXPECT_EQ(fired, (std::vector<ActionKind>{ActionKind::ClearLogNotice, ActionKind::ReceiveChar}));
  // Numpad Enter is bound, plain Enter is not.
  auto count = [&](bool numpad) {
    int n = 0;
    for (const auto& k : b) n += k.is_triggered_by(0, 0, BindingKey{Key::of(NamedKey::Enter), numpad});
    return n;
  };
  EXPECT_EQ(count(true), 1);
  EXPECT_EQ(count(false), 0);
}

TEST(Load, ImportsMergeInOrderAndArraysConcatenate) {
  TempDir dir;
  dir.write("a.toml", "[scrolling]\nmultiplier = 1\n[env]\nA = \"a\"\n[general]\nimport = []\n");
  dir.write("b.toml", "[scrolling]\nmultiplier = 2\n[[keyboard.bindings]]\nkey = \"F5\"\nchars = \"b\"\n");
  auto main = dir.write("main.toml",
                        "import = [\"a.toml\", 7, \"b.toml\", \"missing.toml\"]\n"
                        "[[keyboard.bindings]]\nkey = \"F6\"\nchars = \"main\"\n");
  ConfigLog log;
  auto loaded = load_from(main, log);
  ASSERT_TRUE(std::holds_alternative<Loaded>(loaded));
  const auto& c = std::get<Loaded>(loaded).config;
  EXPECT_EQ(c.scrolling.multiplier, 2);
  EXPECT_EQ(c.env.at("A"), "a");
  EXPECT_EQ(c.keyboard.bindings[c.keyboard.bindings.size() - 2].action, Action::esc("b"));
  EXPECT_EQ(c.keyboard.bindings.back().action, Action::esc("main"));
  EXPECT_TRUE(log.contains("Invalid import element type: expected path string"));
  EXPECT_TRUE(log.contains("Config import not found:\n  \"" + (dir.path / "missing.toml").string() + "\""));
  EXPECT_EQ(c.config_paths.size(), 4u);
  EXPECT_EQ(c.config_paths.front(), main);
}

TEST(Load, DepthLimitAndSelfImport) {
  TempDir dir;
  // A chain of seven files: the sixth may not import the seventh.
  for (int i = 1; i <= 7; ++i) {
    dir.write(std::to_string(i) + ".toml",
              (i < 7 ? "import = [\"" + std::to_string(i + 1) + ".toml\"]\n" : std::string()) +
                  "[env]\nF" + std::to_string(i) + " = \"x\"\n");
  }
  ConfigLog log;
  auto loaded = load_from(dir.path / "1.toml", log);
  const auto& c = std::get<Loaded>(loaded).config;
  EXPECT_EQ(c.env.count("F6"), 1u);
  EXPECT_EQ(c.env.count("F7"), 0u);
  EXPECT_TRUE(log.contains("Exceeded maximum configuration import depth"));

  // A file importing itself is read once, with a warning.
  auto self = dir.write("self.toml", "import = [\"self.toml\"]\n[[keyboard.bindings]]\nkey = \"F7\"\nchars = \"s\"\n");
  ConfigLog log2;
  auto again = load_from(self, log2);
  const auto& s = std::get<Loaded>(again).config;
  EXPECT_EQ(s.config_paths.size(), 1u);
  EXPECT_EQ(s.keyboard.bindings.back().action, Action::esc("s"));
  EXPECT_EQ(s.keyboard.bindings[s.keyboard.bindings.size() - 2].action.kind, ActionKind::DecreaseFontSize);
}

TEST(Load, BrokenOrOddFilesGiveDefaults) {
  TempDir dir;
  auto bad = dir.write("bad.toml", "[colors\n");
  auto bom = dir.write("bom.toml", "\xEF\xBB\xBF");
  ASSERT_EQ(mkfifo((dir.path / "fifo.toml").c_str(), 0600), 0);
  ConfigLog log;
  Loaded l = load(bad, log);
  EXPECT_EQ(l.config.colors, Colors{});
  EXPECT_EQ(l.config.config_paths, (std::vector<fs::path>{bad}));
  EXPECT_EQ(log.count(MessageLevel::Error), 1u);
  ConfigLog log2;
  Loaded b = load(bom, log2);
  EXPECT_TRUE(log2.messages().empty());
  // A FIFO neither blocks nor loads.
  ConfigLog log3;
  Loaded f = load(dir.path / "fifo.toml", log3);
  EXPECT_EQ(log3.count(MessageLevel::Error), 1u);
  ConfigLog log4;
  load(dir.path / "absent.toml", log4);
  EXPECT_TRUE(log4.contains("Unable to load config \"" + (dir.path / "absent.toml").string() + "\": File not found"));
}

TEST(Options, AppliedInOrderAndFailuresSkipped) {
  Loaded l;
  auto errors = apply_options(l, {"window.padding.x=3", "window.opacity=\"x\"", "font.size=20", "font.size=21",
                                  "not toml at all ="});
  EXPECT_EQ(l.config.window.padding.x, 3);
  EXPECT_FLOAT_EQ(l.config.window.opacity, 1.0f);
  EXPECT_FLOAT_EQ(l.config.font.size, 21.0f);
  EXPECT_EQ(errors.size(), 2u);
}

TEST(Options, UnknownKeysAreRefusedAndConfigPathsReplaced) {
  Loaded l;
  l.config.config_paths = {"/a.toml"};
  auto errors = apply_options(l, {"font.sizee=20", "font.size=13", "config_paths=[\"/b.toml\", \"/c.toml\"]",
                                  "config_paths=3"});
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Unable to override option 'font.sizee=20': Field \"sizee\" does not exist");
  EXPECT_EQ(errors[1].rfind("Unable to override option 'config_paths=3': ", 0), 0u);
  EXPECT_FLOAT_EQ(l.config.font.size, 13.0f);
  EXPECT_EQ(l.config.config_paths, (std::vector<fs::path>{"/b.toml", "/c.toml"}));
}

TEST(Normalize, ImportPaths) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(normalize_import("/etc/x/main.toml", "~/a.toml"), fs::path(home) / "a.toml");
  EXPECT_EQ(normalize_import("/etc/x/main.toml", "~user/a.toml"), fs::path("/etc/x/~user/a.toml"));
  EXPECT_EQ(normalize_import("/etc/x/main.toml", "/abs.toml"), fs::path("/abs.toml"));
  EXPECT_EQ(normalize_import("main.toml", "b.toml"), fs::path("b.toml"));
}

}  // namespace
}  // namespace marrowick_config
