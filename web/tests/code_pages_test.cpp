// The code-intelligence and intent-search pages on the real server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server_support.hpp"

namespace hy::web::testing {
namespace {

TEST(CodePages, ReportDocumentsInTheirOrder) {
    auto tmp = platform::TempFolder::create("reports").value();
    for (const char* name : {"b.md", "A.html", "a.md", "Notes.md", "notes.md", "report.md", "report.md.html", ".hidden.md", "notes.txt"})
        write_file(tmp.path() / name, "x");
    fs::create_directories(tmp.path() / "x.md");
    fs::create_symlink(tmp.path() / "b.md", tmp.path() / "l.md");
    Server s("home_basic", {"HALCYRA_CARTOLIN_REPORTS=" + tmp.path().string()});
    for (const char* path : {"/structure", "/code"}) {
        auto r = s.get(path);
        ASSERT_EQ(r.status, 200);
        std::vector<std::string> listed;
        for (std::size_t at = 0; (at = r.body.find("data-code-report=\"", at)) != std::string::npos;) {
            at += 18;
            listed.push_back(r.body.substr(at, r.body.find('"', at) - at));
        }
        EXPECT_EQ(listed, (std::vector<std::string>{"A.html", "a.md", "b.md", "Notes.md", "notes.md", "report.md", "report.md.html"}));
        EXPECT_NE(r.body.find("<title>Code intelligence - hy-server</title>"), std::string::npos);
    }
    Server empty("home_basic", {"HALCYRA_CARTOLIN_REPORTS=" + (tmp.path() / "none").string()});
    EXPECT_NE(empty.get("/structure").body.find("data-code-empty"), std::string::npos);
}

TEST(CodePages, IntentSearchInChromium) {
    if (!have_browser()) GTEST_SKIP() << "chromium or chromedriver is not installed";
    auto tmp = platform::TempFolder::create("orvane-page").value();
    auto extracts = tmp.path() / "corpus" / "extracts";
    write_file(extracts / "s1.md", "doc");
    std::string answer = R"({"items":[{"session_id":"s-1","agent":"codex","matches":["one","two"],"path":")" +
                         (extracts / "s1.md").string() + R"("},{}]})";
    write_file(tmp.path() / "orvane", "#!/bin/sh\ncat <<'EOF'\n" + answer + "\nEOF\n");
    ::chmod((tmp.path() / "orvane").c_str(), 0755);
    Server s("home_basic", {"ORVANE_HOME=" + (tmp.path() / "corpus").string(), "HY_ORVANE_BIN=" + (tmp.path() / "orvane").string()});
    expect_browser_check("orvane_page_check.py", "http://" + s.host());
}

}  // namespace
}  // namespace hy::web::testing
