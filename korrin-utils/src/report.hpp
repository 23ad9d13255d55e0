// A graphical diagnostic report: headline, causes, source excerpts with a
// labelled span, and a help footer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korrin {

struct ReportSnippet {
    std::string source_name;
    std::string source_text;
    std::size_t offset = 0;
    std::size_t len = 0;
    std::optional<std::string> label;  // no label: the excerpt is shown unmarked
};

struct Diagnostic {
    std::string headline;
    std::vector<std::string> causes;  // outer to inner
    std::vector<ReportSnippet> snippets;
    std::optional<std::string> help;
};

// Lines wider than this are wrapped.
inline constexpr std::size_t REPORT_WIDTH = 200;

std::string render_report(const Diagnostic& d, bool colour);

}  // namespace korrin
