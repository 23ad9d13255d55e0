#pragma once

// Reading TOML values into configuration fields. Every reader returns the
// error text, or an empty optional when the field took the value.

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "marrowick_config/bindings.hpp"
#include "marrowick_config/color.hpp"
#include "marrowick_config/log.hpp"

namespace marrowick_config::read {

using Err = std::optional<std::string>;

std::string describe(const toml::node& node);
std::string invalid_type(const toml::node& node, std::string_view expected);

Err boolean(const toml::node& node, bool& out);
Err string(const toml::node& node, std::string& out);
Err number(const toml::node& node, float& out);
Err percentage(const toml::node& node, float& out);
Err integer(const toml::node& node, std::int64_t min, std::int64_t max, std::string_view type, std::int64_t& out);
Err rgb(const toml::node& node, Rgb& out);
Err cell_rgb(const toml::node& node, CellRgb& out);
Err program(const toml::node& node, Program& out);
// Case-insensitive variant names; `names` in declaration order.
Err enumeration(const toml::node& node, std::span<const std::string_view> names, std::size_t& out);

template <class T>
Err unsigned_int(const toml::node& node, T& out, std::string_view type) {
  std::int64_t v = 0;
  if (auto e = integer(node, 0, static_cast<std::int64_t>(std::numeric_limits<T>::max()), type, v)) return e;
  out = static_cast<T>(v);
  return std::nullopt;
}
template <class T>
Err signed_int(const toml::node& node, T& out, std::string_view type) {
  std::int64_t v = 0;
  if (auto e = integer(node, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), type, v)) return e;
  out = static_cast<T>(v);
  return std::nullopt;
}
template <class T>
Err signed_or_unsigned(const toml::node& n, T& out, std::string_view type) {
  if constexpr (std::is_signed_v<T>) return signed_int(n, out, type);
  else return unsigned_int(n, out, type);
}
template <class E, std::size_t N>
Err enum_value(const toml::node& node, const std::array<std::string_view, N>& names, E& out) {
  std::size_t i = 0;
  if (auto e = enumeration(node, std::span<const std::string_view>(names.data(), N), i)) return e;
  out = static_cast<E>(i);
  return std::nullopt;
}

// Reads a section table key by key: each field handler is given the value of
// its key (or of an alias); failures are logged as "Config error: key: ...",
// keys nobody asked for as "Unused config key: ...".
class Table {
 public:
  Table(const toml::table& table, ConfigLog& log) : table_(table), log_(log) {}
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  using Reader = std::function<Err(const toml::node&)>;
  void field(std::string_view key, const Reader& reader, std::initializer_list<std::string_view> aliases = {});
  // An optional field: "none" (any case) makes it absent.
  template <class T>
  void optional(std::string_view key, std::optional<T>& out, const std::function<Err(const toml::node&, T&)>& reader) {
    field(key, [&](const toml::node& n) -> Err {
      if (auto s = n.value<std::string>(); s && s->size() == 4 && lower_equals(*s, "none")) {
        out.reset();
        return std::nullopt;
      }
      T v = out.value_or(T{});
      if (auto e = reader(n, v)) return e;
      out = std::move(v);
      return std::nullopt;
    });
  }
  // A nested section read by its own function; a non-table value is refused.
  void section(std::string_view key, const std::function<void(const toml::table&, ConfigLog&)>& reader);
  ConfigLog& log() { return log_; }

 private:
  static bool lower_equals(std::string_view a, std::string_view b);
  const toml::table& table_;
  ConfigLog& log_;
  std::vector<std::string> used_;
};

}  // namespace marrowick_config::read
