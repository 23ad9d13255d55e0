#pragma once
// The error of every fallible operation of the scaffold plan store.

#include <string>
#include <vector>

#include "platform/error.hpp"

namespace hy::control::scaffold {

enum class ScaffoldErrorKind {
    Io,
    Json,
    InvalidPlan,
    PlanSelectionRequired,
    ArtifactNotFound,
    ArtifactConflict,
    Rejected,
    UnsafePath,
};

struct ScaffoldError {
    ScaffoldErrorKind kind = ScaffoldErrorKind::Io;
    // Io, Json, InvalidPlan, Rejected, UnsafePath: the text; ArtifactNotFound:
    // the artifact id.
    std::string text;
    std::vector<std::string> plan_ids;  // PlanSelectionRequired
    std::string expected;               // ArtifactConflict
    std::string actual;                 // ArtifactConflict

    // What callers show and what the server puts into its error answers.
    std::string display() const;

    static ScaffoldError io(std::string text) { return {ScaffoldErrorKind::Io, std::move(text), {}, {}, {}}; }
    static ScaffoldError json(std::string text) { return {ScaffoldErrorKind::Json, std::move(text), {}, {}, {}}; }
    static ScaffoldError invalid_plan(std::string text) {
        return {ScaffoldErrorKind::InvalidPlan, std::move(text), {}, {}, {}};
    }
    static ScaffoldError selection_required(std::vector<std::string> ids) {
        return {ScaffoldErrorKind::PlanSelectionRequired, {}, std::move(ids), {}, {}};
    }
    static ScaffoldError not_found(std::string id) {
        return {ScaffoldErrorKind::ArtifactNotFound, std::move(id), {}, {}, {}};
    }
    static ScaffoldError conflict(std::string expected, std::string actual) {
        return {ScaffoldErrorKind::ArtifactConflict, {}, {}, std::move(expected), std::move(actual)};
    }
    static ScaffoldError rejected(std::string text) {
        return {ScaffoldErrorKind::Rejected, std::move(text), {}, {}, {}};
    }
    static ScaffoldError unsafe_path(std::string text) {
        return {ScaffoldErrorKind::UnsafePath, std::move(text), {}, {}, {}};
    }
};

template <class T>
using ScaffoldResult = hy::platform::Result<T, ScaffoldError>;
using ScaffoldStatus = hy::platform::Result<void, ScaffoldError>;

}  // namespace hy::control::scaffold
