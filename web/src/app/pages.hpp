#pragma once
// Every console page component of the route table.

#include <string>
#include <string_view>

#include "app/console.hpp"

namespace hy::web::app {

std::string ConsolePage(RenderContext& ctx);
std::string WorkspacesPage(RenderContext& ctx);
std::string SessionsPage(RenderContext& ctx);
std::string AgentManagerPage(RenderContext& ctx);
std::string RunsPage(RenderContext& ctx);
std::string UsagePage(RenderContext& ctx);
std::string TranscriptsPage(RenderContext& ctx);
std::string LifecyclePage(RenderContext& ctx);
std::string ActivityPage(RenderContext& ctx);
std::string StructurePage(RenderContext& ctx);
std::string OrvanePage(RenderContext& ctx);
std::string HistoryPage(RenderContext& ctx);
std::string LoomPage(RenderContext& ctx);
std::string GuidePage(RenderContext& ctx);
std::string HelpPage(RenderContext& ctx);
std::string AboutPage(RenderContext& ctx);
std::string ProjectsPage(RenderContext& ctx);
std::string ProjectPlansPage(RenderContext& ctx);
std::string SkillsPage(RenderContext& ctx);
std::string SkillEditorPage(RenderContext& ctx);
std::string SettingsPage(RenderContext& ctx);
std::string DiagnosticsPage(RenderContext& ctx);
std::string RunDetailPage(RenderContext& ctx);

// The static route page: header section with eyebrow, heading and lead
// (escaped), then ready blocks.
std::string route_page(std::string_view eyebrow, std::string_view heading, std::string_view lead,
                       std::string_view blocks = {});

}  // namespace hy::web::app
