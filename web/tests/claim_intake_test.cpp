// Claim intake over HTTP with a fake claim writer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dispatch/claim.hpp"
#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using nlohmann::json;

// The writer answers as the file "answer" says, after saving its input
// and arguments.
const char* FAKE_WRITER = R"SH(#!/bin/sh
cat > "$FAKE_STATE/claim"
echo "$@" > "$FAKE_STATE/args"
echo "PYTHONPATH=${PYTHONPATH-unset} PYTHONHOME=${PYTHONHOME-unset}" >> "$FAKE_STATE/args"
case "$(cat "$FAKE_STATE/answer")" in
  ack) printf '{"writer":"halcyra_core.dispatch.claims","status":"claim_received","marker":"[~]","verification":"unverified","zeta":1,"claim_id":"c1"}'; exit 0 ;;
  wrong) printf '{"writer":"halcyra_core.dispatch.claims","status":"claim_received","marker":"[x]","verification":"unverified"}'; exit 0 ;;
  reject) printf '{"status":"rejected","error":"  lane is closed  "}'; exit 2 ;;
  reject-newline) printf '{"status":"rejected","error":"a\\nb"}'; exit 2 ;;
  reject-extra) printf '{"status":"rejected","error":"x","more":1}'; exit 2 ;;
  big) head -c 70000 /dev/zero | tr '\0' 'a'; exit 0 ;;
  hang) sleep 30 ;;
  one) exit 1 ;;
esac
)SH";

struct ClaimHome {
    platform::TempFolder tmp = platform::TempFolder::create("hy-claim").value();
    fs::path python = tmp.path() / "python3";
    ClaimHome() {
        write_file(python, FAKE_WRITER);
        fs::permissions(python, fs::perms::owner_all);
        answer("ack");
    }
    void answer(const std::string& a) const { write_file(tmp.path() / "answer", a); }
    std::string read(const std::string& name) const {
        std::ifstream in(tmp.path() / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> env() const {
        return {"HALCYRA_PYTHON=" + python.string(), "FAKE_STATE=" + tmp.path().string(), "PYTHONPATH=/x",
                "PYTHONHOME=/y", "HALCYRA_CLAIM_WRITER_TIMEOUT_SECS=1"};
    }
};

Reply claim(const Server& s, const std::string& body,
            std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}}) {
    return s.request("POST", "/api/dispatch/claim", headers, body);
}

TEST(ClaimIntake, WriterVerdicts) {
    ClaimHome h;
    Server s("", h.env());
    const std::string body = R"( {"lane":"w1", "n": 1} )";
    auto ok = claim(s, body);
    EXPECT_EQ(ok.status, 202);
    EXPECT_EQ(ok.header("cache-control"), "no-store");
    EXPECT_EQ(ok.body, R"({"claim_id":"c1","marker":"[~]","status":"claim_received","verification":"unverified",)"
                       R"("writer":"halcyra_core.dispatch.claims","zeta":1})");
    EXPECT_EQ(h.read("claim"), body);  // the bytes as sent
    EXPECT_EQ(h.read("args"), "-I -m halcyra_core.dispatch.claims\nPYTHONPATH=unset PYTHONHOME=unset\n");

    struct Case {
        const char* answer;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"wrong", 502, "canonical writer did not acknowledge an unverified claim"},
        {"reject", 400, "  lane is closed  "},
        {"reject-newline", 400, "canonical writer rejected the claim"},
        {"reject-extra", 400, "canonical writer rejected the claim"},
        {"big", 502, "canonical writer transport failed"},
        {"hang", 504, "canonical writer timed out; inspect receipts before retrying"},
        {"one", 502, "canonical writer did not acknowledge an unverified claim"},
    };
    for (const auto& c : cases) {
        h.answer(c.answer);
        auto r = claim(s, body);
        EXPECT_EQ(r.status, c.status) << c.answer;
        EXPECT_EQ(r.body, json({{"error", c.error}, {"status", "rejected"}}).dump()) << c.answer;
        EXPECT_EQ(r.header("cache-control"), "no-store");
    }
}

TEST(ClaimIntake, RefusedBeforeAnyWriterStarts) {
    ClaimHome h;
    Server s("", h.env());
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {{{"Content-Type", "application/json"}, {"Origin", "null"}}, "{}", 403},
        {{{"Content-Type", "application/json"}, {"Sec-Fetch-Site", "None"}}, "{}", 403},
        {{}, "{}", 415},
        {{{"Content-Type", "Application/JSON"}}, "{}", 415},
        {{{"Content-Type", "application/jsonx"}}, "{}", 415},
        {{{"Content-Type", "text/plain"}}, "{}", 415},
        {{{"Content-Type", "application/json"}}, "[]", 400},
        {{{"Content-Type", "application/json"}}, "{} x", 400},
        {{{"Content-Type", "application/json"}}, "{\"a\":\"" + std::string(65536, 'x') + "\"}", 413},
    };
    for (const auto& c : cases) {
        auto r = claim(s, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 20);
    }
    EXPECT_EQ(h.read("claim"), "");  // nothing ever reached the writer
    auto fine = claim(s, "{}", {{"Content-Type", " application/json ;charset=utf-8"}, {"Sec-Fetch-Site", "none"}});
    EXPECT_EQ(fine.status, 202);
}

TEST(ClaimIntake, PeersAndInterpreter) {
    const std::pair<const char*, bool> peers[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
        {"10.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"", false}, {"garbage", false},
    };
    for (const auto& [peer, ok] : peers) EXPECT_EQ(dispatch::loopback_peer(peer), ok) << peer;

    ClaimHome h;
    struct Case {
        std::vector<std::string> env;
        std::string error;
    };
    const Case cases[] = {
        {{"HALCYRA_PYTHON="}, "generation Python is unavailable"},
        {{"HALCYRA_PYTHON=python3", "HALCYRA_RUNTIME_ROOT=" + h.tmp.path().string()}, "generation Python must be absolute"},
        {{"HALCYRA_PYTHON=" + h.tmp.path().string()}, "generation Python is unavailable"},
        {{"HALCYRA_PYTHON=" + h.python.string(), "HALCYRA_RUNTIME_ROOT=relative"}, "canonical writer generation is unavailable"},
    };
    for (const auto& c : cases) {
        Server s("", c.env);
        auto r = claim(s, "{}");
        EXPECT_EQ(r.status, 503) << c.error;
        EXPECT_EQ(json::parse(r.body)["error"], c.error);
    }
}

}  // namespace
}  // namespace hy::web::testing
