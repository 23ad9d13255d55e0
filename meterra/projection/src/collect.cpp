#include "meterra/projection/projection.hpp"

namespace meterra::projection {

namespace {

std::string compact(IsoDate d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", d.year, unsigned(d.month), unsigned(d.day));
  return buf;
}

IsoDate plus_days(IsoDate d, std::int64_t n) { return IsoDate::from_days_since_epoch(d.days_since_epoch() + n); }

}  // namespace

AgentCollect collect_provider(const std::filesystem::path& home, std::string_view key, IsoDate today,
                              const WindowLoader& load) {
  AgentCollect row{std::string(key), "error", ""};
  bool codex = key == "codex";
  std::filesystem::path folder = home / "telemetry" / std::string(key);
  IsoDate seal_day = plus_days(today, -2);
  std::vector<WindowSession> prior_sessions;
  auto prior = prior_seal(folder / "meterra-sealed.json", prior_sessions);
  std::vector<WindowSession> sealed;
  if (!prior || prior->days_since_epoch() > seal_day.days_since_epoch()) {
    auto loaded = load(std::nullopt, seal_day);
    if (!loaded) return row.detail = "meterra adapter failed", row;
    sealed = merge_sessions({}, *loaded, codex);
  } else if (prior->days_since_epoch() == seal_day.days_since_epoch()) {
    sealed = std::move(prior_sessions);
  } else {
    auto loaded = load(plus_days(*prior, 1), seal_day);
    if (!loaded) return row.detail = "meterra adapter failed", row;
    sealed = merge_sessions(std::move(prior_sessions), *loaded, codex);
  }
  auto live = load(plus_days(today, -1), std::nullopt);
  if (!live) return row.detail = "meterra adapter failed", row;
  auto all = merge_sessions(sealed, *live, codex);
  if (!write_atomic(folder, "meterra-sealed.json", encode_sealed_file(compact(seal_day), sealed)) ||
      !write_atomic(folder, "meterra-sessions.json", encode_sessions_file(all)))
    return row.detail = "meterra projection could not be recorded", row;
  row.status = "ok";
  if (all.empty()) row.detail = "store has no measured sessions";
  return row;
}

}  // namespace meterra::projection
