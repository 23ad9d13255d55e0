#include "data/pane_id.hpp"

#include <limits>

#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

std::string PaneId::to_string() const {
    return (kind == Kind::Terminal ? "terminal_" : "plugin_") + std::to_string(id);
}

std::string PaneId::debug() const {
    return (kind == Kind::Terminal ? "Terminal(" : "Plugin(") + std::to_string(id) + ")";
}

Result<PaneId, std::string> PaneId::from_str(std::string_view text) {
    Kind kind = Kind::Terminal;
    std::string_view rest = text;
    if (rest.starts_with("terminal_")) {
        rest.remove_prefix(9);
    } else if (rest.starts_with("plugin_")) {
        rest.remove_prefix(7);
        kind = Kind::Plugin;
    }
    auto n = parse_unsigned(rest, std::numeric_limits<std::uint32_t>::max());
    if (!n) return Err(n.error());
    return PaneId{kind, static_cast<std::uint32_t>(*n)};
}

PaneIdList pane_ids_from_strs(const std::vector<std::string>& texts) {
    PaneIdList out;
    for (const auto& t : texts) {
        auto id = PaneId::from_str(t);
        if (id) {
            out.ids.push_back(*id);
        } else {
            out.malformed.push_back(t);
        }
    }
    return out;
}

}  // namespace korrin
