#include "marrowick_config/yaml_config.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>

#include <yaml-cpp/yaml.h>

namespace marrowick_config {
namespace {

// Deep documents are refused rather than followed down the stack.
constexpr int MAX_DEPTH = 64;

bool pruned(YAML::Node& node, bool report, int depth) {
  if (depth > MAX_DEPTH) throw YAML::Exception(YAML::Mark::null_mark(), "nesting too deep");
  if (node.IsNull()) return true;
  if (node.IsSequence()) {
    YAML::Node kept(YAML::NodeType::Sequence);
    for (auto el : node) {
      if (!pruned(el, report, depth + 1)) kept.push_back(el);
    }
    node = kept;
    return node.size() == 0;
  }
  if (node.IsMap()) {
    YAML::Node kept(YAML::NodeType::Map);
    for (auto it = node.begin(); it != node.end(); ++it) {
      YAML::Node value = it->second;
      if (pruned(value, report, depth + 1)) {
        if (report && it->first.IsScalar()) {
          std::cerr << "Removing null key \"" << it->first.Scalar() << "\" from the end config\n";
        }
        continue;
      }
      kept[it->first] = value;
    }
    node = kept;
    return node.size() == 0;
  }
  return false;
}

std::optional<std::int64_t> as_integer(const std::string& s) {
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'o')) {
    base = v[1] == 'x' ? 16 : 8;
    v.remove_prefix(2);
  }
  if (v.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return negative ? -out : out;
}

std::optional<double> as_float(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// YAML scalars are untyped text; plain ones are read as the core schema
// reads them, quoted ones stay strings.
void put_scalar(const YAML::Node& node, const std::function<void(toml::node&&)>& put) {
  const std::string& s = node.Scalar();
  if (node.Tag() != "!") {
    if (s == "true" || s == "True" || s == "TRUE") return put(toml::value<bool>(true));
    if (s == "false" || s == "False" || s == "FALSE") return put(toml::value<bool>(false));
    if (auto i = as_integer(s)) return put(toml::value<std::int64_t>(*i));
    if (auto f = as_float(s)) return put(toml::value<double>(*f));
  }
  put(toml::value<std::string>(s));
}

toml::array to_array(const YAML::Node& node);

toml::table to_table(const YAML::Node& node) {
  toml::table out;
  for (auto it = node.begin(); it != node.end(); ++it) {
    if (!it->first.IsScalar()) throw std::runtime_error("a key that is not text cannot be written as TOML");
    const std::string key = it->first.Scalar();
    const YAML::Node v = it->second;
    if (v.IsMap()) {
      out.insert_or_assign(key, to_table(v));
    } else if (v.IsSequence()) {
      out.insert_or_assign(key, to_array(v));
    } else {
      put_scalar(v, [&](toml::node&& n) {
        if (auto* b = n.as_boolean()) out.insert_or_assign(key, *b);
        else if (auto* i = n.as_integer()) out.insert_or_assign(key, *i);
        else if (auto* f = n.as_floating_point()) out.insert_or_assign(key, *f);
        else out.insert_or_assign(key, *n.as_string());
      });
    }
  }
  return out;
}

toml::array to_array(const YAML::Node& node) {
  toml::array out;
  for (const auto& v : node) {
    if (v.IsMap()) {
      out.push_back(to_table(v));
    } else if (v.IsSequence()) {
      out.push_back(to_array(v));
    } else {
      put_scalar(v, [&](toml::node&& n) {
        if (auto* b = n.as_boolean()) out.push_back(*b);
        else if (auto* i = n.as_integer()) out.push_back(*i);
        else if (auto* f = n.as_floating_point()) out.push_back(*f);
        else out.push_back(*n.as_string());
      });
    }
  }
  return out;
}

}  // namespace

std::variant<toml::table, LoadError> yaml_to_toml(const std::string& text, bool report_pruned_nulls) {
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    return LoadError{LoadErrorKind::YamlRead, e.what()};
  }
  if (documents.size() != 1) {
    return LoadError{LoadErrorKind::YamlRead,
                     documents.empty() ? "the file holds no YAML document" : "the file holds more than one YAML document"};
  }
  YAML::Node root = documents[0];
  try {
    if (pruned(root, report_pruned_nulls, 0)) return toml::table{};
    if (!root.IsMap()) return LoadError{LoadErrorKind::YamlToToml, "the document is not a mapping"};
    return to_table(root);
  } catch (const std::exception& e) {
    return LoadError{LoadErrorKind::YamlToToml, e.what()};
  }
}

}  // namespace marrowick_config
