// The intent-search endpoints with a stand-in orvane program and corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>

#include "tools/orvane.hpp"

namespace hy::web::tools::api {
namespace {

using Json = nlohmann::json;
const auto LOOPBACK = boost::asio::ip::make_address("127.0.0.1");

struct Corpus {
    platform::TempFolder tmp = platform::TempFolder::create("orvane").value();
    fs::path home() const { return tmp.path() / "corpus"; }
    fs::path extracts() const { return home() / "extracts"; }
    fs::path bin() const { return tmp.path() / "orvane"; }
    Corpus() {
        fs::create_directories(extracts());
        behave("echo '{}'");
    }
    void file(const fs::path& p, const std::string& text) const {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void behave(const std::string& sh) const {
        file(bin(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (tmp.path() / "args.txt").string() + "\"\n" + sh + "\n");
        ::chmod(bin().c_str(), 0755);
    }
    platform::EnvLookup env(platform::Environment extra = {}) const {
        platform::Environment e{{"ORVANE_HOME", home().string()}, {"HY_ORVANE_BIN", bin().string()}};
        for (auto& [k, v] : extra) e[k] = v;
        return platform::lookup_in(e);
    }
    std::string args() const {
        std::ifstream in(tmp.path() / "args.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

http::Request get(std::string query, std::string peer = "127.0.0.1") {
    http::Request r;
    r.method = "GET";
    r.query = std::move(query);
    r.peer = std::move(peer);
    return r;
}

TEST(OrvaneSearch, Validation) {
    Corpus c;
    struct Case {
        std::string query;
        int status;
        std::string error;
    } cases[] = {
        {"q=" + std::string(512, 'a'), 200, ""},
        {"q=" + std::string(513, 'a'), 400, "a non-empty query of at most 512 characters, not starting with '-', is required"},
        {"q=+-x", 400, "a non-empty query of at most 512 characters, not starting with '-', is required"},
        {"q=", 400, "a non-empty query of at most 512 characters, not starting with '-', is required"},
        {"q=a%01b", 400, "a non-empty query of at most 512 characters, not starting with '-', is required"},
        {"q=x&project=a/b/c", 400, "project must be an exact owner/repo slug"},
        {"q=x&project=.a/b", 400, "project must be an exact owner/repo slug"},
        {"q=x&project=a/" + std::string(65, 'b'), 400, "project must be an exact owner/repo slug"},
        {"q=x&project=+++", 200, ""},
    };
    for (const auto& k : cases) {
        auto r = orvane_search(get(k.query), LOOPBACK, c.env());
        EXPECT_EQ(r.status, k.status) << k.query.substr(0, 30);
        if (!k.error.empty()) {
            EXPECT_EQ(Json::parse(r.body), (Json{{"error", k.error}, {"kind", "validation"}}));
        }
    }
    auto remote = orvane_search(get("q=x", "192.168.1.9"), LOOPBACK, c.env());
    EXPECT_EQ(remote.status, 403);
    EXPECT_EQ(Json::parse(remote.body)["kind"], "forbidden");
    EXPECT_EQ(orvane_search(get("q=x"), LOOPBACK, platform::lookup_in({})).status, 503);
}

TEST(OrvaneSearch, RunsTheToolAndShapesItems) {
    Corpus c;
    c.file(c.extracts() / "s 1.md", "doc");
    c.file(c.extracts() / "a.log", "no");
    c.file(c.extracts() / "b.JSON", "no");
    c.file(c.tmp.path() / "outside.md", "no");
    fs::create_symlink(c.tmp.path() / "outside.md", c.extracts() / "link.md");
    Json answer = {{"items", Json::array({
        Json{{"session", "s-1"}, {"agent", "codex"}, {"matches", Json::array({1, "  one  ", "two", nullptr, "three", "four"})},
             {"path", (c.extracts() / "s 1.md").string()}},
        Json{{"session_id", "s-2"}, {"matches", Json::array({std::string(400, 'x')})}, {"path", (c.extracts() / "a.log").string()}},
        Json{{"path", (c.extracts() / "link.md").string()}},
        Json{{"path", (c.extracts() / "b.JSON").string()}},
        Json(5),
    })}};
    c.behave("cat <<'EOF'\n" + answer.dump() + "\nEOF");
    auto r = orvane_search(get("q=+find+me+&project=%20org/repo%20"), LOOPBACK, c.env());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(c.args(), "search\n--json\n--no-semantic\n--limit\n12\n-p\norg/repo\nfind me\n");
    auto reply = Json::parse(r.body);
    EXPECT_EQ(reply["schema"], "halcyra.orvane-search.v1");
    EXPECT_EQ(reply["scope"], "project");
    EXPECT_EQ(reply["project"], "org/repo");
    EXPECT_EQ(reply["count"], 5);
    const auto& items = reply["items"];
    EXPECT_EQ(items[0]["session_id"], "s-1");
    EXPECT_EQ(items[0]["matches"], Json::parse(R"(["one","two","three"])"));
    EXPECT_EQ(items[0]["reference"], "/api/orvane/reference?path=" + (c.extracts() / "s%201.md").string());
    EXPECT_EQ(items[1]["matches"][0], std::string(360, 'x') + "\xE2\x80\xA6");
    for (int i : {1, 2, 3, 4}) EXPECT_TRUE(items[i]["reference"].is_null()) << i;
    EXPECT_EQ(items[4], Json::parse(R"({"agent":"","date":"","kind":"","matches":[],"project":"","reference":null,"session_id":""})"));
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
}

TEST(OrvaneSearch, ToolFailures) {
    Corpus c;
    struct Case {
        std::string sh;
        int status;
        std::string error;
    } cases[] = {
        {"echo 'first' >&2; echo '  last reason \r' >&2; echo '' >&2; exit 1", 502, "last reason"},
        {"exit 1", 502, "ORVANE search failed"},
        {"echo '{} {}'", 502, "ORVANE returned a response that is not JSON"},
        {"echo '[1]'", 200, ""},
    };
    for (const auto& k : cases) {
        c.behave(k.sh);
        auto r = orvane_search(get("q=x"), LOOPBACK, c.env());
        EXPECT_EQ(r.status, k.status) << k.sh;
        if (!k.error.empty()) EXPECT_EQ(Json::parse(r.body)["error"], k.error) << k.sh;
        else EXPECT_EQ(Json::parse(r.body)["count"], 0);
    }
    c.behave("sleep 5");
    auto slow = orvane_search(get("q=x"), LOOPBACK, c.env({{"HY_ORVANE_TIMEOUT_SECONDS", "0.2"}}));
    EXPECT_EQ(slow.status, 504);
    auto missing = orvane_search(get("q=x"), LOOPBACK, c.env({{"HY_ORVANE_BIN", "/nonexistent/orvane"}}));
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(Json::parse(missing.body)["error"], "the ORVANE executable is not available to hy-server");
    EXPECT_EQ(timeout_from(platform::lookup_in({{"T", "1e30"}}), "T", std::chrono::seconds(10)), std::chrono::hours(24));
    EXPECT_EQ(timeout_from(platform::lookup_in({{"T", "-1"}}), "T", std::chrono::seconds(10)), std::chrono::seconds(10));
}

TEST(OrvaneReference, ServesExtractsOnly) {
    Corpus c;
    c.file(c.extracts() / "big.txt", std::string(300'000, 'b'));
    c.file(c.extracts() / "exact.md", std::string(262'144, 'e'));
    c.file(c.tmp.path() / "secret.md", "secret");
    auto ref = [&](const std::string& path) {
        return orvane_reference(get("path=" + path), LOOPBACK, c.env());
    };
    auto big = ref((c.extracts() / "big.txt").string());
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.body.size(), 262'144u);
    EXPECT_EQ(big.header("x-halcyra-truncated"), "true");
    EXPECT_EQ(big.header("Content-Security-Policy"), "default-src 'none'; sandbox");
    auto exact = ref((c.extracts() / "exact.md").string());
    EXPECT_EQ(exact.body.size(), 262'144u);
    EXPECT_FALSE(exact.header("x-halcyra-truncated"));
    for (std::string bad : {(c.tmp.path() / "secret.md").string(), (c.extracts() / ".." / "secret.md").string(),
                            std::string("relative.md"), (c.extracts() / "missing.md").string()}) {
        auto r = ref(bad);
        EXPECT_EQ(r.status, 404) << bad;
        EXPECT_EQ(Json::parse(r.body)["error"], "no ORVANE reference document at that path");
    }
    EXPECT_EQ(orvane_reference(get(""), LOOPBACK, c.env()).status, 400);
}

}  // namespace
}  // namespace hy::web::tools::api
