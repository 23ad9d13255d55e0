// The console's route table, page frame and pages as rendered documents.
#include <gtest/gtest.h>

#include "app/console.hpp"
#include "app/dashboard.hpp"
#include "app/pages.hpp"
#include "chrome/chrome.hpp"
#include "server_support.hpp"

namespace hy::web {
namespace {

using app::match_console_path;

TEST(ConsoleRoutes, MatchingTable) {
    struct Case {
        std::string path;
        app::PageFn page;  // nullptr: no route
        std::map<std::string, std::string> params;
    };
    const Case cases[] = {
        {"/", app::ConsolePage, {}},
        {"", app::ConsolePage, {}},
        {"//", nullptr, {}},
        {"/workspaces/", app::WorkspacesPage, {}},
        {"/workspaces//", nullptr, {}},
        {"/workspaces/x", nullptr, {}},
        {"/Workspaces", nullptr, {}},
        {"/work%73paces", nullptr, {}},
        {"/code", app::StructurePage, {}},
        {"/structure", app::StructurePage, {}},
        {"/codex", nullptr, {}},
        {"/projects/acme", nullptr, {}},
        {"/projects/acme/tool", app::ProjectPlansPage, {{"org", "acme"}, {"repo", "tool"}}},
        {"/projects/acme/tool/", app::ProjectPlansPage, {{"org", "acme"}, {"repo", "tool"}}},
        {"/projects/acme/tool/x", nullptr, {}},
        {"/skills/", app::SkillsPage, {}},
        {"/skills/review", app::SkillEditorPage, {{"name", "review"}}},
        {"/skills/a+b", app::SkillEditorPage, {{"name", "a+b"}}},
        {"/skills//review", nullptr, {}},
        {"/run/abc%20def", app::RunDetailPage, {{"run_id", "abc def"}}},
        {"/run", nullptr, {}},
        {"/run/", nullptr, {}},
        {"/runs", app::RunsPage, {}},
        {"/run/%ff", nullptr, {}},
    };
    for (const auto& c : cases) {
        auto m = match_console_path(c.path);
        EXPECT_EQ(m.has_value(), c.page != nullptr) << c.path;
        if (!m || !c.page) continue;
        EXPECT_EQ(m->page, c.page) << c.path;
        std::map<std::string, std::string> got;
        for (auto& [k, v] : m->params) got[k] = v.front();
        EXPECT_EQ(got, c.params) << c.path;
    }
    EXPECT_EQ(app::console_routes().size(), 24u);
    EXPECT_EQ(app::console_router_paths()[18], "/projects/{org}/{repo}");
}

TEST(ConsoleRoutes, ReportIslandCannotCloseItsScript) {
    EXPECT_EQ(app::report_names_island({}), "[]");
    EXPECT_EQ(app::report_names_island({"a</script>.md", "b.md"}), "[\"a\\u003c/script>.md\",\"b.md\"]");
}

TEST(Chrome, FrameMarksOneSectionAndEscapesStatus) {
    int calls = 0;
    auto frame = chrome::ServerFrame(
        "<b>&", [&] {
            ++calls;
            return std::string("<p id=body>");
        },
        chrome::ConsoleSection::Usage);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(frame.find("</span>&lt;b&gt;&amp;</span>"), std::string::npos);
    std::size_t marked = 0;
    for (auto p = frame.find("is-active"); p != std::string::npos; p = frame.find("is-active", p + 1)) ++marked;
    EXPECT_EQ(marked, 2u);  // sidebar and mobile navigation
    EXPECT_NE(frame.find("<a href=\"/usage\" class=\"server-nav-link is-active\"><strong>Costs &amp; usage</strong>"),
              std::string::npos);
    EXPECT_NE(frame.find("<main class=\"server-route-main\"><p id=body></main>"), std::string::npos);
    auto none = chrome::ServerFrame("x", [] { return std::string(); }, chrome::ConsoleSection::Workspaces);
    EXPECT_EQ(none.find("is-active"), std::string::npos);
    EXPECT_NE(none.find("<div id=\"hy-ppm\" class=\"hy-ppm\" hidden>"), std::string::npos);
}

TEST(Chrome, RenderDocument) {
    chrome::DocumentParts parts{"a<b>&\"c\"", "st", "<style>h{}</style>", "<em>body</em>", "", chrome::ConsoleSection::Artifacts};
    auto doc = chrome::render_document(parts);
    EXPECT_EQ(doc.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n", 0), 0u);
    EXPECT_NE(doc.find("<title>a&lt;b&gt;&amp;\"c\"</title>\n"), std::string::npos);
    EXPECT_NE(doc.find("\n<style>h{}</style>\n</head>\n<body>\n"), std::string::npos);
    EXPECT_NE(doc.find("<div class=\"server-route-document\"><em>body</em></div>"), std::string::npos);
    EXPECT_NE(doc.find("</script>\n\n</body>\n</html>\n"), std::string::npos);
    EXPECT_EQ(doc.find("class=\"server-app-shell\""), doc.rfind("class=\"server-app-shell\""));
}

TEST(Dashboard, HelpersTable) {
    EXPECT_EQ(app::url_component("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(app::url_component("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(app::url_component("a/b?c"), "a%2Fb%3Fc");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(app::plan_from_report_path("artifacts/acme/web/2024-06-01/plans/p-7/report.md"),
              P("p-7", "/scaffold?org=acme&repo=web&day=2024-06-01&plan_id=p-7"));
    EXPECT_EQ(app::plan_from_report_path("plans/p 7/x.md"), P("p 7", "/scaffold?plan_id=p%207"));
    EXPECT_EQ(app::plan_from_report_path("a//plans//p-7"), P("p-7", "/scaffold?plan_id=p-7"));
    EXPECT_EQ(app::plan_from_report_path("x/plans"), P());
    EXPECT_TRUE(app::is_terminal_state("Completed"));
    EXPECT_FALSE(app::is_terminal_state(" completed"));
    EXPECT_FALSE(app::is_terminal_state("done"));
    app::DashboardRun r;
    r.run_id = "smoke-abc";
    EXPECT_TRUE(app::is_quarantined_run(r));
    r.run_id = "Smoke-abc";
    EXPECT_FALSE(app::is_quarantined_run(r));
    r.skill = "MARBLES";
    r.health = "idle";
    EXPECT_TRUE(app::is_quarantined_run(r));
    r.health = "active";
    EXPECT_FALSE(app::is_quarantined_run(r));
    EXPECT_EQ(app::script_safe_json("[\"</script>\xE2\x80\xA8\"]"), "[\"\\u003c/script>\\u2028\"]");
}

class Pages : public testing::SharedServer<Pages> {};

TEST_F(Pages, EveryRouteRendersItsTitleAndSection) {
    struct Case {
        std::string path, title, marked;
    };
    const Case cases[] = {
        {"/", "Overview - hy-server", "Overview"},
        {"/workspaces", "workspaces - hy-server", ""},
        {"/sessions", "sessions - hy-server", ""},
        {"/agents", "agent manager - hy-server", ""},
        {"/runs", "runs - hy-server", "Runs"},
        {"/usage", "Usage - hy-server", "Costs &amp; usage"},
        {"/transcripts", "transcripts - hy-server", ""},
        {"/lifecycle", "lifecycle - hy-server", ""},
        {"/activity", "activity - hy-server", ""},
        {"/structure", "Code intelligence - hy-server", "Code intelligence"},
        {"/code", "Code intelligence - hy-server", "Code intelligence"},
        {"/orvane", "ORVANE search - hy-server", "Code intelligence"},
        {"/history", "History &amp; context - hy-server", "History &amp; context"},
        {"/loom", "loom - hy-server", ""},
        {"/guide", "guide - hy-server", ""},
        {"/help", "Help &amp; docs - hy-server", "Help &amp; docs"},
        {"/about", "About - hy-server", "About"},
        {"/projects", "Projects - hy-server", "Projects"},
        {"/projects/acme/tool", "acme/tool - Projects - hy-server", "Projects"},
        {"/skills", "Skills - hy-server", "Skills"},
        {"/skills/review", "skill review - hy-server", "Skills"},
        {"/settings", "Settings &amp; config - hy-server", "Settings &amp; config"},
        {"/diagnostics", "diagnostics - hy-server", "Diagnostics"},
        {"/run/r-alpha", "run r-alpha - hy-server", "Runs"},
    };
    for (const auto& c : cases) {
        auto r = server->get(c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << c.path;
        EXPECT_EQ(r.header("cache-control") == "no-store", c.path.rfind("/skills", 0) == 0) << c.path;
        auto t0 = r.body.find("<title>"), t1 = r.body.find("</title>");
        ASSERT_NE(t0, std::string::npos) << c.path;
        EXPECT_EQ(r.body.substr(t0 + 7, t1 - t0 - 7), c.title) << c.path;
        std::string marker = "server-nav-link is-active\"><strong>" + c.marked + "</strong>";
        if (c.marked.empty()) {
            EXPECT_EQ(r.body.find("is-active\"><strong>"), std::string::npos) << c.path;
        } else {
            EXPECT_NE(r.body.find(marker), std::string::npos) << c.path;
        }
        EXPECT_EQ(r.body.find("<script id=\"hy-code-reports\" type=\"application/json\">[]</script>"),
                  r.body.find("<body>") + 6)
            << c.path;
    }
}

TEST_F(Pages, TextsFromTheControlPlaneAreEscaped) {
    auto runs = server->get("/runs");
    EXPECT_EQ(runs.body.find("<boom>"), std::string::npos);
    EXPECT_NE(runs.body.find("exit 1 &amp; &lt;boom&gt;"), std::string::npos);
    EXPECT_NE(runs.body.find("review &lt;b&gt;"), std::string::npos);
    // The embedded snapshot cannot end its script early.
    auto island = runs.body.find("<script id=\"hy-dashboard-data\" type=\"application/json\">");
    ASSERT_NE(island, std::string::npos);
    auto end = runs.body.find("</script>", island);
    EXPECT_EQ(runs.body.substr(island, end - island).find('<', 1), std::string::npos);
    auto detail = server->get("/run/%3Cscript%3E");
    EXPECT_NE(detail.body.find("<title>run &lt;script&gt; - hy-server</title>"), std::string::npos);
    EXPECT_EQ(detail.body.find("/api/control/runs/<"), std::string::npos);
}

TEST_F(Pages, RunsAndDetailShowTheFixture) {
    auto runs = server->get("/runs");
    EXPECT_NE(runs.body.find("data-run-id=\"r-alpha\""), std::string::npos);
    EXPECT_NE(runs.body.find("data-run-id=\"lc-open\""), std::string::npos);  // queued lifecycle run
    auto detail = server->get("/run/r-alpha");
    EXPECT_NE(detail.body.find("href=\"/api/control/runs/r-alpha\""), std::string::npos);
    EXPECT_NE(detail.body.find("The Needle is here"), std::string::npos);
    EXPECT_NE(detail.body.find("<code>launch</code> started"), std::string::npos);
    EXPECT_EQ(detail.body.find("\x1b["), std::string::npos);
    auto missing = server->get("/run/nothing-here");
    EXPECT_NE(missing.body.find("</span>not found</span>"), std::string::npos);
    auto lifecycle = server->get("/lifecycle");
    EXPECT_NE(lifecycle.body.find("lc-open"), std::string::npos);
    EXPECT_EQ(lifecycle.body.find(">smoke-lc<"), std::string::npos);
}

TEST_F(Pages, UsagePageShowsEveryProvider) {
    auto usage = server->get("/usage");
    std::size_t cards = 0;
    for (auto p = usage.body.find("data-quota-id="); p != std::string::npos; p = usage.body.find("data-quota-id=", p + 1)) ++cards;
    EXPECT_EQ(cards, 8u);
    EXPECT_NE(usage.body.find("data-state=\"absent\""), std::string::npos);
}

TEST_F(Pages, TranscriptSearchPage) {
    auto hit = server->get("/transcripts?q=NEEDLE");
    EXPECT_NE(hit.body.find("The Needle is here"), std::string::npos);
    EXPECT_NE(hit.body.find("href=\"/run/r-alpha\""), std::string::npos);
    auto miss = server->get("/transcripts?q=%22%3E%3Cscript%3E");
    EXPECT_EQ(miss.body.find("value=\"\"><script>"), std::string::npos);
    EXPECT_NE(miss.body.find("value=\"&quot;&gt;&lt;script&gt;\""), std::string::npos);
    EXPECT_NE(miss.body.find("No transcript matches."), std::string::npos);
}

TEST_F(Pages, StaticPagesCarryTheirFixedBlocks) {
    auto loom = server->get("/loom");
    EXPECT_NE(loom.body.find("data-copy=\"[tools.hy-loom]\nurl = &quot;http://127.0.0.1:8082/&quot;\""), std::string::npos);
    auto nf = server->get("/nope");
    EXPECT_EQ(nf.body.find("name=\"description\""), std::string::npos);
    EXPECT_NE(nf.body.find("server-nav-link is-active\"><strong>Overview</strong>"), std::string::npos);
    auto about = server->get("/about");
    EXPECT_NE(about.body.find("<meta name=\"description\" content=\"What this server window is.\">"), std::string::npos);
}

}  // namespace
}  // namespace hy::web
