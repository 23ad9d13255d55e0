#include "read.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace marrowick_config::read {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string trim(std::string s) {
  auto ws = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && ws(s[i])) ++i;
  return s.substr(i);
}
std::optional<std::string> date_text(const toml::node& node) {
  if (!node.is_date_time() && !node.is_date() && !node.is_time()) return std::nullopt;
  std::ostringstream os;
  if (auto v = node.as_date_time()) os << *v;
  else if (auto d = node.as_date()) os << *d;
  else if (auto t = node.as_time()) os << *t;
  return os.str();
}
}  // namespace

std::string describe(const toml::node& node) {
  std::ostringstream os;
  if (auto s = node.value_exact<std::string>()) return "string \"" + *s + "\"";
  if (auto d = date_text(node)) return "string \"" + *d + "\"";
  if (auto i = node.value_exact<std::int64_t>()) return "integer `" + std::to_string(*i) + "`";
  if (auto f = node.value_exact<double>()) {
    os << *f;
    return "floating point `" + os.str() + "`";
  }
  if (auto b = node.value_exact<bool>()) return std::string("boolean `") + (*b ? "true" : "false") + "`";
  if (node.is_array()) return "sequence";
  return "map";
}

std::string invalid_type(const toml::node& node, std::string_view expected) {
  return "invalid type: " + describe(node) + ", expected " + std::string(expected);
}

Err boolean(const toml::node& node, bool& out) {
  if (auto b = node.value_exact<bool>()) {
    out = *b;
    return std::nullopt;
  }
  return invalid_type(node, "a boolean");
}

Err string(const toml::node& node, std::string& out) {
  if (auto s = node.value_exact<std::string>()) {
    out = *s;
    return std::nullopt;
  }
  if (auto d = date_text(node)) {
    out = *d;
    return std::nullopt;
  }
  return invalid_type(node, "a string");
}

Err number(const toml::node& node, float& out) {
  double v = 0;
  if (auto i = node.value_exact<std::int64_t>()) {
    v = static_cast<double>(*i);
  } else if (auto f = node.value_exact<double>()) {
    v = *f;
  } else {
    return invalid_type(node, "f32");
  }
  // NaN and infinities would reach sizes and GL state unchecked.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
    return "invalid value: " + describe(node) + ", expected a finite number";
  }
  out = static_cast<float>(v);
  return std::nullopt;
}

Err percentage(const toml::node& node, float& out) {
  float v = 0;
  if (auto e = number(node, v)) return e;
  out = std::clamp(v, 0.0f, 1.0f);
  return std::nullopt;
}

Err integer(const toml::node& node, std::int64_t min, std::int64_t max, std::string_view type, std::int64_t& out) {
  auto i = node.value_exact<std::int64_t>();
  if (!i) return invalid_type(node, type);
  if (*i < min || *i > max) return "invalid value: integer `" + std::to_string(*i) + "`, expected " + std::string(type);
  out = *i;
  return std::nullopt;
}

Err rgb(const toml::node& node, Rgb& out) {
  // A table or a three-element array of r, g, b first.
  auto channel = [](const toml::node* n, std::uint8_t& c) {
    if (!n) return false;
    auto v = n->value_exact<std::int64_t>();
    if (!v || *v < 0 || *v > 255) return false;
    c = static_cast<std::uint8_t>(*v);
    return true;
  };
  if (const auto* t = node.as_table()) {
    Rgb c;
    if (channel(t->get("r"), c.r) && channel(t->get("g"), c.g) && channel(t->get("b"), c.b)) {
      out = c;
      return std::nullopt;
    }
    return invalid_type(node, "hex color like #ff00ff");
  }
  if (const auto* a = node.as_array()) {
    Rgb c;
    if (a->size() == 3 && channel(a->get(0), c.r) && channel(a->get(1), c.g) && channel(a->get(2), c.b)) {
      out = c;
      return std::nullopt;
    }
    return invalid_type(node, "hex color like #ff00ff");
  }
  std::string text;
  if (string(node, text)) return invalid_type(node, "hex color like #ff00ff");
  if (auto c = rgb_from_str(text)) {
    out = *c;
    return std::nullopt;
  }
  return "failed to parse rgb color " + text + "; expected hex color like #ff00ff";
}

Err cell_rgb(const toml::node& node, CellRgb& out) {
  constexpr std::string_view EXPECTED = "CellForeground, CellBackground, or hex color like #ff00ff";
  auto s = node.value_exact<std::string>();
  if (!s) return invalid_type(node, EXPECTED);
  if (*s == "CellForeground") {
    out = CellRgb::foreground();
  } else if (*s == "CellBackground") {
    out = CellRgb::background();
  } else if (auto c = rgb_from_str(*s)) {
    out = CellRgb::fixed(*c);
  } else {
    return "failed to parse color " + *s + "; expected " + std::string(EXPECTED);
  }
  return std::nullopt;
}

Err program(const toml::node& node, Program& out) {
  if (auto s = node.value_exact<std::string>()) {
    out = Program{*s, {}};
    return std::nullopt;
  }
  const auto* t = node.as_table();
  if (!t) return invalid_type(node, "a string or a table with program and args");
  Program p;
  const auto* prog = t->get("program");
  if (!prog) return std::string("missing field `program`");
  if (auto e = string(*prog, p.program)) return e;
  if (const auto* args = t->get("args")) {
    const auto* a = args->as_array();
    if (!a) return invalid_type(*args, "a sequence");
    for (const auto& el : *a) {
      std::string arg;
      if (auto e = string(el, arg)) return e;
      p.args.push_back(std::move(arg));
    }
  }
  out = std::move(p);
  return std::nullopt;
}

Err enumeration(const toml::node& node, std::span<const std::string_view> names, std::size_t& out) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) list += ", ";
    list += "`" + std::string(names[i]) + "`";
  }
  std::string text;
  if (auto s = node.value_exact<std::string>()) {
    text = *s;
  } else if (auto d = date_text(node)) {
    text = *d;
  } else {
    return invalid_type(node, "one of " + list);
  }
  std::string l = lower(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (lower(names[i]) == l) {
      out = i;
      return std::nullopt;
    }
  }
  return "unknown variant `" + text + "`, expected one of " + list;
}

bool Table::lower_equals(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

void Table::field(std::string_view key, const Reader& reader, std::initializer_list<std::string_view> aliases) {
  // Keys in ascending byte order, so the later of a name and its alias wins.
  std::vector<std::string_view> names{key};
  names.insert(names.end(), aliases.begin(), aliases.end());
  std::sort(names.begin(), names.end());
  for (auto name : names) {
    const toml::node* node = table_.get(name);
    if (!node) continue;
    used_.emplace_back(name);
    if (auto e = reader(*node)) log_.error("Config error: " + std::string(key) + ": " + trim(*e));
  }
}

void Table::section(std::string_view key, const std::function<void(const toml::table&, ConfigLog&)>& reader) {
  field(key, [&](const toml::node& n) -> Err {
    const auto* t = n.as_table();
    if (!t) return invalid_type(n, "a mapping");
    reader(*t, log_);
    return std::nullopt;
  });
}

Table::~Table() {
  for (const auto& [k, v] : table_) {
    std::string_view name = k.str();
    if (std::find(used_.begin(), used_.end(), name) == used_.end()) {
      log_.warn("Unused config key: " + std::string(name));
    }
  }
}

}  // namespace marrowick_config::read
