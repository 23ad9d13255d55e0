// Debugging texts of the system's values, for logs and test failures, in one
// overload set: records as "Name { field: value }", optionals as "Some(..)"
// or "None", and a multi-line layout of any such text.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/action.hpp"
#include "input/config.hpp"

namespace korrin::debug_text {

// The same text laid out one item per line, nested items indented by four
// spaces and every item followed by a comma; quoted texts are kept as they
// are. "A { b: [1] }" becomes "A {\n    b: [\n        1,\n    ],\n}".
std::string pretty(std::string_view compact);

std::string text(bool v);
std::string text(std::uint8_t v);
std::string text(std::uint16_t v);
std::string text(std::uint32_t v);
std::string text(std::uint64_t v);
std::string text(std::int64_t v);
std::string text(const std::string& v);
std::string text(const PathValue& v);
std::string text(const Bytes& v);
std::string text(Direction v);
std::string text(Resize v);
std::string text(InputMode v);
std::string text(SearchDirection v);
std::string text(SearchOption v);
std::string text(PanelScopeKind v);
std::string text(TabPlacement v);
std::string text(UnblockCondition v);
std::string text(const PaneId& v);
std::string text(const KeyWithModifier& v);
std::string text(const Position& v);
std::string text(const PercentOrFixed& v);
std::string text(const FloatingPaneCoordinates& v);
std::string text(const NewPanePlacement& v);
std::string text(const OriginatingPlugin& v);
std::string text(const RunCommandAction& v);
std::string text(const RunCommand& v);
std::string text(const OpenFilePayload& v);
std::string text(const TerminalAction& v);
std::string text(const MouseEvent& v);
std::string text(const std::filesystem::path& v);
std::string text(SplitDirection v);
std::string text(CanvasLayoutPhase v);
std::string text(const SplitSize& v);
std::string text(const RunPluginLocation& v);
std::string text(const PluginUserConfiguration& v);
std::string text(const RunPlugin& v);
std::string text(const PluginAlias& v);
std::string text(const RunPluginOrAlias& v);
std::string text(const EditFile& v);
std::string text(const RunCwd& v);
std::string text(const Run& v);
std::string text(const LayoutMetadata& v);
std::string text(const LayoutInfo& v);
std::string text(const TiledPaneLayout& v);
std::string text(const FloatingPaneLayout& v);
std::string text(const LayoutConstraint& v);
std::string text(const SwapTiledLayout& v);
std::string text(const SwapFloatingLayout& v);
std::string text(const TabLayoutInfo& v);
std::string text(const CommandOrPlugin& v);
std::string text(const Boxed<Action>& v);
std::string text(WebSharing v);
std::string text(OnForceClose v);
std::string text(Clipboard v);
std::string text(const IpAddr& v);
std::string text(CursorStyle v);
std::string text(CursorInactiveStyle v);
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
std::string text(const TabMetadata& v);
std::string text(const PaneMetadata& v);
std::string text(const CliAssets& v);
std::string text(const PluginAliases& v);

template <class T>
std::string text(const std::optional<T>& v);
template <class A, class B>
std::string text(const std::pair<A, B>& v);
template <class T>
std::string text(const std::vector<T>& v);
template <class K, class V>
std::string text(const std::map<K, V>& v);

template <class T>
std::string text(const std::optional<T>& v) {
    return v ? "Some(" + text(*v) + ")" : "None";
}
template <class A, class B>
std::string text(const std::pair<A, B>& v) {
    return "(" + text(v.first) + ", " + text(v.second) + ")";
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
        out_ += (any_ ? ", " : " { ");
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

}  // namespace korrin::debug_text
