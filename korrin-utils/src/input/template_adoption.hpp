// A whole layout carried into a running session as a session-wide override,
// under an identity the producer chooses and the template generation it
// expects the session to hold. The session applies an adoption once; a
// repeated identity is a retry only when the payload is the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/layout.hpp"
#include "result.hpp"

namespace korrin {

struct TemplateAdoption {
    // A decimal number from 1 to 2^64-1 in at most 20 characters; checked
    // when decoding, not here.
    std::string request_id;
    // Any non-empty text; checked when decoding.
    std::string expected_generation;
    Layout layout;

    // Compact JSON; fails only on a path or text that is not UTF-8.
    static Result<std::string, std::string> encode(const TemplateAdoption& adoption);
    // Reads and validates; the reading errors end with " at line {} column {}".
    static Result<TemplateAdoption, std::string> decode(std::string_view text);
    // Whether both carry the same identity, generation and every layout
    // member that `encode` writes; false when either cannot be written.
    static bool same_payload(const TemplateAdoption& a, const TemplateAdoption& b);
    // The tab list that travels beside the encoded adoption: every tab with
    // the session layer mounted (or one new tab), each carrying all of the
    // layout's swap layouts.
    static std::vector<TabLayoutInfo> tabs(const Layout& layout);

    // The structural checks that `decode` applies to every tiled tree.
    static Result<void, std::string> validate_layout(const Layout& layout);
    static Result<void, std::string> tiled(const TiledPaneLayout& node, std::size_t depth);

    // "TemplateAdoption { request_id: \"7\", expected_generation: \"3\", layout: ... }"
    std::string debug() const;

    friend bool operator==(const TemplateAdoption&, const TemplateAdoption&) = default;
};

}  // namespace korrin
