#include "input/mouse.hpp"

#include "text_util.hpp"

namespace korrin {

std::string_view to_string(MouseEventType t) {
    switch (t) {
        case MouseEventType::Press: return "Press";
        case MouseEventType::Release: return "Release";
        case MouseEventType::Motion: return "Motion";
    }
    return "Press";
}

std::string_view to_string(PanelScopeKind k) {
    switch (k) {
        case PanelScopeKind::Global: return "Global";
        case PanelScopeKind::Project: return "Project";
    }
    return "Global";
}

Result<PanelScopeKind, std::string> panel_scope_from_str(std::string_view text) {
    const std::string lowered = ascii_lower(text);
    if (lowered == "global") return PanelScopeKind::Global;
    if (lowered == "project") return PanelScopeKind::Project;
    return Err("Unknown panel scope: '" + lowered + "'. Expected 'Global' or 'Project'");
}

}  // namespace korrin
