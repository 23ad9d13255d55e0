#include "reader/absorb.hpp"

#include "model/lenient.hpp"
#include "model/merge.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

const json::Node* object_member(const json::Node& v, std::string_view key) {
    const json::Node* m = v.find(key);
    return m && m->is_object() ? m : nullptr;
}

}  // namespace

void absorb_status(std::vector<RunStatus>& runs, RunStatus incoming) {
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        if (it->run_id == incoming.run_id) {
            RunStatus existing = std::move(*it);
            runs.erase(it);
            runs.push_back(model::merge_status(std::move(existing), std::move(incoming)));
            return;
        }
    }
    runs.push_back(std::move(incoming));
}

std::optional<model::SettlementVerdict> settlement_verdict(std::string_view text) {
    return model::lenient_settlement_verdict(json::Node{std::string(text)});
}

std::optional<model::SettlementTui> settlement_tui(std::string_view text) {
    return model::lenient_settlement_tui(json::Node{std::string(text)});
}

std::optional<std::uint64_t> json_u64(const json::Node& value) { return model::coerce_u64_value(value); }

std::string nested_string(const json::Node& payload, std::string_view key) {
    const json::Node* settlement = object_member(payload, "settlement");
    if (!settlement) return {};
    const json::Node* v = settlement->find(key);
    if (!v || !v->as_string()) return {};
    return *v->as_string();
}

std::optional<std::int64_t> parse_nonnegative_i64(std::string_view text) {
    std::string_view s = text::trim(text);
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    auto v = model::coerce_int_value(json::Node{std::string(s)});
    if (!v || *v < 0) return std::nullopt;
    return v;
}

std::string text_of(const json::Node& obj, std::string_view key) {
    const json::Node* v = obj.find(key);
    if (!v || !v->as_string()) return {};
    return *v->as_string();
}

std::string nonempty_text(const json::Node& obj, std::string_view key, std::string_view fallback_key) {
    std::string v = text_of(obj, key);
    if (!v.empty()) return v;
    return text_of(obj, fallback_key);
}

std::optional<bool> flag_of(const json::Node& obj, std::string_view key) {
    const json::Node* v = obj.find(key);
    if (!v) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&v->value)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> int_of(const json::Node& obj, std::string_view key) {
    const json::Node* v = obj.find(key);
    if (!v) return std::nullopt;
    return model::coerce_int_value(*v);
}

bool has_trimmed_text(const json::Node& obj, std::string_view key) {
    const json::Node* v = obj.find(key);
    return v && v->as_string() && !text::trim(*v->as_string()).empty();
}

void enrich_run_status(RunStatus& status, const json::Node& payload, const ProcessProbe* probe) {
    static const json::Node EMPTY{json::Object{}};
    const json::Node& p = payload.is_object() ? payload : EMPTY;

    if (probe) {
        if (status.is_terminal()) {
            status.worker_alive = false;
        } else if (status.worker_pid || status.worker_pgid) {
            bool worker = (status.worker_pid && process_alive(*probe, *status.worker_pid)) ||
                          (status.worker_pgid && process_alive(*probe, *status.worker_pgid));
            if (!status.owner_pid) {
                status.worker_alive = worker;
            } else {
                bool owner = process_alive(*probe, *status.owner_pid);
                status.worker_alive = worker && owner;
                if (!*status.worker_alive) {
                    status.health = "stalled";
                    status.liveness = "pid_gone";
                    status.recovery_required = true;
                }
            }
        }
    }

    const json::Node* settlement = object_member(p, "settlement");
    if (!status.settlement_verdict && settlement) {
        if (const json::Node* v = settlement->find("verdict"); v && v->as_string()) {
            status.settlement_verdict = settlement_verdict(*v->as_string());
        }
    }
    if (!status.settlement_tui && settlement) {
        if (const json::Node* v = settlement->find("tui"); v && v->as_string()) {
            status.settlement_tui = settlement_tui(*v->as_string());
        }
    }
    if (status.settlement_reason.empty()) status.settlement_reason = nested_string(p, "reason");
    if (status.settlement_source.empty()) status.settlement_source = nested_string(p, "source");
    if (status.settlement_at.empty()) status.settlement_at = nested_string(p, "settled_at");
    if (status.settlement_claim_digest.empty()) status.settlement_claim_digest = nested_string(p, "claim_digest");
    if (!status.settlement_waived && settlement) status.settlement_waived = flag_of(*settlement, "waived");
    if (!status.settlement_revision && settlement) {
        if (const json::Node* v = settlement->find("revision")) status.settlement_revision = json_u64(*v);
    }

    const json::Node* lifecycle = object_member(p, "lifecycle");
    if (!status.recovery_required && lifecycle) {
        status.recovery_required = flag_of(*lifecycle, "recovery_required").value_or(false);
    }

    {
        const json::Node* controls = object_member(p, "controls");
        bool finished = status.is_terminal();
        auto pick = [&](std::string_view key, std::string_view lifecycle_key) -> std::optional<bool> {
            if (controls) {
                if (auto v = flag_of(*controls, key)) return v;
            }
            if (lifecycle) return flag_of(*lifecycle, lifecycle_key);
            return std::nullopt;
        };
        model::RunControls c;
        c.await = pick("await", "await").value_or(!finished);
        c.stop = pick("stop", "stop").value_or(!finished && status.worker_alive.value_or(false));
        if (auto r = pick("retry", "resume")) {
            c.retry = *r;
        } else {
            c.retry = finished && (status.skill == "marbles" || has_trimmed_text(p, "prompt") ||
                                   has_trimmed_text(p, "file"));
        }
        c.native_resume_candidate = status.native_resume_candidate();
        status.controls = std::move(c);
    }
}

}  // namespace hy::control::reader
