#include <array>
#include <spdlog/spdlog.h>

#include "marrowick_config/read_config.hpp"
#include "read.hpp"

namespace marrowick_config {

using read::Err;
using read::Table;

namespace {

constexpr std::array<std::string_view, 3> CURSOR_SHAPES = {"Block", "Underline", "Beam"};
constexpr std::array<std::string_view, 4> CURSOR_BLINKING = {"Never", "Off", "On", "Always"};
constexpr std::array<std::string_view, 4> DECORATIONS = {"Full", "Transparent", "Buttonless", "None"};
constexpr std::array<std::string_view, 4> STARTUP_MODES = {"Windowed", "Maximized", "Fullscreen",
                                                           "SimpleFullscreen"};
constexpr std::array<std::string_view, 4> OPTION_AS_ALT = {"OnlyLeft", "OnlyRight", "Both", "None"};
constexpr std::array<std::string_view, 2> WINDOW_LEVELS = {"Normal", "AlwaysOnTop"};
constexpr std::array<std::string_view, 10> BELL_ANIMATIONS = {
    "Ease", "EaseOut", "EaseOutSine", "EaseOutQuad", "EaseOutCubic",
    "EaseOutQuart", "EaseOutQuint", "EaseOutExpo", "EaseOutCirc", "Linear"};
constexpr std::array<std::string_view, 3> RENDERERS = {"Glsl3", "Gles2", "Gles2Pure"};
constexpr std::array<std::string_view, 6> LOG_LEVELS = {"Off", "Error", "Warn", "Info", "Debug", "Trace"};
constexpr std::array<std::string_view, 4> OSC52 = {"Disabled", "OnlyCopy", "OnlyPaste", "CopyPaste"};

template <class T>
Table::Reader into(T& out, Err (*fn)(const toml::node&, T&)) {
  return [&out, fn](const toml::node& n) { return fn(n, out); };
}
Table::Reader flag(bool& out) { return into(out, read::boolean); }
Table::Reader text(std::string& out) { return into(out, read::string); }
template <class T>
Table::Reader uint_field(T& out, std::string_view type) {
  return [&out, type](const toml::node& n) { return read::unsigned_int(n, out, type); };
}
template <class T>
Table::Reader int_field(T& out, std::string_view type) {
  return [&out, type](const toml::node& n) { return read::signed_int(n, out, type); };
}
template <class E, std::size_t N>
Table::Reader enum_field(E& out, const std::array<std::string_view, N>& names) {
  return [&out, &names](const toml::node& n) { return read::enum_value(n, names, out); };
}

template <class T>
Table::Reader delta(Delta<T>& out, std::string_view type) {
  return [&out, type](const toml::node& n) -> Err {
    const auto* t = n.as_table();
    if (!t) return read::invalid_type(n, "a mapping");
    Delta<T> d;
    for (const auto& [k, v] : *t) {
      if (k == "x") {
        if (auto e = read::signed_or_unsigned(v, d.x, type)) return e;
      } else if (k == "y") {
        if (auto e = read::signed_or_unsigned(v, d.y, type)) return e;
      } else {
        return "unknown field `" + std::string(k.str()) + "`, expected `x` or `y`";
      }
    }
    out = d;
    return std::nullopt;
  };
}

void read_primary(const toml::table& t, ConfigLog& log, PrimaryColors& p) {
  Table r(t, log);
  r.field("foreground", into(p.foreground, read::rgb));
  r.field("background", into(p.background, read::rgb));
  r.optional<Rgb>("bright_foreground", p.bright_foreground, read::rgb);
  r.optional<Rgb>("dim_foreground", p.dim_foreground, read::rgb);
}

void read_eight(const toml::table& t, ConfigLog& log, EightColors& c) {
  Table r(t, log);
  for (std::size_t i = 0; i < 8; ++i) r.field(EIGHT_COLOR_NAMES[i], into(c[i], read::rgb));
}

void read_pair(const toml::table& t, ConfigLog& log, CellColorPair& p, bool aliases) {
  Table r(t, log);
  if (aliases) {
    r.field("foreground", into(p.foreground, read::cell_rgb), {"text"});
    r.field("background", into(p.background, read::cell_rgb), {"cursor"});
  } else {
    r.field("foreground", into(p.foreground, read::cell_rgb));
    r.field("background", into(p.background, read::cell_rgb));
  }
}

void read_bar(const toml::table& t, ConfigLog& log, BarColors& b) {
  Table r(t, log);
  r.optional<Rgb>("foreground", b.foreground, read::rgb);
  r.optional<Rgb>("background", b.background, read::rgb);
}

Err indexed_colors(const toml::node& n, std::vector<IndexedColor>& out) {
  const auto* a = n.as_array();
  if (!a) return read::invalid_type(n, "a sequence");
  std::vector<IndexedColor> list;
  for (const auto& el : *a) {
    const auto* t = el.as_table();
    if (!t) return read::invalid_type(el, "a mapping");
    IndexedColor c;
    const auto* index = t->get("index");
    const auto* color = t->get("color");
    if (!index) return std::string("missing field `index`");
    if (!color) return std::string("missing field `color`");
    std::int64_t i = 0;
    if (auto e = read::integer(*index, 16, 255, "a value between 16 and 255", i)) return e;
    c.index = static_cast<std::uint8_t>(i);
    if (auto e = read::rgb(*color, c.color)) return e;
    list.push_back(c);
  }
  out = std::move(list);
  return std::nullopt;
}

void read_colors(const toml::table& t, ConfigLog& log, Colors& c) {
  Table r(t, log);
  r.section("primary", [&](const toml::table& s, ConfigLog& l) { read_primary(s, l, c.primary); });
  r.section("cursor", [&](const toml::table& s, ConfigLog& l) { read_pair(s, l, c.cursor, true); });
  r.section("vi_mode_cursor", [&](const toml::table& s, ConfigLog& l) { read_pair(s, l, c.vi_mode_cursor, true); });
  r.section("selection", [&](const toml::table& s, ConfigLog& l) { read_pair(s, l, c.selection, true); });
  r.section("normal", [&](const toml::table& s, ConfigLog& l) { read_eight(s, l, c.normal); });
  r.section("bright", [&](const toml::table& s, ConfigLog& l) { read_eight(s, l, c.bright); });
  r.field("dim", [&](const toml::node& n) -> Err {
    if (auto s = n.value_exact<std::string>(); s && s->size() == 4 && (*s == "none" || *s == "None" || *s == "NONE")) {
      c.dim.reset();
      return std::nullopt;
    }
    const auto* s = n.as_table();
    if (!s) return read::invalid_type(n, "a mapping");
    EightColors d = c.dim.value_or(Colors{}.normal);
    if (!c.dim) d = EightColors{Rgb{0x0f, 0x0f, 0x0f}, Rgb{0x71, 0x2b, 0x2b}, Rgb{0x5f, 0x6f, 0x3a},
                                Rgb{0xa1, 0x7e, 0x4d}, Rgb{0x45, 0x68, 0x77}, Rgb{0x70, 0x4d, 0x68},
                                Rgb{0x4d, 0x77, 0x70}, Rgb{0x8e, 0x8e, 0x8e}};
    read_eight(*s, log, d);
    c.dim = d;
    return std::nullopt;
  });
  r.field("indexed_colors", [&](const toml::node& n) { return indexed_colors(n, c.indexed_colors); });
  r.section("search", [&](const toml::table& s, ConfigLog& l) {
    Table sr(s, l);
    sr.section("matches", [&](const toml::table& m, ConfigLog& ml) { read_pair(m, ml, c.search_matches, false); });
    sr.section("focused_match",
               [&](const toml::table& m, ConfigLog& ml) { read_pair(m, ml, c.search_focused_match, false); });
  });
  r.section("hints", [&](const toml::table& s, ConfigLog& l) {
    Table hr(s, l);
    hr.section("start", [&](const toml::table& m, ConfigLog& ml) { read_pair(m, ml, c.hints_start, false); });
    hr.section("end", [&](const toml::table& m, ConfigLog& ml) { read_pair(m, ml, c.hints_end, false); });
  });
  r.section("line_indicator", [&](const toml::table& s, ConfigLog& l) { read_bar(s, l, c.line_indicator); });
  r.section("footer_bar", [&](const toml::table& s, ConfigLog& l) { read_bar(s, l, c.footer_bar); });
  r.field("transparent_background_colors", flag(c.transparent_background_colors));
  r.field("draw_bold_text_with_bright_colors", flag(c.draw_bold_text_with_bright_colors));
}

Err cursor_style(const toml::node& n, ConfigCursorStyle& out) {
  if (n.is_string()) {
    ConfigCursorStyle s;
    if (auto e = read::enum_value(n, CURSOR_SHAPES, s.shape)) return e;
    out = s;
    return std::nullopt;
  }
  const auto* t = n.as_table();
  if (!t) return read::invalid_type(n, "a cursor style");
  ConfigCursorStyle s;
  for (const auto& [k, v] : *t) {
    if (k == "shape") {
      if (auto e = read::enum_value(v, CURSOR_SHAPES, s.shape)) return e;
    } else if (k == "blinking") {
      if (auto e = read::enum_value(v, CURSOR_BLINKING, s.blinking)) return e;
    } else {
      return "unknown field `" + std::string(k.str()) + "`, expected `shape` or `blinking`";
    }
  }
  out = s;
  return std::nullopt;
}

void read_cursor(const toml::table& t, ConfigLog& log, CursorConfig& c) {
  Table r(t, log);
  r.field("style", into(c.style, cursor_style));
  r.optional<ConfigCursorStyle>("vi_mode_style", c.vi_mode_style, cursor_style);
  r.field("unfocused_hollow", flag(c.unfocused_hollow));
  r.field("thickness", into(c.thickness, read::percentage));
  r.field("blink_interval", uint_field(c.blink_interval, "u64"));
  r.field("blink_timeout", uint_field(c.blink_timeout, "u8"));
}

Err font_description(const toml::node& n, FontDescription& out, bool secondary,
                     SecondaryFontDescription* sec) {
  const auto* t = n.as_table();
  if (!t) return read::invalid_type(n, "a mapping");
  for (const auto& [k, v] : *t) {
    std::string s;
    if (auto e = read::string(v, s)) return e;
    if (k == "family") {
      if (secondary) sec->family = s; else out.family = s;
    } else if (k == "style") {
      if (secondary) sec->style = s; else out.style = s;
    } else {
      return "unknown field `" + std::string(k.str()) + "`, expected `family` or `style`";
    }
  }
  return std::nullopt;
}

void read_font(const toml::table& t, ConfigLog& log, Font& f) {
  Table r(t, log);
  r.field("normal", [&](const toml::node& n) { return font_description(n, f.normal, false, nullptr); });
  FontDescription unused;
  r.field("bold", [&](const toml::node& n) { return font_description(n, unused, true, &f.bold); });
  r.field("italic", [&](const toml::node& n) { return font_description(n, unused, true, &f.italic); });
  r.field("bold_italic", [&](const toml::node& n) { return font_description(n, unused, true, &f.bold_italic); });
  r.field("size", [&](const toml::node& n) -> Err {
    float v = 0;
    if (auto e = read::number(n, v)) return e;
    if (v <= 0) return "invalid value: " + read::describe(n) + ", expected a positive font size";
    f.size = v;
    return std::nullopt;
  });
  r.field("offset", delta(f.offset, "i8"));
  r.field("glyph_offset", delta(f.glyph_offset, "i8"));
  r.field("builtin_box_drawing", flag(f.builtin_box_drawing));
  bool thin = false;
  r.field("use_thin_strokes", [&](const toml::node& n) -> Err {
    auto e = read::boolean(n, thin);
    log.warn(
        "Config warning: use_thin_strokes has been removed; on macOS, use `AppleFontSmoothing` instead\n"
        "Use `marrowick migrate` to automatically resolve it");
    return e;
  });
}

void read_window(const toml::table& t, ConfigLog& log, WindowConfig& w) {
  Table r(t, log);
  r.optional<Delta<std::int32_t>>("position", w.position, [](const toml::node& n, Delta<std::int32_t>& d) {
    return delta(d, "i32")(n);
  });
  r.field("decorations", enum_field(w.decorations, DECORATIONS));
  r.field("startup_mode", enum_field(w.startup_mode, STARTUP_MODES));
  r.field("dynamic_padding", flag(w.dynamic_padding));
  r.field("dynamic_title", flag(w.dynamic_title));
  r.field("opacity", into(w.opacity, read::percentage));
  r.field("blur", flag(w.blur));
  r.field("option_as_alt", enum_field(w.option_as_alt, OPTION_AS_ALT));
  r.field("resize_increments", flag(w.resize_increments));
  r.field("padding", delta(w.padding, "u16"));
  r.field("dimensions", [&](const toml::node& n) -> Err {
    const auto* d = n.as_table();
    if (!d) return read::invalid_type(n, "a mapping");
    std::uint32_t columns = 0, lines = 0;
    for (const auto& [k, v] : *d) {
      if (k == "columns") {
        if (auto e = read::unsigned_int(v, columns, "usize")) return e;
      } else if (k == "lines") {
        if (auto e = read::unsigned_int(v, lines, "usize")) return e;
      } else {
        return "unknown field `" + std::string(k.str()) + "`, expected `columns` or `lines`";
      }
    }
    w.columns = columns;
    w.lines = lines;
    return std::nullopt;
  });
  r.field("level", enum_field(w.level, WINDOW_LEVELS));
  r.field("decorations_theme_variant", [](const toml::node&) -> Err { return std::nullopt; });
  r.field("title", text(w.identity.title));
  r.field("class", [&](const toml::node& n) -> Err {
    if (auto s = n.value_exact<std::string>()) {
      w.identity.class_general = w.identity.class_instance = *s;
      return std::nullopt;
    }
    const auto* c = n.as_table();
    if (!c) return read::invalid_type(n, "a mapping");
    for (const auto& [k, v] : *c) {
      std::string s;
      if (auto e = read::string(v, s)) return e;
      if (k == "general") w.identity.class_general = s;
      else if (k == "instance") w.identity.class_instance = s;
      else return "unknown field `" + std::string(k.str()) + "`, expected `general` or `instance`";
    }
    return std::nullopt;
  });
}

void read_bell(const toml::table& t, ConfigLog& log, BellConfig& b) {
  Table r(t, log);
  r.field("animation", enum_field(b.animation, BELL_ANIMATIONS));
  r.optional<Program>("command", b.command, read::program);
  r.field("color", into(b.color, read::rgb));
  r.field("duration", uint_field(b.duration, "u16"));
}

void read_scrolling(const toml::table& t, ConfigLog& log, Scrolling& s) {
  Table r(t, log);
  r.field("history", [&](const toml::node& n) -> Err {
    std::int64_t v = 0;
    if (auto e = read::integer(n, 0, 0xffffffffLL, "u32", v)) return e;
    if (v > 100000) return "exceeded maximum scrolling history (" + std::to_string(v) + "/100000)";
    s.history = static_cast<std::uint32_t>(v);
    return std::nullopt;
  });
  r.field("multiplier", uint_field(s.multiplier, "u8"));
}

void read_selection(const toml::table& t, ConfigLog& log, SelectionConfig& s) {
  Table r(t, log);
  r.field("semantic_escape_chars", text(s.semantic_escape_chars));
  r.field("save_to_clipboard", flag(s.save_to_clipboard));
}

Err binding_common(const toml::table& t, Mods& m, BindingMode& mode, BindingMode& not_mode, Action& action,
                   bool& has_action) {
  std::string error;
  if (const auto* n = t.get("mods")) {
    std::string s;
    if (auto e = read::string(*n, s)) return e;
    auto parsed = parse_mods(s, error);
    if (!parsed) return error;
    m = *parsed;
  }
  if (const auto* n = t.get("mode")) {
    std::string s;
    if (auto e = read::string(*n, s)) return e;
    auto parsed = parse_mode(s, error);
    if (!parsed) return error;
    mode = parsed->mode;
    not_mode = parsed->not_mode;
  }
  int given = 0;
  if (const auto* n = t.get("action")) {
    ++given;
    std::string s;
    if (auto e = read::string(*n, s)) return e;
    auto parsed = parse_action(s, error);
    if (!parsed) return error;
    action = *parsed;
  }
  if (const auto* n = t.get("chars")) {
    ++given;
    std::string s;
    if (auto e = read::string(*n, s)) return e;
    action = Action::esc(s);
  }
  if (const auto* n = t.get("command")) {
    ++given;
    Program p;
    if (auto e = read::program(*n, p)) return e;
    action = Action{ActionKind::Command, {}, p};
  }
  if (given > 1) return std::string("too many actions: only one of `action`, `chars` or `command` may be given");
  has_action = given == 1;
  return std::nullopt;
}

Err binding_key(const toml::node& key, BindingKey& out) {
  std::string name;
  if (auto e = read::string(key, name)) return e;
  if (name.rfind("Numpad", 0) == 0 && name.size() > 6) {
    out.numpad = true;
    name = name.substr(6);
  }
  if (auto named = named_key_from_name(name)) {
    out.key = Key::of(*named);
  } else if (!name.empty()) {
    std::string lowered = name;
    if (lowered.size() == 1) lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    out.key = Key::character(lowered);
  } else {
    return std::string("invalid key: empty text");
  }
  return std::nullopt;
}

Err key_binding(const toml::node& n, KeyBinding& out) {
  const auto* t = n.as_table();
  if (!t) return read::invalid_type(n, "a mapping");
  KeyBinding b;
  const auto* key = t->get("key");
  if (!key) return std::string("missing field `key`");
  if (auto e = binding_key(*key, b.trigger)) return e;
  bool has_action = false;
  if (auto e = binding_common(*t, b.mods, b.mode, b.not_mode, b.action, has_action)) return e;
  if (!has_action) return std::string("missing field `action`, `chars` or `command`");
  out = std::move(b);
  return std::nullopt;
}

Err key_bindings(const toml::node& n, std::vector<KeyBinding>& out, ConfigLog& log) {
  const auto* a = n.as_array();
  if (!a) return read::invalid_type(n, "a sequence");
  std::vector<KeyBinding> user;
  for (const auto& el : *a) {
    KeyBinding b;
    if (auto e = key_binding(el, b)) {
      log.error("Config error: " + *e);
      continue;
    }
    user.push_back(std::move(b));
  }
  out = merge_bindings(default_key_bindings(), user);
  return std::nullopt;
}

void read_debug(const toml::table& t, ConfigLog& log, DebugConfig& d) {
  Table r(t, log);
  r.field("log_level", enum_field(d.log_level, LOG_LEVELS));
  r.field("print_events", flag(d.print_events));
  r.field("persistent_logging", flag(d.persistent_logging));
  r.field("render_timer", flag(d.render_timer));
  r.field("highlight_damage", flag(d.highlight_damage));
  r.field("ref_test", flag(d.ref_test));
  r.optional<RendererPreference>("renderer", d.renderer, [](const toml::node& n, RendererPreference& p) {
    return read::enum_value(n, RENDERERS, p);
  });
  for (auto k : {"prefer_egl"}) r.field(k, [](const toml::node&) -> Err { return std::nullopt; });
}

void read_general(const toml::table& t, ConfigLog& log, General& g) {
  Table r(t, log);
  r.field("import", [&](const toml::node& n) -> Err {
    const auto* a = n.as_array();
    if (!a) return read::invalid_type(n, "a sequence");
    std::vector<std::string> list;
    for (const auto& el : *a) {
      std::string s;
      if (auto e = read::string(el, s)) return e;
      list.push_back(s);
    }
    g.import = std::move(list);
    return std::nullopt;
  });
  r.optional<std::string>("working_directory", g.working_directory, read::string);
  r.field("live_config_reload", flag(g.live_config_reload));
  r.field("ipc_socket", flag(g.ipc_socket));
}

void read_terminal(const toml::table& t, ConfigLog& log, TerminalConfig& c) {
  Table r(t, log);
  r.optional<Program>("shell", c.shell, read::program);
  r.field("osc52", [&](const toml::node& n) -> Err {
    marrowick_terminal::Osc52 v{};
    if (auto e = read::enum_value(n, OSC52, v)) return e;
    c.osc52 = v;
    return std::nullopt;
  });
}

Err read_hint_binding(const toml::node& n, KeyBinding& out) {
  const toml::node *key = nullptr, *mods_node = nullptr, *mode_node = nullptr;
  if (const auto* a = n.as_array()) {
    if (a->empty() || a->size() > 3) return std::string("invalid length: expected a key, modifiers and a mode");
    key = a->get(0);
    mods_node = a->get(1);
    mode_node = a->get(2);
  } else if (const auto* t = n.as_table()) {
    for (const auto& [k, v] : *t) {
      const std::string_view name = k.str();
      if (name == "key") key = &v;
      else if (name == "mods") mods_node = &v;
      else if (name == "mode") mode_node = &v;
      else return "unknown field `" + std::string(name) + "`, expected one of `key`, `mods`, `mode`";
    }
  } else {
    return read::invalid_type(n, "struct HintBinding");
  }
  if (!key) return std::string("missing field `key`");
  KeyBinding b;
  if (auto e = binding_key(*key, b.trigger)) return e;
  std::string error;
  if (mods_node) {
    std::string text;
    if (auto e = read::string(*mods_node, text)) return e;
    auto parsed = parse_mods(text, error);
    if (!parsed) return error;
    b.mods = *parsed;
  }
  if (mode_node) {
    std::string text;
    if (auto e = read::string(*mode_node, text)) return e;
    auto parsed = parse_mode(text, error);
    if (!parsed) return error;
    b.mode = parsed->mode;
    b.not_mode = parsed->not_mode;
  }
  out = std::move(b);
  return std::nullopt;
}

Err read_hint(const toml::node& n, ConfigLog& log, Hint& out) {
  const auto* t = n.as_table();
  if (!t) return read::invalid_type(n, "struct Hint");
  Hint h;
  std::optional<std::variant<HintInternalAction, Program>> action;
  for (const auto& [k, v] : *t) {
    const std::string key(k.str());
    if (key == "post_processing") {
      if (auto e = read::boolean(v, h.post_processing)) return e;
    } else if (key == "persist") {
      if (auto e = read::boolean(v, h.persist)) return e;
    } else if (key == "mouse") {
      const auto* m = v.as_table();
      if (!m) return read::invalid_type(v, "a mapping");
      HintMouse mouse;
      Table mr(*m, log);
      mr.field("enabled", [&](const toml::node& x) -> Err { return read::boolean(x, mouse.enabled); });
      mr.field("mods", [&](const toml::node& x) -> Err {
        std::string text, error;
        if (auto e = read::string(x, text)) return e;
        auto parsed = parse_mods(text, error);
        if (!parsed) return error;
        mouse.mods = *parsed;
        return std::nullopt;
      });
      h.mouse = mouse;
    } else if (key == "binding") {
      KeyBinding b;
      if (auto e = read_hint_binding(v, b)) return e;
      h.binding = std::move(b);
    } else if (key == "regex") {
      std::string pattern;
      if (auto e = read::string(v, pattern)) {
        log.error("Config error: hint's regex: " + *e);
      } else {
        h.regex = pattern;
      }
    } else if (key == "hyperlinks") {
      if (auto e = read::boolean(v, h.hyperlinks)) log.error("Config error: hint's hyperlinks: " + *e);
    } else if (key == "action") {
      if (action) continue;
      static constexpr std::string_view NAMES[] = {"copy", "paste", "select", "movevimodecursor"};
      std::string text;
      if (!v.is_string()) return read::invalid_type(v, "one of `Copy`, `Paste`, `Select`, `MoveViModeCursor`");
      (void)read::string(v, text);
      std::string lowered = text;
      for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t i = 0;
      while (i < std::size(NAMES) && NAMES[i] != lowered) ++i;
      if (i == std::size(NAMES)) {
        return "unknown variant `" + text + "`, expected one of `Copy`, `Paste`, `Select`, `MoveViModeCursor`";
      }
      action = static_cast<HintInternalAction>(i);
    } else if (key == "command") {
      if (action) continue;
      Program p;
      if (auto e = read::program(v, p)) return e;
      action = std::move(p);
    } else {
      log.warn("Unrecognized hint field: " + key);
    }
  }
  if (!h.regex && !h.hyperlinks) {
    return std::string("Config error: At least one of the hint's regex or hint's hyperlinks must be set");
  }
  if (!action) return std::string("no variant of enum HintAction found in flattened data");
  h.action = std::move(*action);
  out = std::move(h);
  return std::nullopt;
}

void read_hints(const toml::table& t, ConfigLog& log, HintsConfig& h) {
  Table r(t, log);
  r.field("alphabet", [&](const toml::node& n) -> Err {
    std::string s;
    if (auto e = read::string(n, s)) return e;
    std::size_t chars = 0;
    for (unsigned char c : s) {
      if ((c & 0xc0) != 0x80) ++chars;
      if (c < 0x20) return std::string("characters must be of width 1");
    }
    if (chars < 2) return std::string("must include at last 2 characters");
    h.alphabet = s;
    return std::nullopt;
  });
  r.field("enabled", [&](const toml::node& n) -> Err {
    const auto* a = n.as_array();
    if (!a) return read::invalid_type(n, "a sequence");
    std::vector<Hint> hints;
    for (const auto& el : *a) {
      Hint h;
      if (auto e = read_hint(el, log, h)) return e;
      if (h.binding) h.binding->action = Action::sub(ActionKind::Hint, std::to_string(hints.size()));
      hints.push_back(std::move(h));
    }
    h.enabled = std::move(hints);
    return std::nullopt;
  });
}

void deprecated(ConfigLog& log, std::string_view key, std::string_view replacement) {
  log.warn("Config warning: " + std::string(key) + " has been deprecated; use " + std::string(replacement) +
           " instead\nUse `marrowick migrate` to automatically resolve it");
}

}  // namespace

UiConfig read_ui_config(const toml::table& root, ConfigLog& log) {
  UiConfig c;
  Table r(root, log);
  r.section("general", [&](const toml::table& t, ConfigLog& l) { read_general(t, l, c.general); });
  r.field("env", [&](const toml::node& n) -> Err {
    const auto* t = n.as_table();
    if (!t) return read::invalid_type(n, "a mapping");
    std::map<std::string, std::string> env;
    for (const auto& [k, v] : *t) {
      std::string s;
      if (auto e = read::string(v, s)) return e;
      env[std::string(k.str())] = s;
    }
    c.env = std::move(env);
    return std::nullopt;
  });
  r.section("scrolling", [&](const toml::table& t, ConfigLog& l) { read_scrolling(t, l, c.scrolling); });
  r.section("cursor", [&](const toml::table& t, ConfigLog& l) { read_cursor(t, l, c.cursor); });
  r.section("selection", [&](const toml::table& t, ConfigLog& l) { read_selection(t, l, c.selection); });
  r.section("font", [&](const toml::table& t, ConfigLog& l) { read_font(t, l, c.font); });
  r.section("window", [&](const toml::table& t, ConfigLog& l) { read_window(t, l, c.window); });
  r.section("mouse", [&](const toml::table& t, ConfigLog& l) {
    Table m(t, l);
    m.field("hide_when_typing", flag(c.mouse.hide_when_typing));
    m.field("bindings", [](const toml::node&) -> Err { return std::nullopt; });
  });
  r.section("debug", [&](const toml::table& t, ConfigLog& l) { read_debug(t, l, c.debug); });
  r.section("bell", [&](const toml::table& t, ConfigLog& l) { read_bell(t, l, c.bell); });
  r.section("colors", [&](const toml::table& t, ConfigLog& l) { read_colors(t, l, c.colors); });
  r.section("hints", [&](const toml::table& t, ConfigLog& l) { read_hints(t, l, c.hints); });
  r.section("terminal", [&](const toml::table& t, ConfigLog& l) { read_terminal(t, l, c.terminal); });
  r.section("keyboard", [&](const toml::table& t, ConfigLog& l) {
    Table k(t, l);
    k.field("bindings", [&](const toml::node& n) { return key_bindings(n, c.keyboard.bindings, l); });
  });
  r.field("shell", [&](const toml::node& n) -> Err {
    deprecated(log, "shell", "terminal.shell");
    Program p;
    if (auto e = read::program(n, p)) return e;
    c.shell = p;
    return std::nullopt;
  });
  r.field("import", [&](const toml::node&) -> Err {
    deprecated(log, "import", "general.import");
    return std::nullopt;
  });
  r.field("working_directory", [&](const toml::node& n) -> Err {
    deprecated(log, "working_directory", "general.working_directory");
    std::string s;
    if (auto e = read::string(n, s)) return e;
    c.working_directory = s;
    return std::nullopt;
  });
  r.field("live_config_reload", [&](const toml::node& n) -> Err {
    deprecated(log, "live_config_reload", "general.live_config_reload");
    bool b = false;
    if (auto e = read::boolean(n, b)) return e;
    c.live_config_reload_legacy = b;
    return std::nullopt;
  });
  r.field("ipc_socket", [&](const toml::node& n) -> Err {
    deprecated(log, "ipc_socket", "general.ipc_socket");
    bool b = false;
    if (auto e = read::boolean(n, b)) return e;
    c.ipc_socket_legacy = b;
    return std::nullopt;
  });
  return c;
}

}  // namespace marrowick_config
