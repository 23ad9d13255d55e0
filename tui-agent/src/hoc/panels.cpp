#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "hoc/panels.hpp"
#include "model/run_state.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace text = hy::control::text;

SettlementBoardCounts SettlementBoardCounts::from_snapshots(const std::vector<RunSnapshot>& snapshots,
                                                            std::uint64_t active, std::uint64_t stalled) {
    SettlementBoardCounts b;
    for (const auto& s : snapshots) {
        std::optional<std::string> verdict;
        if (const std::string* v = s.extra_text("settlement_verdict"); v && !text::trim(*v).empty())
            verdict = std::string(text::trim(*v));
        if (!verdict) {
            auto it = s.extra.find("settlement");
            if (it != s.extra.end() && it->second.is_object()) {
                auto vi = it->second.find("verdict");
                if (vi != it->second.end() && vi->is_string()) {
                    auto t = text::trim(vi->get_ref<const std::string&>());
                    if (!t.empty()) verdict = std::string(t);
                }
            }
        }
        std::string v = verdict ? text::ascii_lower(*verdict) : "";
        if (v == "finalized") { ++b.f; continue; }
        if (v == "failed") { ++b.x; continue; }
        if (v == "invalid") { ++b.x; ++b.invalid; continue; }
        if (v == "needs_attention") { ++b.n; continue; }
        std::string st = text::ascii_lower(s.state ? *s.state : s.status ? *s.status : "unknown");
        const std::string* live = s.extra_text("liveness");
        auto ec = s.extra.find("exit_code");
        if (hy::control::model::is_final_state(st) || st == "killed_by_operator" || st == "process_dead" ||
            st == "stalled" || (live && text::ascii_lower(*live) == "terminal") ||
            (ec != s.extra.end() && !ec->second.is_null()))
            ++b.n;
        else
            ++b.unclassified;
    }
    b.active = active;
    b.stalled = stalled;
    b.orphans = 0;
    b.total_settled = b.f + b.x + b.n;
    b.scope = "retained control_plane/runs snapshots";
    return b;
}

std::string SettlementBoardCounts::render_strip() const {
    const std::string dot = " \u00B7 ";
    return "settlement  f=" + std::to_string(f) + " x=" + std::to_string(x) + " n=" + std::to_string(n) +
           " (+invalid=" + std::to_string(invalid) + ")" + dot + "unclassified=" + std::to_string(unclassified) +
           dot + "active=" + std::to_string(active) + dot + "stalled=" + std::to_string(stalled) + dot +
           "orphans=" + std::to_string(orphans) + dot + "total_settled=" + std::to_string(total_settled) + dot +
           "scope: " + scope;
}

namespace mission_control {

namespace {

std::optional<Instant> rfc(const std::optional<std::string>& t) {
    if (!t) return std::nullopt;
    return text::parse_rfc3339(*t);
}

std::string skill_of(const RunSnapshot& s) { return s.skill ? *s.skill : s.mode ? *s.mode : "unknown"; }

std::optional<fs::path> report_or_root(const RunSnapshot& s) {
    if (s.latest_report) return fs::path(*s.latest_report);
    if (s.root) return fs::path(*s.root);
    return std::nullopt;
}

}  // namespace

std::vector<ActiveDispatch> active_dispatches_from_state(const ControlPlaneState& state, Instant now,
                                                         const std::optional<fs::path>& scope) {
    std::vector<ActiveDispatch> out;
    for (const auto& s : state.canonical_runs) {
        std::string_view trimmed_root = s.root ? text::trim(*s.root) : std::string_view{};
        if (scope && (trimmed_root.empty() || !same_path(fs::path(std::string(trimmed_root)), *scope))) continue;
        if (state::classify_run(s, now) != RunClass::Active) continue;
        ActiveDispatch d;
        d.run_id = s.run_id;
        d.agent = s.agent ? *s.agent : "unknown";
        d.skill = skill_of(s);
        if (const std::string* w = s.extra_text("wave")) d.wave = *w;
        d.started_at = s.started_at;
        auto started = rfc(s.started_at);
        d.age_label = started ? relative_age(*started, now) : "age unknown";
        if (auto hb = rfc(s.last_heartbeat)) {
            std::int64_t secs = text::whole_seconds_between(*hb, now);
            std::int64_t m = secs / 60;
            if (secs >= 1200) d.eta_label = "stalled " + std::to_string(m) + "m";
            else if (secs >= 60) d.eta_label = std::to_string(m) + "m since heartbeat";
            else d.eta_label = "fresh";
        } else {
            d.eta_label = "no heartbeat";
        }
        if (!trimmed_root.empty()) {
            fs::path p{std::string(trimmed_root)};
            std::string last;
            for (const auto& c : p)
                if (!c.empty()) last = c.string();
            // A trailing separator leaves an empty last component; the one
            // before it names the folder.
            d.root_label = (!last.empty() && last != "/" && text::is_valid_utf8(last)) ? last : std::string(trimmed_root);
            d.root = std::string(trimmed_root);
        } else {
            d.root_label = "root unknown";
        }
        out.push_back(std::move(d));
    }
    // Sorted by when the run started. Ordering by the label's text would put
    // "12m ago" before "3m ago"; runs without a start time come last.
    std::stable_sort(out.begin(), out.end(), [](const ActiveDispatch& a, const ActiveDispatch& b) {
        auto ta = rfc(a.started_at), tb = rfc(b.started_at);
        if (ta && tb) return *ta > *tb;
        return ta.has_value() && !tb.has_value();
    });
    return out;
}

std::vector<WaveSegment> wave_atlas_from_derived(const std::vector<DerivedRecord>& records,
                                                 const ControlPlaneState& state, Instant now) {
    struct Acc {
        std::uint64_t total = 0, completed = 0, failed = 0, active = 0;
    };
    std::map<std::string, Acc> acc;
    for (const auto& r : records) {
        std::string key;
        if (r.wave) key = *r.wave;
        else if (r.skill == "unknown") continue;
        else if (r.run_id == "unknown") key = r.skill;
        else key = r.skill + "/" + r.run_id.substr(0, r.run_id.find('-'));
        Acc& a = acc[key];
        ++a.total;
        bool failing = false, finishing = false;
        if (r.state) {
            std::string w = text::ascii_lower(*r.state);
            failing = w.find("fail") != std::string::npos || w.find("error") != std::string::npos;
            finishing = w.find("complete") != std::string::npos || w.find("done") != std::string::npos;
        }
        if (r.exit_code) {
            if (*r.exit_code != 0 || failing) ++a.failed;
            else ++a.completed;
        } else if (r.state) {
            if (failing) ++a.failed;
            else if (finishing) ++a.completed;
        }
    }
    for (const auto& s : state.canonical_runs) {
        const std::string* p = s.extra_text("prompt_id");
        if (!p) continue;
        auto c = state::classify_run(s, now);
        if (c != RunClass::Active && c != RunClass::Stalled) continue;
        Acc& a = acc[*p];
        ++a.active;
        ++a.total;
    }
    std::vector<WaveSegment> out;
    for (const auto& [key, a] : acc) {
        WaveSegment w{key, a.total, a.completed, a.failed, a.active, WaveState::Pending};
        if (a.active > 0) w.latest_state = WaveState::InProgress;
        else if (a.completed == 0 && a.failed > 0) w.latest_state = WaveState::Failed;
        else if (a.total > 0 && a.completed == a.total) w.latest_state = WaveState::Completed;
        else if (a.completed > 0 && a.completed < a.total) w.latest_state = WaveState::InProgress;
        out.push_back(std::move(w));
    }
    std::stable_sort(out.begin(), out.end(), [](const WaveSegment& a, const WaveSegment& b) {
        if (a.total != b.total) return a.total > b.total;
        return a.wave_id < b.wave_id;
    });
    if (out.size() > 8) out.resize(8);
    return out;
}

std::vector<AgentStatsRow> agent_stats_from_derived(const std::vector<DerivedRecord>& records) {
    struct Bucket {
        std::uint64_t runs = 0, completed = 0, failed = 0, duration_count = 0, model_known = 0;
        double duration_sum = 0;
    };
    std::map<std::string, Bucket> buckets;
    for (const auto& r : records) {
        Bucket& b = buckets[r.agent];
        ++b.runs;
        if (r.exit_code) (*r.exit_code == 0 ? b.completed : b.failed)++;
        if (r.duration_s) {
            b.duration_sum += *r.duration_s;
            ++b.duration_count;
        }
        if (r.model && !r.model->empty() && *r.model != "unknown") ++b.model_known;
    }
    std::vector<AgentStatsRow> rows;
    for (const auto& [name, b] : buckets) {
        AgentStatsRow row;
        row.agent = name;
        row.total_runs = b.runs;
        row.completed = b.completed;
        row.failed = b.failed;
        row.success_rate = b.runs ? static_cast<float>(b.completed) / static_cast<float>(b.runs) : 0.0f;
        row.model_known_rate = b.runs ? static_cast<float>(b.model_known) / static_cast<float>(b.runs) : 0.0f;
        if (b.duration_count) row.avg_duration_s = b.duration_sum / static_cast<double>(b.duration_count);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AgentStatsRow& a, const AgentStatsRow& b) {
        if (a.total_runs != b.total_runs) return a.total_runs > b.total_runs;
        return a.agent < b.agent;
    });
    return rows;
}

std::vector<SkillStatsRow> skill_stats_from_derived(const std::vector<DerivedRecord>& records) {
    struct Bucket {
        std::uint64_t inv = 0, completed = 0, failed = 0, duration_count = 0;
        double duration_sum = 0;
    };
    std::map<std::string, Bucket> buckets;
    for (const auto& r : records) {
        Bucket& b = buckets[r.skill];
        ++b.inv;
        if (r.exit_code) (*r.exit_code == 0 ? b.completed : b.failed)++;
        if (r.duration_s) {
            b.duration_sum += *r.duration_s;
            ++b.duration_count;
        }
    }
    std::vector<SkillStatsRow> rows;
    for (const auto& [name, b] : buckets) {
        SkillStatsRow row{name, b.inv, b.completed, b.failed, std::nullopt};
        if (b.duration_count) row.avg_duration_s = b.duration_sum / static_cast<double>(b.duration_count);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SkillStatsRow& a, const SkillStatsRow& b) {
        if (a.invocations != b.invocations) return a.invocations > b.invocations;
        return a.skill < b.skill;
    });
    return rows;
}

std::vector<FailureEntry> failure_board_from_derived(const std::vector<DerivedRecord>& records,
                                                     const ControlPlaneState& state, Instant now) {
    const Instant window_start = now - std::chrono::seconds(86'400);
    std::set<std::string> seen;
    std::vector<std::pair<std::optional<Instant>, FailureEntry>> candidates;
    for (const auto& r : records) {
        bool failure;
        if (r.exit_code) failure = *r.exit_code != 0;
        else {
            std::string w = r.state ? text::ascii_lower(*r.state) : "";
            failure = r.state && (w.find("fail") != std::string::npos || w.find("error") != std::string::npos);
        }
        if (!failure || r.timestamp < window_start) continue;
        if (r.run_id != "unknown") {
            if (seen.count(r.run_id)) continue;
            seen.insert(r.run_id);
        }
        FailureEntry e;
        e.run_id = r.run_id;
        e.agent = r.agent;
        e.skill = r.skill;
        e.reason = r.state ? *r.state : "exit_code " + std::to_string(*r.exit_code);
        e.occurred_at = text::format_rfc3339_utc(r.timestamp);
        e.age_label = relative_age(r.timestamp, now);
        e.source_path = r.source_path;
        candidates.emplace_back(r.timestamp, std::move(e));
    }
    for (const auto& s : state.canonical_runs) {
        if (state::classify_run(s, now) != RunClass::Failed) continue;
        std::optional<Instant> t;
        for (const char* k : {"completed_at", "settlement_at"}) {
            if (t) break;
            if (const std::string* v = s.extra_text(k)) t = text::parse_rfc3339(*v);
        }
        if (!t) t = rfc(s.updated_at);
        if (!t) t = rfc(s.started_at);
        if (t && *t < window_start) continue;
        if (seen.count(s.run_id)) continue;
        seen.insert(s.run_id);
        FailureEntry e;
        e.run_id = s.run_id;
        e.agent = s.agent ? *s.agent : "unknown";
        e.skill = skill_of(s);
        e.reason = s.last_error ? *s.last_error : s.status ? *s.status : s.state ? *s.state : "failed";
        if (t) {
            e.occurred_at = text::format_rfc3339_utc(*t);
            e.age_label = relative_age(*t, now);
        } else {
            e.age_label = "age unknown";
        }
        e.source_path = report_or_root(s);
        candidates.emplace_back(t, std::move(e));
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) return *a.first > *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<FailureEntry> out;
    for (auto& [t, e] : candidates) {
        if (out.size() == 20) break;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<ActionQueueItem> action_queue_from_inputs(const ControlPlaneState& state,
                                                      const std::vector<FailureEntry>& failures,
                                                      const std::vector<PolarizeInput>& polarize,
                                                      const std::vector<DerivedRecord>& records, Instant now) {
    std::vector<ActionQueueItem> items;
    for (const auto& s : state.canonical_runs) {
        if (state::classify_run(s, now) != RunClass::Stalled) continue;
        items.push_back({ActionQueueKind::StalledRun,
                         "resume " + s.run_id + " (" + (s.agent ? *s.agent : "unknown") + ")", report_or_root(s),
                         ActionPriority::High});
    }
    for (const auto& f : failures)
        items.push_back({ActionQueueKind::Failure, "investigate " + f.run_id + " (" + f.agent + " / " + f.skill + ")",
                         f.source_path, ActionPriority::Critical});
    for (const auto& p : polarize) {
        const char* label = p.verdict == PolarizeVerdict::Abort ? "abort" : p.verdict == PolarizeVerdict::Memo ? "memo" : "pass";
        ActionPriority pr = p.verdict == PolarizeVerdict::Abort   ? ActionPriority::Critical
                            : p.verdict == PolarizeVerdict::Memo ? ActionPriority::Normal
                                                                  : ActionPriority::High;
        items.push_back({ActionQueueKind::Polarize,
                         "polarize " + p.subject + " (" + label + " / score " + std::to_string(p.score) + ")",
                         p.report_path, pr});
    }
    std::vector<const DerivedRecord*> ready;
    for (const auto& r : records)
        if (r.exit_code && *r.exit_code == 0 && r.latest_report && text::whole_seconds_between(r.timestamp, now) < 43'200)
            ready.push_back(&r);
    std::stable_sort(ready.begin(), ready.end(),
                     [](const DerivedRecord* a, const DerivedRecord* b) { return a->timestamp > b->timestamp; });
    for (std::size_t i = 0; i < ready.size() && i < 5; ++i)
        items.push_back({ActionQueueKind::ReportReady, "open report " + ready[i]->run_id + " (" + ready[i]->agent + ")",
                         fs::path(*ready[i]->latest_report), ActionPriority::Normal});
    std::stable_sort(items.begin(), items.end(), [](const ActionQueueItem& a, const ActionQueueItem& b) {
        return static_cast<int>(a.priority) < static_cast<int>(b.priority);
    });
    if (items.size() > 12) items.resize(12);
    return items;
}

}  // namespace mission_control
}  // namespace hoc
