// The structure-report endpoints with a stand-in carto and a control plane
// whose run names a workspace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <platform/temp_folder.hpp>

#include "tools/cartolin.hpp"

namespace hy::web::tools::api {
namespace {

using Json = nlohmann::json;
const auto LOOPBACK = boost::asio::ip::make_address("127.0.0.1");

void write(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    ::chmod(p.c_str(), mode);
}

struct Workspace {
    platform::TempFolder tmp = platform::TempFolder::create("carto").value();
    fs::path home() const { return tmp.path() / "home"; }
    fs::path root() const { return tmp.path() / "repo"; }
    fs::path bin() const { return tmp.path() / "carto"; }
    Workspace() {
        fs::create_directories(root());
        Json run = Json::parse(R"({"run_id":"r-1","state":"completed","agent":"codex","skill":"s","mode":"solo",
            "operator_session":"","latest_report":"","latest_transcript":"","last_error":"",
            "updated_at":"2024-05-01T11:59:00Z","started_at":"2024-05-01T09:00:00Z","health":"done","source":"snapshot",
            "lock_present":false,"settlement_verdict":"finalized"})");
        run["root"] = root().string();
        write(home() / "control_plane" / "runs" / "r-1.json", run.dump());
        carto("mkdir -p .cartolin && echo '<html><head><title>r</title></head></html>' > .cartolin/report.html");
    }
    void carto(const std::string& sh) const {
        write(bin(), "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$CARTO_OPEN_BROWSER\" \"$@\" > \"" + (tmp.path() / "args.txt").string() +
                         "\"\n" + sh + "\n", 0755);
    }
    platform::EnvLookup env(platform::Environment extra = {}) const {
        platform::Environment e{{"HY_CARTO_BIN", bin().string()}};
        for (auto& [k, v] : extra) e[k] = v;
        return platform::lookup_in(e);
    }
    http::Response generate(const std::string& body, std::string peer = "127.0.0.1", platform::Environment extra = {}) const {
        http::Request r;
        r.method = "POST";
        r.body = body;
        r.peer = std::move(peer);
        return cartolin_generate(r, LOOPBACK, home(), env(std::move(extra)));
    }
};

std::string error_of(const http::Response& r) { return Json::parse(r.body)["error"]; }

TEST(CartolinGenerate, BodyAndRoots) {
    Workspace w;
    auto canonical = fs::canonical(w.root()).string();
    for (std::string body : std::vector<std::string>{"", "{}", R"({"root":null,"other":1})", "[null]", R"({"root":"  )" + canonical + R"(  "})"}) {
        auto r = w.generate(body);
        ASSERT_EQ(r.status, 200) << body << r.body;
        EXPECT_EQ(Json::parse(r.body), (Json{{"href", "/structure/report/"}, {"report", canonical + "/.cartolin/report.html"},
                                             {"root", canonical}, {"schema", "halcyra.cartolin-report.v1"}}));
    }
    fs::create_directory_symlink(w.root(), w.tmp.path() / "link");
    EXPECT_EQ(Json::parse(w.generate(R"({"root":")" + (w.tmp.path() / "link").string() + R"("})").body)["root"], canonical);
    struct Case {
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {"   ", 400, "body must be JSON with an optional root"},
        {R"({"root":1})", 400, "body must be JSON with an optional root"},
        {R"({"root":"/a","root":"/b"})", 400, "body must be JSON with an optional root"},
        {std::string(8193, ' '), 400, "body could not be read"},
        {R"({"root":"relative"})", 400, "root must be an absolute path"},
        {R"({"root":"/nonexistent/x"})", 400, "root is not a directory"},
        {R"({"root":"/tmp"})", 403, "root is not a control-plane workspace"},
    };
    for (const auto& c : cases) {
        auto r = w.generate(c.body);
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 30);
        EXPECT_EQ(error_of(r), c.error) << c.body.substr(0, 30);
    }
    EXPECT_EQ(w.generate("", "192.168.1.9").status, 403);
    std::ifstream args(w.tmp.path() / "args.txt");
    std::string pwd, open, rest, line;
    std::getline(args, pwd);
    std::getline(args, open);
    while (std::getline(args, line)) rest += line + " ";
    EXPECT_EQ(pwd, canonical);
    EXPECT_EQ(open, "0");
    EXPECT_EQ(rest, "report --output .cartolin/report.html . ");
}

TEST(CartolinGenerate, ToolOutcomes) {
    Workspace w;
    struct Case {
        std::string sh;
        int status;
        std::string error;
    } cases[] = {
        {"echo ' ' >&2; exit 2", 502, "carto report failed"},
        {"printf '%300s\\n' x | tr ' ' y >&2; exit 1", 502, std::string(240, 'y') + "\xE2\x80\xA6"},
        {"rm -rf .cartolin; mkdir .cartolin; ln -s /etc/hostname .cartolin/report.html", 502,
         "carto report did not write a regular .cartolin/report.html"},
    };
    for (const auto& c : cases) {
        w.carto(c.sh);
        auto r = w.generate("");
        EXPECT_EQ(r.status, c.status) << c.sh;
        EXPECT_EQ(error_of(r), c.error) << c.sh;
    }
    w.carto("sleep 5");
    EXPECT_EQ(w.generate("", "127.0.0.1", {{"HY_CARTO_TIMEOUT_SECONDS", "0.2"}}).status, 504);
    EXPECT_EQ(w.generate("", "127.0.0.1", {{"HY_CARTO_BIN", "/nonexistent/carto"}}).status, 503);
    Workspace empty;
    fs::remove_all(empty.home() / "control_plane" / "runs");
    EXPECT_EQ(error_of(empty.generate("")), "no control-plane workspace root is known");
}

TEST(CartolinReport, ServedSandboxed) {
    Workspace w;
    http::Request get;
    get.headers = {{"Host", "127.0.0.1:3024"}};
    EXPECT_EQ(cartolin_report(get, w.home()).status, 404);
    write(w.root() / ".cartolin" / "report.html",
          "<!doctype html><HTML lang=en><HEAD data-x=1><meta http-equiv=\"Content-Security-Policy\" content=\"x\">"
          "<title>t</title><meta http-equiv=\"Content-Security-Policy\" content=\"y\"></HEAD></HTML>");
    write(w.root() / ".cartolin" / "app.js", "console.log(1)");
    write(w.root() / ".cartolin" / "big.js", std::string(8 * 1024 * 1024 + 1, ' '));
    auto r = cartolin_report(get, w.home());
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.find("Content-Security-Policy"), std::string::npos);
    EXPECT_EQ(r.body.find("<HEAD data-x=1><script data-halcyra=\"storage-shim\">"), 29u);
    EXPECT_NE(r.header("Content-Security-Policy").value_or("").find("'unsafe-eval' 127.0.0.1:3024/structure/report/;"), std::string::npos);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(prepare_report(r.body), r.body);  // the shim is added once
    EXPECT_EQ(prepare_report("plain").rfind("<script data-halcyra", 0), 0u);
    EXPECT_EQ(opening_tag_end("<header><head>", "<head"), 14u);
    EXPECT_FALSE(opening_tag_end("<head", "<head"));

    auto asset = [&](const std::string& name) {
        http::Request a = get;
        a.params["asset"] = name;
        return cartolin_report_asset(a, w.home());
    };
    auto js = asset("app.js");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
    for (const char* bad : {"x.JS", ".hidden.js", "a..js", "dir/x.js", "x.exe", "big.js", "missing.css"})
        EXPECT_EQ(asset(bad).status, 404) << bad;
    http::Request odd;
    odd.headers = {{"Host", "a@b:1"}};
    EXPECT_EQ(report_csp(csp_host(odd)).find("/structure/report/"), std::string::npos);
}

}  // namespace
}  // namespace hy::web::tools::api
