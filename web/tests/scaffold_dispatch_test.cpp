// Plan dispatch over HTTP with a fake runtime interpreter.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using nlohmann::json;

// Stands in for the runtime's interpreter: the doctor answers as the file
// "mode" says; the dispatch records its arguments and waits for "release".
const char* FAKE_PYTHON = R"SH(#!/bin/sh
state="$FAKE_STATE"
shift 2
if [ "$2" = "--doctor" ]; then
  case "$(cat "$state/mode")" in
    ok) echo "fine"; exit 0 ;;
    refuse) echo "plan has no waves" >&2; exit 3 ;;
    stdout) printf '  reason on stdout \n'; exit 1 ;;
    hang) setsid sh -c 'echo $$ > "$0/doctor-child.pid"; exec sleep 30' "$state" &
          while [ ! -s "$state/doctor-child.pid" ]; do sleep 0.01; done
          sleep 30 ;;
  esac
  exit 9
fi
echo "$@" > "$state/dispatched"
echo "PYTHONPATH=${PYTHONPATH-unset}" >> "$state/dispatched"
i=0
while [ ! -e "$state/release" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done
)SH";

struct DispatchHome {
    platform::TempFolder tmp = platform::TempFolder::create("hy-dispatch").value();
    fs::path state = tmp.path();
    fs::path python = tmp.path() / "python3";
    DispatchHome() {
        write_file(python, FAKE_PYTHON);
        fs::permissions(python, fs::perms::owner_all);
        mode("ok");
    }
    void mode(const std::string& m) const { write_file(state / "mode", m); }
    std::vector<std::string> env() const {
        return {"HALCYRA_PYTHON= " + python.string() + " ", "FAKE_STATE=" + state.string(),
                "PYTHONPATH=/must/not/pass", "HALCYRA_DISPATCH_DOCTOR_TIMEOUT_SECS=3"};
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Reply dispatch(const Server& s, const std::string& body, const std::string& type = "application/json") {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!type.empty()) headers.emplace_back("Content-Type", type);
    return s.request("POST", "/api/scaffold/dispatch", headers, body);
}

const std::string PLAN = R"({"org":"acme","repo":"app","day":"2026-03-10","plan_id":"p1","artifact_id":"dispatch"})";

bool gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ScaffoldDispatch, DoctorThenDetachedDispatchOnePerPlan) {
    DispatchHome d;
    Server s("scaffold_home", d.env());
    auto r = dispatch(s, PLAN);
    ASSERT_EQ(r.status, 202) << r.body;
    auto keys = nlohmann::ordered_json::parse(r.body);
    std::vector<std::string> names;
    for (auto& [k, v] : keys.items()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"artifact_id", "door", "path", "pid", "status"}));
    EXPECT_EQ(keys["door"], "halcyra dispatch");
    fs::path file = fs::canonical(s.home() / "artifacts/acme/app/2026-03-10/plans/p1/plan.dispatch.toml");
    EXPECT_EQ(keys["path"], file.string());
    pid_t pid = keys["pid"].get<pid_t>();

    for (int i = 0; i < 500 && !fs::exists(d.state / "dispatched"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(slurp(d.state / "dispatched"), "dispatch " + file.string() + "\nPYTHONPATH=unset\n");

    // While it runs the plan cannot be dispatched again, in any body form.
    auto again = dispatch(s, "org=acme&repo=app&day=2026-03-10&plan_id=p1&artifact_id=dispatch", "");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body, R"({"error":"dispatch already running for this plan"})");

    // Once it ends the server reaps it and frees the plan.
    write_file(d.state / "release", "");
    EXPECT_TRUE(gone(pid));
    fs::remove(d.state / "release");
    auto later = dispatch(s, R"(["acme","app","2026-03-10","p1","dispatch"])", "application/json; charset=utf-8");
    EXPECT_EQ(later.status, 202) << later.body;
    write_file(d.state / "release", "");
}

TEST(ScaffoldDispatch, DoctorRefusalsAndTimeOut) {
    DispatchHome d;
    Server s("scaffold_home", d.env());
    struct Case {
        const char* mode;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"refuse", 400, R"({"door":"halcyra dispatch","error":"plan has no waves"})"},
        {"stdout", 400, R"({"door":"halcyra dispatch","error":"reason on stdout"})"},
        {"silent", 400, R"({"door":"halcyra dispatch","error":"dispatch doctor refused the plan"})"},
        {"hang", 504, R"({"error":"halcyra dispatch doctor timed out"})"},
    };
    for (const auto& c : cases) {
        d.mode(c.mode);
        auto r = dispatch(s, PLAN);
        EXPECT_EQ(r.status, c.status) << c.mode;
        EXPECT_EQ(r.body, c.body) << c.mode;
    }
    EXPECT_FALSE(fs::exists(d.state / "dispatched"));
    // The doctor that hung is gone with everything it started.
    std::ifstream pid_file(d.state / "doctor-child.pid");
    pid_t child = 0;
    ASSERT_TRUE(pid_file >> child);
    EXPECT_TRUE(gone(child));
    if (!gone(child)) ::kill(child, SIGKILL);
}

TEST(ScaffoldDispatch, RequestAndFileChecks) {
    DispatchHome d;
    Server s("scaffold_home", d.env());
    struct Case {
        std::string body;
        std::string type;
        int status;
        std::string error_start;
    };
    const Case cases[] = {
        {R"({"org":"acme","repo":"app","day":"2026-03-10","plan_id":"p1","artifact_id":"brief-1"})", "application/json",
         400, "artifact is not a dispatch file: brief-1 (brief)"},
        {R"({"org":"acme","repo":"app","day":"2026-03-10","plan_id":"p1","artifact_id":"Dispatch"})", "application/json",
         404, "artifact id not found: Dispatch"},
        {PLAN, "Application/JSON", 400, "missing field `org`"},
        {R"(["acme","app","2026-03-10","p1"])", "application/json", 400, "invalid length 4, expected struct DispatchForm with 5 elements"},
        {R"({"org":"a","org":"b","repo":"app","day":"d","plan_id":"p","artifact_id":"x"})", "application/json", 400,
         "duplicate field `org`"},
        {R"({"org":"acme","repo":"app","day":"2026-03-10","plan_id":"","artifact_id":"dispatch"})", "application/json",
         400, "manifest-backed scaffold plan not found: "},
    };
    for (const auto& c : cases) {
        auto r = dispatch(s, c.body, c.type);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(json::parse(r.body)["error"].get<std::string>().rfind(c.error_start, 0), 0u) << r.body;
    }
    // A link on the way to the dispatch file, even one back inside the plan.
    fs::path plan = s.home() / "artifacts/acme/app/2026-03-10/plans/p1";
    fs::rename(plan / "plan.dispatch.toml", plan / "real.dispatch.toml");
    fs::create_symlink(plan / "real.dispatch.toml", plan / "plan.dispatch.toml");
    auto linked = dispatch(s, PLAN);
    EXPECT_EQ(linked.body, R"({"error":"refusing symlinked scaffold dispatch path"})");
    EXPECT_FALSE(fs::exists(d.state / "dispatched"));
}

TEST(ScaffoldDispatch, Interpreter) {
    platform::TempFolder tmp = platform::TempFolder::create("hy-python").value();
    write_file(tmp.path() / "bin/python3", "#!/bin/sh\n");
    fs::permissions(tmp.path() / "bin/python3", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::vector<std::string> env;
        std::string error;
    };
    const Case cases[] = {
        {{"HALCYRA_PYTHON=  "}, "generation Python is not available (set HALCYRA_PYTHON or HALCYRA_RUNTIME_ROOT)"},
        {{"HALCYRA_PYTHON=python3", "HALCYRA_RUNTIME_ROOT=" + tmp.path().string()}, "generation Python must be an absolute path"},
        {{"HALCYRA_RUNTIME_ROOT= " + tmp.path().string() + " "},
         "generation Python is not executable: " + (tmp.path() / "bin/python3").string()},
        {{"HALCYRA_PYTHON=" + tmp.path().string()}, "generation Python is not a file: " + tmp.path().string()},
        {{"HALCYRA_PYTHON=/no/such/python"}, "generation Python is not available: /no/such/python"},
    };
    for (const auto& c : cases) {
        Server s("scaffold_home", c.env);
        auto r = dispatch(s, PLAN);
        EXPECT_EQ(r.status, 503) << c.error;
        EXPECT_EQ(json::parse(r.body)["error"], c.error);
    }
}

}  // namespace
}  // namespace hy::web::testing
