#include "scaffold/dispatch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include <platform/environment.hpp>
#include <reader/control_plane.hpp>
#include <reader/files.hpp>
#include <scaffold/store.hpp>
#include <scaffold/text.hpp>

#include "control/json_answer.hpp"
#include "scaffold/timeout_setting.hpp"
#include "scaffold/context.hpp"
#include "scaffold/form.hpp"

namespace hy::web::scaffold::api {

namespace fs = std::filesystem;
using nlohmann::json;
using store::ScaffoldError;

namespace {

constexpr const char* DOOR = "halcyra dispatch";
constexpr const char* BOOTSTRAP = "from halcyra_core.cli import main; import sys; raise SystemExit(main(sys.argv[1:]))";
const char* const FIELDS[] = {"org", "repo", "day", "plan_id", "artifact_id"};

// Each outside program has a time-out variable; the doctor's default is
// the 45 seconds the studio promises.
constexpr const char* DOCTOR_TIMEOUT_VAR = "HALCYRA_DISPATCH_DOCTOR_TIMEOUT_SECS";
constexpr std::size_t DOCTOR_OUTPUT_LIMIT = 65536;

struct DispatchForm {
    std::string fields[5];
};

std::chrono::milliseconds doctor_timeout() { return timeout_setting(DOCTOR_TIMEOUT_VAR, 45); }

std::string position_suffix(const std::string& body, std::size_t byte) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < byte && i < body.size(); ++i) {
        if (body[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::variant<DispatchForm, std::string> form_from_json(const std::string& body) {
    // Repeated members are an error; the parser would keep the last one.
    std::string duplicate;
    std::set<std::string> seen;
    auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && parsed.is_string()) {
            auto key = parsed.get<std::string>();
            bool known = std::find(std::begin(FIELDS), std::end(FIELDS), key) != std::end(FIELDS);
            if (known && !seen.insert(key).second && duplicate.empty()) duplicate = key;
        }
        return true;
    };
    json doc;
    try {
        doc = json::parse(body, watch);
    } catch (const json::parse_error& e) {
        return std::string(e.what()) + position_suffix(body, e.byte);
    }
    std::string end = position_suffix(body, body.size());
    if (!duplicate.empty()) return "duplicate field `" + duplicate + "`" + end;
    DispatchForm f;
    if (doc.is_array()) {
        if (doc.size() != 5) return "invalid length " + std::to_string(doc.size()) + ", expected struct DispatchForm with 5 elements" + end;
        for (std::size_t i = 0; i < 5; ++i) {
            if (!doc[i].is_string()) return "invalid type: expected a string" + end;
            f.fields[i] = doc[i].get<std::string>();
        }
        return f;
    }
    if (!doc.is_object()) return "invalid type: expected struct DispatchForm" + end;
    for (std::size_t i = 0; i < 5; ++i) {
        auto it = doc.find(FIELDS[i]);
        if (it == doc.end()) return "missing field `" + std::string(FIELDS[i]) + "`" + end;
        if (!it->is_string()) return "invalid type: expected a string" + end;
        f.fields[i] = it->get<std::string>();
    }
    return f;
}

std::variant<DispatchForm, std::string> form_from_urlencoded(const std::string& body) {
    auto read = read_form(body, {"org", "repo", "day", "plan_id", "artifact_id"},
                          {"org", "repo", "day", "plan_id", "artifact_id"});
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    DispatchForm f;
    for (std::size_t i = 0; i < 5; ++i) f.fields[i] = std::get<Form>(read).at(FIELDS[i]);
    return f;
}

bool json_body(const http::Request& req) {
    auto type = req.header("Content-Type");
    if (!type) return false;
    for (unsigned char c : *type) {
        if ((c < 32 || c > 126) && c != '\t') return false;
    }
    return type->find("application/json") != std::string_view::npos;
}

bool starts_with_components(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

// Plans with a doctor or a dispatch process running, so that one plan is
// never dispatched twice at once.
std::mutex& dispatching_mutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& dispatching() {
    static std::set<std::string> plans;
    return plans;
}

void release_plan(const std::string& key) {
    std::lock_guard lock(dispatching_mutex());
    dispatching().erase(key);
}

hy::platform::Environment child_environment() {
    auto env = hy::platform::current_environment();
    env.erase("PYTHONPATH");
    return env;
}

// Starts the real dispatch in a process group of its own, all streams on
// the null device. A thread of its own reaps it, so it never lingers as a
// zombie, and then frees the plan for another dispatch.
std::variant<pid_t, std::string> start_dispatch(const hy::platform::ChildSpec& invocation, const std::string& plan_key) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv_store{invocation.program};
    argv_store.insert(argv_store.end(), invocation.args.begin(), invocation.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env_store = hy::platform::to_envp(*invocation.environment);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, invocation.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::string(std::strerror(rc));
    std::thread([pid, plan_key] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        release_plan(plan_key);
    }).detach();
    return pid;
}

}  // namespace

bool dispatch_path_has_symlink(const fs::path& root, const fs::path& path) {
    if (!starts_with_components(path, root)) return true;
    struct stat st {};
    if (::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    fs::path current = root;
    auto p = path.begin();
    for (auto b = root.begin(); b != root.end(); ++b) {
        if (!b->empty()) ++p;
    }
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        current /= *p;
        if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

store::ScaffoldResult<fs::path> dispatch_artifact_file(const std::string& plan_root, const store::ScaffoldArtifact& a) {
    if (a.role != store::ScaffoldArtifactRole::Dispatch) {
        return ScaffoldError::rejected("artifact is not a dispatch file: " + a.id + " (" +
                                       std::string(store::role_name(a.role)) + ")");
    }
    const std::string& rel = a.relative_path;
    auto unsafe_name = [] { return ScaffoldError::unsafe_path("refusing unsafe or non-dispatch scaffold artifact path"); };
    const std::string suffix = ".dispatch.toml";
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos || rel.size() < suffix.size() ||
        rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return unsafe_name();
    }
    bool first = true;
    for (const auto& part : fs::path(rel)) {
        if (part.empty()) continue;
        if (part == ".." || (first && part == ".")) return unsafe_name();
        first = false;
    }
    if (a.path.empty() || a.path.front() != '/') return ScaffoldError::unsafe_path("refusing unsafe scaffold dispatch path");
    std::error_code ec;
    fs::path root = fs::canonical(plan_root, ec);
    if (ec) return ScaffoldError::io(ec.message());
    if (dispatch_path_has_symlink(root, fs::path(a.path))) {
        return ScaffoldError::unsafe_path("refusing symlinked scaffold dispatch path");
    }
    fs::path file = fs::canonical(a.path, ec);
    if (ec) return ScaffoldError::io(ec.message());
    if (!starts_with_components(file, root)) {
        return ScaffoldError::unsafe_path("refusing scaffold dispatch path outside the plan root");
    }
    if (!fs::is_regular_file(file, ec)) return ScaffoldError::unsafe_path("refusing missing scaffold dispatch file");
    return file;
}

std::variant<fs::path, std::string> generation_python() {
    auto setting = [](const char* name) -> std::optional<std::string> {
        auto v = hy::platform::process_env(name);
        if (!v || !store::is_valid_utf8(*v)) return std::nullopt;
        std::string t(store::trim(*v));
        if (t.empty()) return std::nullopt;
        return t;
    };
    std::string candidate;
    if (auto py = setting("HALCYRA_PYTHON")) {
        candidate = *py;
    } else if (auto root = setting("HALCYRA_RUNTIME_ROOT")) {
        candidate = *root + (root->back() == '/' ? "" : "/") + "bin/python3";
    } else {
        return std::string("generation Python is not available (set HALCYRA_PYTHON or HALCYRA_RUNTIME_ROOT)");
    }
    if (candidate.front() != '/') return std::string("generation Python must be an absolute path");
    std::string shown = hy::control::reader::lossy_path_text(candidate);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) return "generation Python is not available: " + shown;
    if (!S_ISREG(st.st_mode)) return "generation Python is not a file: " + shown;
    if ((st.st_mode & 0111) == 0) return "generation Python is not executable: " + shown;
    return fs::path(candidate);
}

hy::platform::ChildSpec dispatch_command(const fs::path& python, const fs::path& file, bool doctor) {
    hy::platform::ChildSpec invocation;
    invocation.program = python.string();
    invocation.args = {"-c", BOOTSTRAP, "dispatch"};
    if (doctor) invocation.args.push_back("--doctor");
    invocation.args.push_back(file.string());
    invocation.environment = child_environment();
    return invocation;
}

http::Response dispatch_plan(http::Request& req) {
    auto parsed = json_body(req) ? form_from_json(req.body) : form_from_urlencoded(req.body);
    if (auto* reason = std::get_if<std::string>(&parsed)) return control::json_error(400, *reason);
    const auto& f = std::get<DispatchForm>(parsed).fields;
    store::ScaffoldArtifactStore st(hy::control::reader::halcyra_home());
    auto ws = st.workspace(f[0], f[1], f[2], std::optional<std::string_view>(f[3]));
    if (!ws) return scaffold_error_response(ws.error());
    const store::ScaffoldArtifact* artifact = nullptr;
    for (const auto& a : ws->artifacts) {
        if (a.id == f[4]) {
            artifact = &a;
            break;
        }
    }
    if (!artifact) return scaffold_error_response(ScaffoldError::not_found(f[4]));
    auto file = dispatch_artifact_file(ws->plan_root, *artifact);
    if (!file) return scaffold_error_response(file.error());
    auto python = generation_python();
    if (auto* why = std::get_if<std::string>(&python)) return control::json_error(503, *why);

    std::string plan_key = ws->plan_root;
    {
        std::lock_guard lock(dispatching_mutex());
        if (!dispatching().insert(plan_key).second) {
            return control::json_error(409, "dispatch already running for this plan");
        }
    }
    auto doctor = dispatch_command(std::get<fs::path>(python), *file, true);
    doctor.timeout = doctor_timeout();
    doctor.label = "halcyra dispatch doctor";
    doctor.stdout_limit = DOCTOR_OUTPUT_LIMIT;
    doctor.stderr_limit = DOCTOR_OUTPUT_LIMIT;
    doctor.keep = hy::platform::OutputKeep::Oldest;
    // On a time-out the doctor and everything it started end with it.
    doctor.contain_descendants = true;
    doctor.kill_grace = std::chrono::milliseconds(1000);
    auto run = hy::platform::run_bounded(doctor);
    if (!run) {
        release_plan(plan_key);
        return control::json_error(503, "halcyra dispatch doctor failed to start: " + run.error().message);
    }
    if (run->timed_out) {
        release_plan(plan_key);
        return control::json_error(504, "halcyra dispatch doctor timed out");
    }
    if (!run->succeeded()) {
        release_plan(plan_key);
        std::string reason;
        if (!run->stderr_bytes.empty()) {
            reason = store::trim(store::lossy_utf8(run->stderr_bytes));
        } else if (!run->stdout_bytes.empty()) {
            reason = store::trim(store::lossy_utf8(run->stdout_bytes));
        }
        if (reason.empty()) reason = "dispatch doctor refused the plan";
        json out;
        out["door"] = DOOR;
        out["error"] = reason;
        return control::json_answer(400, out);
    }
    auto started = start_dispatch(dispatch_command(std::get<fs::path>(python), *file, false), plan_key);
    if (auto* why = std::get_if<std::string>(&started)) {
        release_plan(plan_key);
        return control::json_error(503, "halcyra dispatch failed to start: " + *why);
    }
    json out;
    out["artifact_id"] = artifact->id;
    out["door"] = DOOR;
    out["path"] = hy::control::reader::lossy_path_text(*file);
    out["pid"] = static_cast<std::uint32_t>(std::get<pid_t>(started));
    out["status"] = "accepted";
    return control::json_answer(202, out);
}

}  // namespace hy::web::scaffold::api
