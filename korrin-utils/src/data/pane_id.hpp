// The name of one pane of a session: a terminal or a plugin, each numbered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace korrin {

struct PaneId {
    enum class Kind : std::uint8_t { Terminal, Plugin };
    Kind kind = Kind::Terminal;
    std::uint32_t id = 0;

    static PaneId terminal(std::uint32_t n) { return {Kind::Terminal, n}; }
    static PaneId plugin(std::uint32_t n) { return {Kind::Plugin, n}; }
    bool is_plugin() const { return kind == Kind::Plugin; }

    // "terminal_{}" or "plugin_{}".
    std::string to_string() const;
    // "Terminal(n)" or "Plugin(n)".
    std::string debug() const;
    // A bare number names a terminal pane; errors are the standard
    // integer-parsing messages.
    static Result<PaneId, std::string> from_str(std::string_view text);

    friend bool operator==(const PaneId&, const PaneId&) = default;
    friend auto operator<=>(const PaneId&, const PaneId&) = default;
};

struct PaneIdList {
    std::vector<PaneId> ids;
    std::vector<std::string> malformed;
};
// Keeps the well-formed ids in order and copies every malformed text.
PaneIdList pane_ids_from_strs(const std::vector<std::string>& texts);

}  // namespace korrin

template <>
struct std::hash<korrin::PaneId> {
    std::size_t operator()(const korrin::PaneId& p) const noexcept {
        return (static_cast<std::size_t>(p.kind) << 32) ^ p.id;
    }
};
