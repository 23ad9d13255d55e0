#include "meterra/projection/run_collect.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "meterra/pricing_assembly.hpp"
#include "meterra/report/interpreter.hpp"
#include "platform/environment.hpp"

namespace meterra::projection {

namespace fs = std::filesystem;

namespace {

constexpr const char* PROVIDERS[] = {"claude", "codex", "grok", "kimi", "copilot", "agy"};
constexpr const char* SUPPORTED[] = {"agy", "omp", "grok", "kimi", "codex", "junie", "claude", "cursor", "copilot"};

// Runs inside the runtime's interpreter; it reaches the runtime only
// through what it imports.
constexpr const char* COLLECTOR_PROGRAM = R"PY(
import contextlib, importlib.util, io, json, os, sys
request = json.loads(sys.stdin.read())
import halcyra_core
telemetry = os.path.join(os.path.dirname(os.path.realpath(halcyra_core.__file__)), "runtime", "telemetry")
sys.path.insert(0, telemetry)
import fleet_engine

def load(name, rel):
    invocation = importlib.util.spec_from_file_location(name, os.path.join(telemetry, rel))
    module = importlib.util.module_from_spec(invocation)
    sys.modules[name] = module
    invocation.loader.exec_module(module)
    return module

quota = request.get("mode") == "quota"
rows = []
for name in request.get("agents", []):
    row = {"agent": name, "status": "ok", "detail": ""}
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            if name == "kimi":
                kimi = load("kimi_monitor", "kimi-monitor/kimi_monitor.py")
                config = kimi.load_config(None)
                code = kimi.cmd_once(config) if quota else kimi.cmd_archive(config)
                if code:
                    row.update(status="error", detail="kimi exit %d" % code)
            elif name == "agy":
                if quota:
                    agy = load("agy_monitor", "agy-monitor/agy_monitor.py")
                    if agy.cmd_once(agy.load_config(None)):
                        row.update(status="error", detail="no active agy session")
                else:
                    row.update(status="unavailable", detail="agy keeps estimated transcripts only; no token ledger")
            elif name in fleet_engine.FLEET_AGENTS:
                agent = fleet_engine.FLEET_AGENTS[name]
                if quota:
                    ok = name == "codex" and hasattr(fleet_engine, "refresh_native_quota") and \
                        fleet_engine.refresh_native_quota(name, agent.default_store, agent.quota_dir)
                    if not ok:
                        row.update(status="unavailable", detail="no native quota-window observation available")
                else:
                    code = fleet_engine.run(name, "once", agent.default_store, agent.quota_dir)
                    if code:
                        row.update(status="error", detail="engine exit %d" % code)
            else:
                row.update(status="unavailable", detail="unknown provider")
    except Exception as error:
        busy = getattr(fleet_engine, "TelemetryBusy", None)
        if busy is not None and isinstance(error, busy):
            row.update(status="skipped", detail="another collector owns this provider projection")
        else:
            row.update(status="error", detail=("%s: %s" % (type(error).__name__, error))[:200])
    rows.append(row)
sys.stdout.write(json.dumps(rows))
)PY";

std::mutex& run_guard() {
  static std::mutex m;
  return m;
}

std::vector<AgentCollect> timed_out_rows(const std::vector<std::string>& agents) {
  std::vector<AgentCollect> rows;
  for (const auto& a : agents) rows.push_back({a, "timeout", "collector did not finish"});
  return rows;
}

}  // namespace

std::string_view mode_text(CollectMode mode) { return mode == CollectMode::Quota ? "quota" : "local"; }

CollectOutcome CollectOutcome::skipped(CollectMode mode, std::string reason) {
  return {std::string(mode_text(mode)), false, std::move(reason), {}};
}

std::optional<std::vector<AgentCollect>> parse_collect_rows(std::string_view text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!doc.is_array()) return std::nullopt;
  std::vector<AgentCollect> rows;
  for (const auto& r : doc) {
    AgentCollect row;
    if (r.is_array()) {
      if (r.size() != 3 || !r[0].is_string() || !r[1].is_string() || !r[2].is_string()) return std::nullopt;
      row = {r[0], r[1], r[2]};
    } else if (r.is_object()) {
      for (const char* k : {"agent", "status", "detail"}) {
        if (!r.contains(k) || !r[k].is_string()) return std::nullopt;
      }
      row = {r["agent"], r["status"], r["detail"]};
    } else {
      return std::nullopt;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

AgentCollect collect_provider_now(const fs::path& home, std::string_view key) {
  static const ProviderKind KINDS[] = {ProviderKind::Claude, ProviderKind::Codex,   ProviderKind::Grok,
                                       ProviderKind::Kimi,   ProviderKind::Copilot, ProviderKind::Antigravity};
  std::optional<ProviderKind> kind;
  for (auto k : KINDS) {
    if (provider_key(k) == key) kind = k;
  }
  if (!kind) return {std::string(key), "unavailable", "unknown provider"};
  SharedArgs shared;
  shared.no_progress = true;
  shared.offline = true;
  auto days = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400;
  return collect_provider(home, key, IsoDate::from_days_since_epoch(days),
                          [&](const std::optional<IsoDate>& since, const std::optional<IsoDate>& until) {
                            return load_window(*kind, shared, since, until);
                          });
}

CollectOutcome run_collect(const fs::path& home, CollectMode mode, const std::vector<std::string>& agents,
                           std::uint64_t timeout_seconds, const ProviderCollect& providers) {
  std::unique_lock guard(run_guard(), std::try_to_lock);
  if (!guard) return CollectOutcome::skipped(mode, "a collection is already running");
  // A child that closes its input early must not end this process.
  ::signal(SIGPIPE, SIG_IGN);

  hy::platform::ChildSpec invocation = usage::telemetry_python();
  invocation.args = {"-c", COLLECTOR_PROGRAM};
  (*invocation.environment)["HALCYRA_HOME"] = home.string();
  nlohmann::ordered_json request;
  request["agents"] = agents;
  request["mode"] = mode_text(mode);
  invocation.stdin_data = request.dump();
  invocation.timeout = std::chrono::seconds(std::clamp<std::uint64_t>(timeout_seconds, 1, 86400));
  invocation.label = "usage collector";
  invocation.stdout_limit = COLLECTOR_OUTPUT_LIMIT;
  invocation.stderr_limit = 1;  // drained, not used
  invocation.keep = hy::platform::OutputKeep::Oldest;
  invocation.kill_grace = std::chrono::milliseconds(500);  // time for the keeper to clear up
  invocation.contain_descendants = true;

  CollectOutcome child{std::string(mode_text(mode)), false, "collector could not start", {}};
  if (auto run = hy::platform::run_bounded(invocation)) {
    std::optional<std::vector<AgentCollect>> rows;
    bool over = run->stdout_bytes.size() >= COLLECTOR_OUTPUT_LIMIT && run->output_truncated;
    if (run->succeeded() && !over) rows = parse_collect_rows(run->stdout_bytes);
    child = rows ? CollectOutcome{std::string(mode_text(mode)), true, "", std::move(*rows)}
                 : CollectOutcome{std::string(mode_text(mode)), true, "collector failed or timed out",
                                  timed_out_rows(agents)};
  }
  if (mode == CollectMode::Quota) return child;

  (void)usage_meterra::pricing_map();
  std::vector<AgentCollect> provider_rows;
  for (const char* key : PROVIDERS) provider_rows.push_back(providers(home, key));
  std::vector<AgentCollect> fallback = child.agents;
  if (fallback.empty()) {
    for (const auto& a : agents) {
      fallback.push_back({a, "error", child.reason.empty() ? "collector did not finish" : child.reason});
    }
  }
  CollectOutcome out{"local", true, "", {}};
  for (const auto& name : agents) {
    auto p = std::find_if(provider_rows.begin(), provider_rows.end(), [&](const AgentCollect& r) { return r.agent == name; });
    if (p != provider_rows.end()) {
      out.agents.push_back({name, p->status, p->detail});
      continue;
    }
    auto f = std::find_if(fallback.begin(), fallback.end(), [&](const AgentCollect& r) { return r.agent == name; });
    out.agents.push_back(f != fallback.end() ? *f : AgentCollect{name, "error", "collector did not finish"});
  }
  return out;
}

CollectOutcome refresh_quota(const fs::path& home, const std::vector<std::string>& agents) {
  std::vector<std::string> kept;
  for (const auto& a : agents) {
    if (std::find(std::begin(SUPPORTED), std::end(SUPPORTED), a) != std::end(SUPPORTED)) kept.push_back(a);
  }
  if (kept.empty()) return CollectOutcome::skipped(CollectMode::Quota, "no supported provider requested");
  return run_collect(home, CollectMode::Quota, kept, 45);
}

}  // namespace meterra::projection
