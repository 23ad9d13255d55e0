#include "reader/quarantine.hpp"

#include <algorithm>
#include <set>

#include "text/rfc3339.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

std::string family_of(const std::string& run_id) {
    for (std::string_view mark : {"-research-", "-marbles-"}) {
        auto pos = run_id.find(mark);
        if (pos != std::string::npos) return run_id.substr(0, pos);
    }
    return run_id;
}

}  // namespace

bool is_pytest_temp_path(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string_view comp = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (comp.size() >= 10 && comp.rfind("pytest-of-", 0) == 0 && text::is_valid_utf8(comp)) return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}

bool path_has_test_provenance(std::string_view path) {
    if (is_pytest_temp_path(path)) return true;
    std::string copy(path);
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return copy.find("/artifacts/local/test_") != std::string::npos;
}

bool run_has_test_provenance(const model::RunStatus& run) {
    if (run.agent == "doctor-smoke" && run.mode == "doctor") return true;
    for (const std::string* p : {&run.root, &run.latest_report, &run.latest_transcript}) {
        if (!p->empty() && path_has_test_provenance(*p)) return true;
    }
    return false;
}

bool event_has_test_provenance(const model::Event& event, const std::filesystem::path& home) {
    if (is_pytest_temp_path(home.native())) return false;
    const auto& p = event.payload;
    if (!p.is_object() || p.empty()) return false;
    auto str = [&](const char* key) -> const std::string* {
        auto it = p.find(key);
        return it != p.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* agent = str("agent");
    const std::string* mode = str("mode");
    if (agent && mode && *agent == "doctor-smoke" && *mode == "doctor") return true;
    for (const char* key : {"root", "source_dir", "report", "transcript", "meta"}) {
        if (const std::string* v = str(key); v && path_has_test_provenance(*v)) return true;
    }
    return false;
}

void quarantine_test_runs(std::vector<model::RunStatus>& runs) {
    std::set<std::string> families;
    for (const auto& r : runs) {
        if (run_has_test_provenance(r)) families.insert(family_of(r.run_id));
    }
    if (families.empty()) return;
    std::erase_if(runs, [&](const model::RunStatus& r) {
        for (const auto& f : families) {
            if (r.run_id == f) return true;
            if (r.run_id.size() > f.size() && r.run_id.compare(0, f.size(), f) == 0 && r.run_id[f.size()] == '-') {
                return true;
            }
        }
        return false;
    });
}

void sort_recent_first(std::vector<model::RunStatus>& runs) {
    std::vector<std::pair<text::Instant, std::size_t>> keys;
    keys.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        keys.emplace_back(text::parse_rfc3339(runs[i].updated_at).value_or(text::Instant{}), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<model::RunStatus> sorted;
    sorted.reserve(runs.size());
    for (const auto& [t, i] : keys) sorted.push_back(std::move(runs[i]));
    runs = std::move(sorted);
}

}  // namespace hy::control::reader
