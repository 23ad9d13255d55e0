#include "synthetic_home.hpp"

#include <fstream>
#include <string>

#include "text/rfc3339.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;
using hy::control::text::format_rfc3339_utc;
using hy::control::text::now_utc;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string ago(std::size_t seconds) { return format_rfc3339_utc(now_utc() - std::chrono::seconds{seconds}); }

const char* const STATES[] = {"running", "completed", "failed", "stalled", "created", "settled", "paused"};
const char* const AGENTS[] = {"claude", "codex", "gemini", "kimi"};

std::string snapshot(const std::string& id, std::size_t i) {
    return R"({"run_id":")" + id + R"(","state":")" + STATES[i % 7] + R"(","agent":")" + AGENTS[i % 4] +
           R"(","skill":"implement","mode":"solo","root":"/work/repo)" + std::to_string(i % 17) +
           R"(","operator_session":"s","latest_report":"","latest_transcript":"","last_error":"","updated_at":")" +
           ago(i * 7) + R"(","started_at":")" + ago(i * 7 + 600) +
           R"(","health":"active","source":"snapshot","lock_present":false,"owner_pid":)" + std::to_string(900000 + i) +
           R"(,"settlement_verdict":")" + (i % 3 == 0 ? "finalized" : "") + R"("})";
}

}  // namespace

void build_synthetic_home(const fs::path& home, const HomeShape& shape) {
    fs::path cp = home / "control_plane";
    for (std::size_t i = 0; i < shape.runs; ++i) {
        std::string id = "run-" + std::to_string(i);
        switch (i % 6) {
            case 0:
            case 1:
                write(cp / "runs" / (id + ".json"), snapshot(id, i));
                write(cp / "runtime_runs" / id / "meta.json",
                      R"({"run_id":")" + id + R"(","worker_pid":")" + std::to_string(800000 + i) + R"("})");
                break;
            case 2:
                write(cp / "runtime_runs" / id / "meta.json",
                      R"({"run_id":")" + id + R"(","status":"running","agent":"codex","updated_at":")" + ago(i) + "\"}");
                break;
            case 3:
                write(cp / "lifecycle_runs" / id / "state.json",
                      R"({"run_id":")" + id + R"(","status":")" + STATES[i % 7] +
                          R"(","workflow":"deliver","stages":[{"id":"plan","status":"completed"}],"baton":{"next_stage":"build"}})");
                break;
            case 4:
                write(home / "artifacts" / ("w" + std::to_string(i % 13)) / (id + ".meta.json"),
                      R"({"run_id":")" + id + R"(","status":"running","skill_code":"impl","updated_at":")" + ago(i * 3) +
                          "\"}");
                break;
            default:
                if (i % 12 == 5) {
                    write(home / "locks" / (id + ".lock"), "run_id=" + id + "\nstatus=running\nstarted=" + ago(i) + "\n");
                } else {
                    write(home / "marbles" / id / "state.json",
                          R"({"run_id":")" + id + R"(","status":"running","updated_at":")" + ago(i) +
                              R"(","loops":[{"report":"r.md","transcript":"t.log"}]})");
                }
        }
    }

    std::size_t per_segment = shape.event_lines / shape.segments;
    for (std::size_t s = 0; s < shape.segments; ++s) {
        std::string text = R"({"ts":"","run_id":"","kind":"stream.segment","message":"","payload":{"schema":"halcyra.event-stream-segment.v1","epoch":"bench","generation":)" +
                           std::to_string(s) + "}}\n";
        for (std::size_t k = 0; k < per_segment; ++k) {
            std::size_t n = s * per_segment + k;
            text += R"({"ts":")" + ago((shape.event_lines - n) % 5000) + R"(","run_id":"run-)" +
                    std::to_string(n % shape.runs) + R"(","kind":"state","message":"tick","payload":{"state":"running","heartbeat_at":")" +
                    ago(n % 3000) + R"(","worker_pid":")" + std::to_string(700000 + n % 997) + "\"}}\n";
        }
        bool active = s + 1 == shape.segments;
        write(active ? cp / "events.jsonl" : cp / "events_archive" / ("events-" + std::to_string(s) + ".jsonl"), text);
    }
}

}  // namespace bench
