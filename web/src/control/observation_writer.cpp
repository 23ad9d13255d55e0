#include "control/observation_writer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/child_process.hpp"

namespace hy::web::control {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> real_path(const fs::path& p) {
    std::error_code ec;
    auto r = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return r;
}

// Component by component, so "/a/bc" does not lie under "/a/b".
bool lies_under(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string error_class(const platform::Error& e) {
    switch (e.kind) {
        case platform::ErrorKind::NotFound: return "entity not found";
        case platform::ErrorKind::PermissionDenied: return "permission denied";
        default: return "other error";
    }
}

}  // namespace

std::optional<RevalidationWriter> writer_setting(const platform::EnvLookup& env) {
    auto program = env("HY_RUN_OBSERVATION_WRITER");
    if (program && *program == "off") return std::nullopt;
    RevalidationWriter w{"halcyra", std::chrono::milliseconds(30000)};
    double s = env_seconds(env, "HY_RUN_OBSERVATION_WRITER_TIMEOUT_SECONDS", 30.0);
    // A day at most: a longer wait holds a child for nothing.
    w.timeout = std::chrono::milliseconds(static_cast<long long>(std::min(s, 86400.0) * 1000.0));
    return w;
}

bool valid_writer_run_id(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (!alnum(id.front())) return false;
    return std::all_of(id.begin() + 1, id.end(), [&](char c) { return alnum(c) || c == '.' || c == '-' || c == '_'; });
}

std::string invoke_python_revalidation(const fs::path& control_plane, const std::string& run_id,
                                       const std::optional<RevalidationWriter>& writer) {
    if (!writer) return "disabled_for_test";
    if (!valid_writer_run_id(run_id)) return "invalid_run_id";
    fs::path trimmed = control_plane;
    if (!trimmed.empty() && !trimmed.has_filename()) trimmed = trimmed.parent_path();
    if (!trimmed.has_parent_path() || trimmed.parent_path() == trimmed) return "invalid_control_plane_home";
    fs::path home = trimmed.parent_path();

    std::string program;
    fs::path as_path(writer->program);
    bool bare = !writer->program.empty() && writer->program.find('/') == std::string::npos;
    if (bare) {
        if (writer->program != "halcyra") return "invalid_writer_name";
        program = writer->program;
    } else {
        if (writer->program.empty() || writer->program.front() != '/') return "invalid_writer_path";
        struct stat st {};
        if (::lstat(writer->program.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return "invalid_writer_path";
        auto resolved = real_path(as_path);
        if (!resolved) return "invalid_writer_path";
        std::error_code ec;
        if (!fs::is_regular_file(*resolved, ec)) return "invalid_writer_path";
        auto real_home = real_path(home);
        if (!real_home) return "invalid_writer_home";
        if (!lies_under(*resolved, *real_home)) return "invalid_writer_scope";
        program = resolved->string();
    }

    auto runs_root = real_path(control_plane / "runtime_runs");
    if (!runs_root) return "invalid_run_scope";
    auto run_dir = real_path(*runs_root / run_id);
    std::error_code ec;
    if (!run_dir || !fs::is_directory(*run_dir, ec) || !lies_under(*run_dir, *runs_root) ||
        run_dir->filename().string() != run_id)
        return "invalid_run_scope";

    platform::ChildSpec invocation;
    invocation.program = program;
    invocation.args = {"control-plane-revalidate", "--run-id", run_id, "--json"};
    auto env = platform::current_environment();
    env["HALCYRA_HOME"] = home.string();
    invocation.environment = std::move(env);
    invocation.timeout = writer->timeout;
    invocation.label = "observation writer";
    // The writer's output is not read; keep only a little of it.
    invocation.stdout_limit = 4096;
    invocation.stderr_limit = 4096;
    invocation.kill_grace = std::chrono::milliseconds(0);
    auto ran = platform::run_bounded(invocation);
    if (!ran) return "writer_unavailable_" + error_class(ran.error());
    if (ran->timed_out) return "writer_timeout";
    if (ran->clean && ran->termination_status == 0) return "ok";
    return "writer_exit_" + std::to_string(ran->clean ? ran->termination_status : -1);
}

RunObservationV1 observe_once(const hy::control::reader::ControlPlane& plane, const std::string& run_id,
                              const std::optional<RevalidationWriter>& writer) {
    std::string outcome = invoke_python_revalidation(plane.control_plane(), run_id, writer);
    std::optional<hy::control::model::RunStatus> run;
    try {
        run = plane.derived_run(run_id, hy::control::text::now_utc());
    } catch (...) {
        return RunObservationV1::from_run(plane.control_plane(), run_id, std::nullopt, "reader_task_failed");
    }
    return RunObservationV1::from_run(plane.control_plane(), run_id, std::move(run), std::move(outcome));
}

}  // namespace hy::web::control
