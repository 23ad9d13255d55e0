#include "data/permissions.hpp"

namespace korrin {

std::optional<PermissionType> permission_from_str(std::string_view name) {
    for (std::size_t i = 0; i < PERMISSION_NAMES.size(); ++i) {
        if (PERMISSION_NAMES[i] == name) return static_cast<PermissionType>(i);
    }
    return std::nullopt;
}

std::vector<PermissionType> permissions_from_numbers(const std::vector<std::int32_t>& numbers) {
    std::vector<PermissionType> out;
    for (auto n : numbers) {
        if (n >= 0 && n < static_cast<std::int32_t>(PERMISSION_NAMES.size())) out.push_back(static_cast<PermissionType>(n));
    }
    return out;
}

void PaneRenderReport::add_pane_contents(const std::vector<std::uint16_t>& client_ids, PaneId pane_id,
                                         const PaneContents& contents) {
    for (auto c : client_ids) all_pane_contents[c][pane_id] = contents;
}

void PaneRenderReport::add_pane_contents_with_ansi(const std::vector<std::uint16_t>& client_ids, PaneId pane_id,
                                                   const PaneContents& contents) {
    for (auto c : client_ids) all_pane_contents_with_ansi[c][pane_id] = contents;
}

}  // namespace korrin
