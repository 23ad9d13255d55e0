// The studio's text rules: escapes, slugs, titles and the project shelf.
#include <gtest/gtest.h>

#include "scaffold/context.hpp"
#include "scaffold/naming.hpp"

namespace hy::web::scaffold {
namespace {

using hy::control::scaffold::ScaffoldPlanSummary;

TEST(ScaffoldText, EscapesAndSlugs) {
    EXPECT_EQ(escape_html("a<b>&amp; \"q\" 'x'"), "a&lt;b&gt;&amp;amp; \"q\" 'x'");
    EXPECT_EQ(escape_attr("say \"<hi>\""), "say &quot;&lt;hi&gt;&quot;");
    const std::pair<std::string, std::string> slugs[] = {
        {"Ab-1.2_z", "Ab-1.2_z"}, {"a b/c", "a-b-c"}, {"\xc3\xa9\xc3\xa8", "--"}, {"", ""}, {"x%26y#z?", "x-26y-z-"},
    };
    for (const auto& [in, want] : slugs) EXPECT_EQ(url_component(in), want) << in;

    hy::control::scaffold::ScaffoldWorkspace ws;
    ws.org = "o\"rg";
    ws.repo = "r";
    ws.day = "d";
    ws.plan_id = "p";
    hy::control::scaffold::ScaffoldArtifact a;
    a.id = "<id>";
    a.content_hash = "sha256:00";
    EXPECT_EQ(hidden_context(ws, a),
              "<input type=\"hidden\" name=\"org\" value=\"o&quot;rg\">\n"
              "<input type=\"hidden\" name=\"repo\" value=\"r\">\n"
              "<input type=\"hidden\" name=\"day\" value=\"d\">\n"
              "<input type=\"hidden\" name=\"plan_id\" value=\"p\">\n"
              "<input type=\"hidden\" name=\"artifact_id\" value=\"&lt;id&gt;\">\n"
              "<input type=\"hidden\" name=\"expected_hash\" value=\"sha256:00\">");
}

TEST(ScaffoldText, PlanTitles) {
    const std::pair<std::string, std::string> titles[] = {
        {"wave-atlas_truth-plan", "Wave Atlas Plan"}, {"--x--", "X"},         {"", ""},
        {"TRUTH-Truth-truths", "Truths"},             {"\xc3\x9f" "eta", "SSeta"}, {"mIxed_case", "MIxed Case"},
    };
    for (const auto& [in, want] : titles) EXPECT_EQ(humanize_plan_id(in), want) << in;
}

ScaffoldPlanSummary plan(std::string org, std::string repo, std::string day, std::string id, std::string root) {
    return {std::move(id), std::move(org), std::move(repo), std::move(day), std::move(root), 1, false};
}

TEST(ScaffoldText, CanonicalPlacesAndShelfOrder) {
    EXPECT_TRUE(canonical_plan_display(plan("o", "r", "d", "p", "C:\\h\\artifacts\\o\\r\\d\\plans\\p")));
    EXPECT_FALSE(canonical_plan_display(plan("o", "r", "d", "p", "/h/artifacts/o/r/d/other/p")));

    auto shelf = project_shelf({
        plan("acme", "web", "2026_0601", "b", "/elsewhere/b"),
        plan("acme", "web", "2026_0601", "b", "/h/artifacts/acme/web/2026_0601/plans/b"),
        plan("acme", "web", "2026_0601", "a", "/x"),
        plan("acme", "api", "2026_0601", "z", "/x"),
        plan("zeta", "old", "2026_0501", "q", "/x"),
        plan("beta", "new", "2026_0701", "n", "/x"),
        plan("acme", "api", "2026_0501", "y", "/x"),
    });
    ASSERT_EQ(shelf.size(), 4u);
    EXPECT_EQ(shelf[0].org + "/" + shelf[0].repo, "beta/new");
    EXPECT_EQ(shelf[1].org + "/" + shelf[1].repo, "acme/api");  // same day: by repository name
    EXPECT_EQ(shelf[2].org + "/" + shelf[2].repo, "acme/web");
    EXPECT_EQ(shelf[3].org, "zeta");
    EXPECT_EQ(shelf[1].latest_day, "2026_0601");
    ASSERT_EQ(shelf[1].plans.size(), 2u);
    EXPECT_EQ(shelf[1].plans[0].plan_id, "z");
    ASSERT_EQ(shelf[2].plans.size(), 2u);
    EXPECT_EQ(shelf[2].plans[0].plan_id, "a");
    EXPECT_EQ(shelf[2].plans[1].plan_root, "/h/artifacts/acme/web/2026_0601/plans/b");  // the canonical copy wins
}

}  // namespace
}  // namespace hy::web::scaffold
