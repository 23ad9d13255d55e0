#include "meterra/report/recovery.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "flight.hpp"

#include <text/rfc3339.hpp>

#include "meterra/report/interpreter.hpp"

namespace usage::recovery {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* PARSER_SOURCES[] = {"telemetry.py", "harness_usage.py", "agent_stream.py",
                                          "failure_attribution.py"};

// Runs inside the runtime's interpreter; its package comes from PYTHONPATH.
constexpr const char* RECOVERY_SCRIPT = R"PY(
import json, sys
from halcyra_core.telemetry import run_telemetry_from_meta
def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()
for item in json.loads(sys.stdin.read()):
    run_id = item["run_id"]
    emit({"run_id": run_id, "event": "started"})
    try:
        with open(item["meta"], encoding="utf-8") as f:
            meta = json.loads(f.read())
    except (OSError, UnicodeDecodeError, ValueError):
        emit({"run_id": run_id, "error_code": "metadata_read_failed"})
        continue
    if not isinstance(meta, dict):
        emit({"run_id": run_id, "error_code": "metadata_invalid"})
        continue
    try:
        emit({"run_id": run_id, "telemetry": run_telemetry_from_meta(meta, transcript=item["transcript"])})
    except Exception:
        emit({"run_id": run_id, "error_code": "parser_failed"})
)PY";

struct Measured {
    Version version;
    Json telemetry;
    std::set<std::string> carried;
};

struct Entry {
    Version version;
    std::optional<Measured> measured;
    std::optional<std::string> error;
    Clock::time_point checked_at;
    bool complete = false;
};

struct Cache {
    std::mutex mutex;
    std::optional<std::string> refreshed_at;
    std::optional<std::string> last_error;
    std::map<std::string, Entry> entries;
    bool refreshing = false;
};

std::mutex& scopes_mutex() {
    static std::mutex m;
    return m;
}
std::map<fs::path, std::shared_ptr<Cache>>& scopes() {
    static std::map<fs::path, std::shared_ptr<Cache>> map;
    return map;
}

bool usage_settled(const UsageRun& r) { return r.tokens.tokens_total.is_number_unsigned(); }
bool cost_settled(const UsageRun& r) { return r.cost.amount.is_number(); }

bool is_unknown_marker(const Json& v) {
    return v.is_object() && v.contains("value") && v["value"].is_string() && v["value"] == "unknown";
}

bool complete_row(const Json& t) {
    if (!t.is_object()) return false;
    auto usage = t.find("usage");
    auto cost = t.find("cost");
    if (usage == t.end() || !usage->is_object() || cost == t.end() || !cost->is_object()) return false;
    auto total = usage->find("tokens_total");
    auto amount = cost->find("amount");
    bool usage_ok = total != usage->end() && (total->is_number_unsigned() || is_unknown_marker(*total));
    bool cost_ok = amount != cost->end() && (amount->is_number() || is_unknown_marker(*amount));
    return usage_ok && cost_ok;
}

// Measured usage rows were built from the run's own measurement.
bool measured_run(const fs::path& meta) {
    auto text = read_regular_file(meta, META_LIMIT);
    if (!text) return false;
    Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_object()) return false;
    auto m = doc.find("measured_usage");
    auto u = doc.find("usage");
    return m != doc.end() && m->is_object() && (u == doc.end() || !u->is_object());
}

void apply(const Json& t, UsageRun& row) {
    std::optional<std::string> model;
    if (auto m = t.find("model"); m != t.end() && m->is_string() && valid_model_name(m->get_ref<const std::string&>())) {
        model = m->get<std::string>();
    }
    auto usage = t.find("usage");
    bool positive = usage != t.end() && usage->is_object() && usage->contains("tokens_total") &&
                    (*usage)["tokens_total"].is_number_unsigned() && (*usage)["tokens_total"].get<std::uint64_t>() != 0;
    if (!model && !positive) return;
    if (!usage_settled(row) && usage != t.end() && usage->is_object()) row.tokens = usage_from(&*usage);
    if (auto cost = t.find("cost"); !cost_settled(row) && cost != t.end() && cost->is_object()) {
        row.cost = cost_from(&*cost);
    }
    if (auto list = t.find("unpricedModels"); list != t.end() && list->is_array()) {
        row.unpricedModels.clear();
        for (const auto& m : *list) {
            if (m.is_string()) row.unpricedModels.push_back(m.get<std::string>());
        }
    }
    if (auto src = t.find("telemetry_source"); src != t.end() && src->is_string() && !src->get_ref<const std::string&>().empty()) {
        row.telemetry_source = src->get<std::string>();
    }
    if (model) row.model = *model;
}

std::string fallback_code(const Batch& b) {
    if (b.timed_out) return "timeout";
    if (!b.error) return "incomplete_evidence";
    return "batch_failed";
}

using Flight = usage::Flight<Cache, &Cache::refreshing>;

void refresh(std::shared_ptr<Flight> flight, std::vector<Job> queue) {
    Batch batch = recover(queue);
    Cache& cache = *flight->cache;
    std::lock_guard lock(cache.mutex);
    std::string fallback = fallback_code(batch);
    bool only_started = batch.timed_out && !batch.started.empty();
    for (const auto& job : queue) {
        const std::string& id = job.run_id;
        if (only_started && !batch.started.count(id) && !batch.telemetry.count(id) && !batch.errors.count(id)) continue;
        std::optional<Json> t;
        if (auto it = batch.telemetry.find(id); it != batch.telemetry.end()) {
            t = std::move(it->second);
            batch.telemetry.erase(it);
        }
        bool complete = t && complete_row(*t);
        std::optional<std::string> error;
        if (auto it = batch.errors.find(id); it != batch.errors.end()) {
            error = it->second;
            batch.errors.erase(it);
        } else if (!complete) {
            error = fallback;
        }
        std::optional<Entry> previous;
        if (auto it = cache.entries.find(id); it != cache.entries.end()) {
            previous = std::move(it->second);
            cache.entries.erase(it);
        }
        std::optional<Measured> measured;
        if (!t) {
            if (previous) measured = std::move(previous->measured);
        } else {
            std::set<std::string> carried;
            if (previous && previous->measured && previous->measured->version.meta == job.version.meta) {
                const Measured& old = *previous->measured;
                for (const char* field : {"usage", "cost"}) {
                    if (known(*t, field) || !known(old.telemetry, field)) continue;
                    (*t)[field] = old.telemetry[field];
                    bool same_inputs = old.version == job.version && !old.carried.count(field);
                    if (!same_inputs) carried.insert(field);
                }
            }
            if (known(*t, "usage") || known(*t, "cost")) measured = Measured{job.version, std::move(*t), std::move(carried)};
        }
        if (cache.entries.size() >= MAX_ENTRIES) cache.entries.erase(cache.entries.begin());
        cache.entries.emplace(id, Entry{job.version, std::move(measured), std::move(error), Clock::now(), complete});
    }
    cache.refreshed_at = hy::control::text::format_rfc3339_utc(hy::control::text::now_utc());
    cache.last_error = batch.error;
}

}  // namespace

std::optional<FileStamp> stamp(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp s;
    s.len = static_cast<std::uint64_t>(st.st_size);
    s.modified = std::make_pair(static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return s;
}

Generation Generation::read() {
    Generation g;
    g.source_dir = source_core_dir();
    for (const char* name : PARSER_SOURCES) {
        g.stamps.push_back(g.source_dir ? stamp(*g.source_dir / "halcyra_core" / name) : std::nullopt);
    }
    g.python = telemetry_python().program;
    return g;
}

bool known(const Json& t, std::string_view field) {
    if (!t.is_object()) return false;
    if (field == "usage") {
        auto u = t.find("usage");
        return u != t.end() && u->is_object() && u->contains("tokens_total") && (*u)["tokens_total"].is_number_unsigned();
    }
    if (field == "cost") {
        auto c = t.find("cost");
        return c != t.end() && c->is_object() && c->contains("amount") && (*c)["amount"].is_number();
    }
    return false;
}

void read_batch_output(std::string_view output, const std::vector<Job>& jobs, Batch& batch) {
    std::set<std::string> asked;
    for (const auto& j : jobs) asked.insert(j.run_id);
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t nl = output.find('\n', start);
        std::string_view piece = output.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? output.size() + 1 : nl + 1;
        Json v = Json::parse(piece, nullptr, false);
        if (!v.is_object()) continue;
        auto id = v.find("run_id");
        if (id == v.end() || !id->is_string() || !asked.count(id->get<std::string>())) continue;
        std::string run = id->get<std::string>();
        if (auto e = v.find("event"); e != v.end() && e->is_string() && *e == "started") {
            batch.started.insert(run);
        } else if (auto t = v.find("telemetry"); t != v.end() && t->is_object()) {
            batch.telemetry[run] = *t;
        } else if (auto c = v.find("error_code"); c != v.end() && c->is_string() &&
                   (*c == "metadata_read_failed" || *c == "metadata_invalid" || *c == "parser_failed")) {
            batch.errors[run] = c->get<std::string>();
        }
    }
}

Batch recover(const std::vector<Job>& jobs, std::chrono::milliseconds deadline) {
    Batch batch;
    hy::platform::ChildSpec invocation = telemetry_python();
    invocation.args = {"-c", RECOVERY_SCRIPT};
    nlohmann::ordered_json input = nlohmann::ordered_json::array();
    for (const auto& j : jobs) {
        nlohmann::ordered_json item;
        item["meta"] = j.meta.string();
        item["run_id"] = j.run_id;
        item["transcript"] = j.transcript.string();
        input.push_back(std::move(item));
    }
    invocation.stdin_data = input.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    invocation.timeout = deadline;
    invocation.label = "transcript recovery";
    invocation.stdout_limit = OUTPUT_LIMIT;
    invocation.stderr_limit = 1;
    invocation.keep = hy::platform::OutputKeep::Oldest;
    invocation.kill_grace = std::chrono::milliseconds(500);
    invocation.contain_descendants = true;
    auto run = hy::platform::run_bounded(invocation);
    if (!run) {
        batch.error = "Transcript recovery could not start";
        return batch;
    }
    if (run->timed_out) {
        batch.error = "Transcript recovery timed out; recorded measurements are preserved";
        batch.timed_out = true;
    } else if (!run->succeeded()) {
        batch.error = "Transcript recovery process failed (exit " +
                      std::to_string(run->clean ? run->termination_status : -1) + ")";
    }
    if (run->stdout_bytes.size() >= OUTPUT_LIMIT && run->output_truncated) {
        batch.error = "Transcript recovery output exceeded its bound";
    }
    read_batch_output(run->stdout_bytes, jobs, batch);
    if (!batch.error && !batch.errors.empty()) {
        batch.error = "Transcript recovery failed for " + std::to_string(batch.errors.size()) +
                      " source(s); see failure_reasons";
    }
    return batch;
}

UsageRecovery project(const fs::path& runtime_runs, std::vector<UsageRun>& rows) {
    UsageRecovery summary;
    std::vector<Job> jobs;
    std::optional<Generation> generation;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UsageRun& row = rows[i];
        if (usage_settled(row) && cost_settled(row)) continue;
        fs::path dir = runtime_runs / row.run_id;
        if (measured_run(dir / "meta.json")) continue;
        auto meta = stamp(dir / "meta.json");
        auto transcript = stamp(dir / "transcript.log");
        if (!meta || !transcript || transcript->len == 0) continue;
        if (!generation) generation = Generation::read();
        jobs.push_back({row.run_id, dir / "meta.json", dir / "transcript.log", {*generation, *meta, *transcript}, i});
    }
    if (jobs.empty()) return summary;

    std::shared_ptr<Cache> cache;
    {
        std::lock_guard lock(scopes_mutex());
        auto& map = scopes();
        if (auto it = map.find(runtime_runs); it != map.end()) {
            cache = it->second;
        } else {
            if (map.size() >= MAX_SCOPES) {
                auto idle = std::find_if(map.begin(), map.end(), [](const auto& e) { return e.second.use_count() == 1; });
                if (idle == map.end()) {
                    summary.unavailable_runs = jobs.size();
                    summary.last_error = "Transcript recovery is busy; recorded usage remains available";
                    return summary;
                }
                map.erase(idle);
            }
            cache = std::make_shared<Cache>();
            map.emplace(runtime_runs, cache);
        }
    }

    std::lock_guard lock(cache->mutex);
    std::vector<Job> queue;
    auto now = Clock::now();
    for (auto& job : jobs) {
        auto it = cache->entries.find(job.run_id);
        if (it == cache->entries.end()) {
            queue.push_back(std::move(job));
            continue;
        }
        const Entry& entry = it->second;
        if (entry.measured && entry.measured->version.meta == job.version.meta && job.index < rows.size()) {
            UsageRun& row = rows[job.index];
            bool usage_open = !usage_settled(row), cost_open = !cost_settled(row);
            apply(entry.measured->telemetry, row);
            ++summary.cached_runs;
            std::vector<std::string> stale;
            for (auto [field, open] : {std::pair{"usage", usage_open}, std::pair{"cost", cost_open}}) {
                if (!open || !known(entry.measured->telemetry, field)) continue;
                if (entry.measured->version == job.version && !entry.measured->carried.count(field)) continue;
                stale.push_back(field);
            }
            if (!stale.empty()) {
                ++summary.stale_runs;
                summary.stale_fields[job.run_id] = std::move(stale);
            }
        }
        bool current = entry.version == job.version;
        auto waited = now > entry.checked_at ? now - entry.checked_at : Clock::duration::zero();
        bool due = !current || (!entry.complete && waited >= std::chrono::seconds(60));
        if (entry.error) ++summary.failure_reasons[*entry.error];
        if (due) {
            queue.push_back(std::move(job));
        } else if (!entry.measured) {
            ++summary.unavailable_runs;
        }
    }
    summary.pending_runs = queue.size();
    std::stable_sort(queue.begin(), queue.end(), [&](const Job& a, const Job& b) {
        auto failed = [&](const Job& j) {
            auto it = cache->entries.find(j.run_id);
            return it != cache->entries.end() && it->second.error.has_value();
        };
        return std::make_pair(failed(a), a.version.transcript.len) < std::make_pair(failed(b), b.version.transcript.len);
    });
    if (queue.size() > MAX_BATCH) queue.resize(MAX_BATCH);
    if (!queue.empty() && !cache->refreshing) {
        cache->refreshing = true;
        try {
            auto flight = std::make_shared<Flight>();
            flight->cache = cache;
            std::thread([flight = std::move(flight), queue = std::move(queue)]() mutable {
                flight->armed = true;
                pthread_setname_np(pthread_self(), "usage-transcrip");
                try {
                    refresh(std::move(flight), std::move(queue));
                } catch (...) {
                    // The flight still clears `refreshing`; entries stay.
                }
            }).detach();
        } catch (...) {
            cache->refreshing = false;
            cache->last_error = "Background transcript recovery could not start";
        }
    }
    summary.refreshing = cache->refreshing;
    summary.refreshed_at = cache->refreshed_at;
    summary.last_error = cache->last_error;
    return summary;
}

}  // namespace usage::recovery
