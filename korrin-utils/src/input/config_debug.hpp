// Debugging texts of the configuration's values, for logs: records as
// "Name { field: value }", optionals as "Some(..)" or "None", and a
// multi-line layout of any such text.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/config.hpp"

namespace korrin::config_debug {

// The same text laid out one item per line, nested items indented by four
// spaces and every item followed by a comma; quoted texts are kept as they
// are. "A { b: [1] }" becomes "A {\n    b: [\n        1,\n    ],\n}".
std::string pretty(std::string_view compact);

std::string text(bool v);
std::string text(std::uint16_t v);
std::string text(std::uint64_t v);
std::string text(const std::string& v);
std::string text(const std::filesystem::path& v);
std::string text(InputMode v);
std::string text(WebSharing v);
std::string text(OnForceClose v);
std::string text(Clipboard v);
std::string text(const IpAddr& v);
std::string text(CursorStyle v);
std::string text(CursorInactiveStyle v);
std::string text(const KeyWithModifier& v);
std::string text(const PaletteColor& v);
std::string text(const StyleDeclaration& v);
std::string text(const MultiplayerColors& v);
std::string text(const Styling& v);
std::string text(const Theme& v);
std::string text(const WebClientTheme& v);
std::string text(const WebClientConfig& v);
std::string text(const Options& v);
std::string text(const FrameConfig& v);
std::string text(const UiConfig& v);
std::string text(const Size& v);
std::string text(const LayoutMetadata& v);
std::string text(const TabMetadata& v);
std::string text(const PaneMetadata& v);
std::string text(const LayoutInfo& v);
std::string text(const CliAssets& v);
std::string text(const RunPluginLocation& v);
std::string text(const PluginUserConfiguration& v);
std::string text(const RunPlugin& v);
std::string text(const PluginAliases& v);

template <class T>
std::string text(const std::optional<T>& v) {
    return v ? "Some(" + text(*v) + ")" : "None";
}
template <class T>
std::string text(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + text(v[i]);
    return out + "]";
}
template <class K, class V>
std::string text(const std::map<K, V>& v) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, val] : v) {
        out += (first ? "" : ", ") + text(k) + ": " + text(val);
        first = false;
    }
    return out + "}";
}

// "Name { a: x, b: y }", or "Name" without fields.
class Record {
public:
    explicit Record(std::string_view name) : out_(name) {}
    template <class T>
    Record& field(std::string_view name, const T& value) {
        out_ += any_ ? ", " : " { ";
        out_ += name;
        out_ += ": ";
        out_ += text(value);
        any_ = true;
        return *this;
    }
    std::string done() const { return any_ ? out_ + " }" : out_; }

private:
    std::string out_;
    bool any_ = false;
};

}  // namespace korrin::config_debug
