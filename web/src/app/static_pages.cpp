// Pages with fixed text: guide, help, about, loom, agent catalog and the
// page for a console path nobody knows.
#include "app/pages.hpp"
#include "chrome/chrome.hpp"
#include "html/writer.hpp"

namespace hy::web::app {

using chrome::ConsoleSection;

std::string route_page(std::string_view eyebrow, std::string_view heading, std::string_view lead,
                       std::string_view blocks) {
    html::Writer w;
    w.open("div", {{"class", "server-console-shell route-page-shell"}})
        .open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, eyebrow)
        .leaf("h1", {{"class", "run-detail-title"}}, heading)
        .leaf("p", {{"class", "route-page-description"}}, lead)
        .close("div")
        .close("section")
        .raw(blocks)
        .close("div");
    return w.take();
}

namespace {

struct StaticPage {
    std::string_view title;
    std::string_view description;  // empty: no description meta
    std::string_view status;
    ConsoleSection section;
    std::string_view eyebrow, heading, lead;
    std::string_view blocks;
};

std::string render_static(RenderContext& ctx, const StaticPage& p) {
    ctx.title(p.title);
    if (!p.description.empty()) ctx.meta("description", p.description);
    return chrome::ServerFrame(
        p.status, [&] { return route_page(p.eyebrow, p.heading, p.lead, p.blocks); }, p.section);
}

constexpr std::string_view GUIDE_BLOCKS =
    R"(<section class="control-panel control-panel-wide" aria-label="Operator path"><div class="control-panel-head"><h2>Product path</h2><span>canonical</span></div><ol class="operator-guide-list"><li><strong>Workspace</strong><span>Create or select durable identity with the Halcyra workspace command, then verify it under Workspaces.</span></li><li><strong>Sessions</strong><span>Inspect the logical session and its real runtime attachment.</span></li><li><strong>Agent Manager</strong><span>Open live and historical runs from the control-plane projection.</span></li><li><strong>Plans</strong><span>Review exactly one active Scaffold document in the studio shell.</span></li><li><strong>Dispatch</strong><span>Open a `.dispatch.toml` artifact in Plans and use Dispatch. The server runs `halcyra dispatch` on that file.</span></li></ol></section>)"
    R"(<p class="server-console-links"><a class="server-console-link server-console-link-primary" href="/workspaces">Open workspaces</a><a class="server-console-link" href="/runs">Open Agent Manager</a><a class="server-console-link" href="/scaffold">Open plans</a></p>)";

constexpr std::string_view HELP_BLOCKS =
    R"(<p class="server-console-links"><a class="server-console-link" href="/guide">Operator guide</a></p>)";

constexpr std::string_view LOOM_BLOCKS =
    R"(<section class="control-panel control-panel-wide" aria-label="Loom session"><div class="control-panel-head"><h2>hy-loom web</h2><span>host session</span></div><p class="route-page-description">Name the served origin in config. Halcyra.app starts `hy-loom web` on that host:port and opens it as a native tab. Tabs never start the service. Closing a tab does not kill the host session.</p><ol class="operator-guide-list"><li><strong>Host session</strong><span>`hy-start` / `hy-loom` attaches the whole-host multiplexer (`/tmp/hy-loom-&lt;uid&gt;`). That session outlives any tab.</span></li><li><strong>Name the origin</strong><span><code>[tools.hy-loom] url = "http://127.0.0.1:&lt;port&gt;/"</code> in <code>~/.config/halcyra/config.toml</code>. No guessed port — the App binds exactly that loopback http origin.</span></li><li><strong>Web client</strong><span>The App starts `hy-loom web --ip &lt;host&gt; --port &lt;port&gt;` on connect when that table is set. Browser-only operators start `hy-loom web` themselves.</span></li><li><strong>Embed</strong><span>Halcyra.app → View → Open in Tab → Loom loads that origin as a native tab. Closing the tab detaches the view; workers keep running.</span></li></ol>)"
    "<p class=\"server-console-links\"><button type=\"button\" class=\"server-console-link server-console-link-primary\" data-copy=\"hy-loom web\">Copy start command</button><button type=\"button\" class=\"server-console-link\" data-copy=\"[tools.hy-loom]\nurl = &quot;http://127.0.0.1:8082/&quot;\">Copy config snippet</button><a class=\"server-console-link\" href=\"/transcripts\">Transcripts</a></p></section>";

constexpr std::string_view AGENTS_BLOCKS =
    R"(<section class="control-panel control-panel-wide" aria-label="Supported agent launchers"><div class="control-panel-head"><h2>Supported launchers</h2><span>catalog</span></div><ul class="operator-guide-list"><li><strong>Codex</strong><span>Use `halcyra implement codex` or the matching skill command; model selection is runtime-owned.</span></li><li><strong>Claude</strong><span>Use the supported Halcyra worker launcher; provider-session identity remains distinct from a workspace session.</span></li><li><strong>Gemini</strong><span>Use the supported Halcyra worker launcher when the configured provider is available.</span></li><li><strong>ORVANE / Cartolin</strong><span>Foundation tools: ORVANE retrieves intent; Cartolin produces structural evidence. They are not agent-run records.</span></li></ul><p class="control-plane-meta">Configuration and provider availability are read from the selected runtime at launch. This catalog does not fabricate a launch button or live state.</p></section>)"
    R"(<p class="server-console-links"><a class="server-console-link server-console-link-primary" href="/runs">Open live runs</a><a class="server-console-link" href="/sessions">Open sessions</a><a class="server-console-link" href="/orvane">Search intent (ORVANE)</a></p>)";

constexpr std::string_view NOT_FOUND_BLOCKS =
    R"(<p class="server-console-links"><a class="server-console-link server-console-link-primary" href="/">Back to overview</a></p>)";

}  // namespace

std::string GuidePage(RenderContext& ctx) {
    return render_static(ctx, {"guide - hy-server", "Operator paths for Halcyra server.", "operator guide",
                               ConsoleSection::Guide, "Guide", "From workspace to delivery",
                               "The server is a projection of canonical state. It does not create a second scheduler or claim actions that have no server transition.",
                               GUIDE_BLOCKS});
}

std::string HelpPage(RenderContext& ctx) {
    return render_static(ctx, {"Help & docs - hy-server", "Help for someone already stuck.", "help", ConsoleSection::Help,
                               "Help", "Help & docs",
                               "For someone already stuck. The operator guide stays its own page.", HELP_BLOCKS});
}

std::string AboutPage(RenderContext& ctx) {
    return render_static(ctx, {"About - hy-server", "What this server window is.", "about", ConsoleSection::About,
                               "About", "About", "This window is the Halcyra server console for one workspace.", {}});
}

std::string LoomPage(RenderContext& ctx) {
    return render_static(ctx, {"loom - hy-server", "Embedded hy-loom session (korrin web client).", "loom",
                               ConsoleSection::Loom, "Session", "Loom",
                               "The product multiplexer lives in hy-loom. Name its web client once; the App starts that origin and embeds it as a native tab. This page is the browser door to the same contract.",
                               LOOM_BLOCKS});
}

std::string AgentManagerPage(RenderContext& ctx) {
    return render_static(ctx, {"agent manager - hy-server", "Supported agent providers, models, and canonical launchers.",
                               "catalog", ConsoleSection::Agents, "Catalog", "Agent Manager",
                               "Supported providers, models, and canonical launch paths. Live work and history stay in Sessions and Live runs.",
                               AGENTS_BLOCKS});
}

std::string NotFoundPage(RenderContext& ctx) {
    return render_static(ctx, {"not found - hy-server", {}, "route not found", ConsoleSection::Overview, "404",
                               "Route not found",
                               "This server route does not exist. Use the workspace navigation instead of falling back to a misleading dashboard.",
                               NOT_FOUND_BLOCKS});
}

}  // namespace hy::web::app
