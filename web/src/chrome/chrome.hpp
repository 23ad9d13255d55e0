#pragma once
// The page frame every console page is drawn in (top bar, sidebar, mobile
// navigation, row context menu) and a whole document built around it.

#include <functional>
#include <string>
#include <string_view>

namespace hy::web::chrome {

enum class ConsoleSection {
    Overview, Workspaces, Sessions, Agents, Runs, Usage, Transcripts, Lifecycle, Activity, Structure,
    Artifacts, Guide, Loom, Projects, Skills, History, Settings, Diagnostics, Help, About,
};

// The frame's markup; `children` is called once and its markup placed in
// the main area unchanged. `status` is escaped as text.
std::string ServerFrame(std::string_view status, const std::function<std::string()>& children, ConsoleSection active);

struct DocumentParts {
    std::string_view title;  // plain text
    std::string_view status;
    std::string_view head;   // ready markup
    std::string_view body;   // ready markup
    std::string_view tail;   // ready markup
    ConsoleSection active = ConsoleSection::Overview;
};

std::string render_document(const DocumentParts& parts);

// "&", "<", ">" escaped once each; quotes kept.
std::string escape_title(std::string_view title);

}  // namespace hy::web::chrome
