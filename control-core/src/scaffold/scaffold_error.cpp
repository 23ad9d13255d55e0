#include "scaffold/scaffold_error.hpp"

namespace hy::control::scaffold {

std::string ScaffoldError::display() const {
    switch (kind) {
        case ScaffoldErrorKind::Io:
        case ScaffoldErrorKind::Json:
        case ScaffoldErrorKind::InvalidPlan:
        case ScaffoldErrorKind::Rejected:
        case ScaffoldErrorKind::UnsafePath:
            return text;
        case ScaffoldErrorKind::PlanSelectionRequired: {
            std::string out = "scaffold plan selection required; available plans: ";
            for (size_t i = 0; i < plan_ids.size(); ++i) {
                if (i) out += ", ";
                out += plan_ids[i];
            }
            return out;
        }
        case ScaffoldErrorKind::ArtifactNotFound:
            return "artifact id not found: " + text;
        case ScaffoldErrorKind::ArtifactConflict:
            return "artifact changed since load (expected " + expected + ", actual " + actual + ")";
    }
    return text;
}

}  // namespace hy::control::scaffold
