// run-lookout: one run's observation record as JSON, read straight from the
// control plane under a product home.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "reader/control_plane.hpp"
#include "text/rfc3339.hpp"
#include "text/unicode.hpp"

namespace {

using hy::control::model::RunStatus;

constexpr const char* USAGE = "run-lookout --home <halcyra-home> --run-id <id> [--json]\n";

int usage(const std::string& message = {}) {
    std::cerr << message << USAGE;
    return 2;
}

std::string process_truth(const std::optional<RunStatus>& run) {
    if (!run) return "unknown";
    if (run->is_terminal()) return "terminal";
    if (run->process_truth == "ghost" || run->process_truth == "live" || run->process_truth == "unknown") return run->process_truth;
    if (run->worker_alive == true) return "live";
    if (run->liveness == "pid_gone") return "ghost";
    return "unknown";
}

// Invalid UTF-8 sequences in an argument become U+FFFD.
std::string arg_text(const char* raw) {
    std::string s(raw);
    if (hy::control::text::is_valid_utf8(s)) return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += "\xEF\xBF\xBD";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> home, run_id;
    for (int i = 1; i < argc; ++i) {
        std::string a = arg_text(argv[i]);
        if (a == "-h" || a == "--help") return usage();
        if (a == "--json") continue;
        if (a == "--home") {
            if (i + 1 >= argc) return usage("run-lookout: --home requires a path\n");
            home = argv[++i];
        } else if (a == "--run-id") {
            if (i + 1 >= argc) return usage("run-lookout: --run-id requires an id\n");
            run_id = arg_text(argv[++i]);
        } else if (a.starts_with("-")) {
            return usage("run-lookout: unknown flag " + a + "\n");
        } else {
            return usage("run-lookout: unexpected argument " + a + "\n");
        }
    }
    if (!run_id || hy::control::text::trim(*run_id).empty()) return usage();

    namespace reader = hy::control::reader;
    auto plane = reader::ControlPlane::from_home(home ? std::filesystem::path(*home) : reader::halcyra_home());
    auto run = plane.derived_run(*run_id, hy::control::text::now_utc());

    nlohmann::json record = nlohmann::json::object();  // keys in byte order
    record["found"] = run.has_value();
    record["process_truth"] = process_truth(run);
    record["run"] = run ? hy::control::model::run_status_to_value(*run) : nlohmann::json(nullptr);
    record["run_id"] = *run_id;
    record["schema"] = "halcyra.run-observation.v1";
    record["source"] = "control_core_compute_view";
    record["terminal"] = run && run->is_terminal();
    record["worker_alive"] = run && run->worker_alive ? nlohmann::json(*run->worker_alive) : nlohmann::json(nullptr);
    record["writer_revalidation"] = "control_core_read";
    std::cout << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}
