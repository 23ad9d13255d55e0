// Named colour themes: the `themes` node of a configuration, theme files and
// folders of them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "data/style.hpp"
#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin {

struct Theme {
    Styling styling;
    bool loaded_from_file = false;
    friend bool operator==(const Theme&, const Theme&) = default;
};

struct Themes {
    std::unordered_map<std::string, Theme> themes;

    static ConfigResult<Themes> from_kdl(const hy::kdl::Node& node, bool loaded_from_file);
    static ConfigResult<Themes> from_string(std::string_view text);
    static ConfigResult<Themes> from_dir(const std::filesystem::path& dir);
    Themes merge(Themes other) const;
    const Theme* get_theme(std::string_view name) const;
    // By name, ascending byte order.
    std::map<std::string, Theme> ordered() const { return {themes.begin(), themes.end()}; }

    friend bool operator==(const Themes&, const Themes&) = default;
    // The themes by name as a multi-line map, names in byte order.
    std::string debug() const;
};

// The styling a theme gets for every absent component.
Styling default_styling();

}  // namespace korrin
