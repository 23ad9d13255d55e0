#include "report.hpp"

#include <algorithm>

namespace korrin {

namespace {

const char* RED = "\x1b[31m";
const char* CYAN = "\x1b[36m";
const char* MAGENTA = "\x1b[35m";
const char* RESET = "\x1b[0m";

std::string paint(const std::string& text, const char* style, bool colour) {
    if (!colour) return text;
    return style + text + RESET;
}

// Splits a text into lines of at most `width` characters (bytes; the report
// texts are mostly ASCII) after `indent`.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (line.size() > width) {
            out.push_back(line.substr(0, width));
            line = line.substr(width);
        }
        out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

struct LineInfo {
    std::size_t number;  // 1-based
    std::size_t start;   // byte offset of the line
    std::string text;
};

std::vector<LineInfo> split_lines(const std::string& text) {
    std::vector<LineInfo> lines;
    std::size_t start = 0;
    std::size_t n = 1;
    while (true) {
        std::size_t nl = text.find('\n', start);
        lines.push_back({n++, start, text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)});
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

void render_snippet(std::string& out, const ReportSnippet& s, bool colour) {
    auto lines = split_lines(s.source_text);
    std::size_t offset = std::min(s.offset, s.source_text.size());
    std::size_t target = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start <= offset) target = i;
    }
    std::size_t first = target == 0 ? 0 : target - 1;
    std::size_t last = std::min(lines.size() - 1, target + 1);
    std::size_t gutter = std::to_string(lines[last].number).size();
    std::string pad(gutter + 1, ' ');
    std::size_t column = offset - lines[target].start + 1;
    out += pad + "╭─[" + s.source_name + ":" + std::to_string(lines[target].number) + ":" +
           std::to_string(column) + "]\n";
    for (std::size_t i = first; i <= last; ++i) {
        std::string num = std::to_string(lines[i].number);
        out += std::string(gutter - num.size(), ' ') + num + " │ " + lines[i].text + "\n";
        if (i == target && s.label) {
            std::size_t col = offset - lines[target].start;
            std::size_t width = std::max<std::size_t>(1, std::min(s.len, lines[target].text.size() - std::min(col, lines[target].text.size())));
            std::string underline;
            std::size_t mid = width / 2;
            for (std::size_t k = 0; k < width; ++k) underline += (k == mid ? "┬" : "─");
            out += pad + "· " + std::string(col, ' ') + paint(underline, MAGENTA, colour) + "\n";
            out += pad + "· " + std::string(col + mid, ' ') + paint("╰── " + *s.label, MAGENTA, colour) + "\n";
        }
    }
    out += pad + "╰────\n";
}

}  // namespace

std::string render_report(const Diagnostic& d, bool colour) {
    std::string out;
    auto head = wrap(d.headline, REPORT_WIDTH);
    for (std::size_t i = 0; i < head.size(); ++i) {
        out += (i == 0 ? "  " + paint("×", RED, colour) + " " : "  │ ") + head[i] + "\n";
    }
    for (std::size_t c = 0; c < d.causes.size(); ++c) {
        bool last = c + 1 == d.causes.size();
        auto lines = wrap(d.causes[c], REPORT_WIDTH);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == 0) {
                out += std::string("  ") + paint(last ? "╰─▶ " : "├─▶ ", RED, colour) + lines[i] + "\n";
            } else {
                out += std::string("  ") + (last ? "    " : "│   ") + lines[i] + "\n";
            }
        }
    }
    for (const auto& s : d.snippets) {
        out += "\n";
        render_snippet(out, s, colour);
    }
    if (d.help) {
        out += "\n";
        auto lines = wrap(*d.help, REPORT_WIDTH);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out += (i == 0 ? "  " + paint("help:", CYAN, colour) + " " : "        ") + lines[i] + "\n";
        }
    }
    return out;
}

}  // namespace korrin
