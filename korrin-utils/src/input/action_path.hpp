// A path held by an action or a payload. Two paths are the same when their
// components are: "a//b/" and "a/b" name one place, so an action that came
// through a different route compares equal to its twin.
#pragma once

#include <filesystem>
#include <string>

namespace korrin {

struct PathValue : std::filesystem::path {
    using std::filesystem::path::path;
    PathValue() = default;
    PathValue(const std::filesystem::path& p) : std::filesystem::path(p) {}  // NOLINT: paths convert freely
    PathValue(std::filesystem::path&& p) : std::filesystem::path(std::move(p)) {}  // NOLINT

    // The path as UTF-8 text, invalid bytes replaced by U+FFFD.
    std::string lossy() const;

    friend bool operator==(const PathValue& a, const PathValue& b);
};

}  // namespace korrin
