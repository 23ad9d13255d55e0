#include <unistd.h>

#include "meterra/antigravity/antigravity.hpp"
#include "meterra/claude/loader.hpp"
#include "meterra/codex/report.hpp"
#include "meterra/codex/speed.hpp"
#include "meterra/copilot/loader.hpp"
#include "meterra/grok/grok.hpp"
#include "meterra/kimi/kimi.hpp"
#include "meterra/logger.hpp"
#include "meterra/pricing_assembly.hpp"
#include "meterra/progress.hpp"
#include "meterra/projection/projection.hpp"

namespace meterra::projection {

namespace {

std::optional<std::string> compact(const std::optional<IsoDate>& d) {
  if (!d) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", d->year, unsigned(d->month), unsigned(d->day));
  return std::string(buf);
}

}  // namespace

std::optional<std::vector<WindowSession>> load_window(ProviderKind provider, const SharedArgs& shared,
                                                      const std::optional<IsoDate>& since,
                                                      const std::optional<IsoDate>& until) {
  SharedArgs args = shared;
  args.since = compact(since);
  args.until = compact(until);
  const PricingMap& pricing = usage_meterra::pricing_map();
  std::string_view key = provider_key(provider);
  const char* label = provider == ProviderKind::Claude ? "Claude"
                      : provider == ProviderKind::Kimi ? "Kimi"
                      : provider == ProviderKind::Copilot ? "GitHub Copilot CLI"
                                                          : nullptr;
  bool visible = label && log_level() != std::optional<std::uint8_t>(0) && ::isatty(STDOUT_FILENO) && !args.no_progress;
  UsageLoadProgress progress(visible);
  if (label) progress.set_state(label, LoadProgressState::Loading);
  std::optional<std::vector<WindowSession>> out;
  auto entries_of = [&](auto&& loaded, bool price_here) {
    if (loaded) out = sessions_from_entries(key, *loaded, price_here, since, until, &pricing);
  };
  switch (provider) {
    case ProviderKind::Claude: {
      auto r = claude::load_entries_inner(args);
      if (r) out = sessions_from_entries(key, r->entries, false, since, until, &pricing);
      break;
    }
    case ProviderKind::Grok: entries_of(grok::load_entries(args, &pricing), false); break;
    case ProviderKind::Kimi: entries_of(kimi::load_entries_inner(args, &pricing), false); break;
    case ProviderKind::Copilot: entries_of(copilot::load_entries_inner(args, &pricing), true); break;
    case ProviderKind::Antigravity: {
      auto load = antigravity::load_entries_inner(args, &pricing);
      out = sessions_from_entries(key, load.entries, false, since, until, &pricing);
      break;
    }
    case ProviderKind::Codex: {
      auto groups = codex::load_groups(args);
      if (!groups) break;
      auto homes = codex::codex_home_paths();
      std::uint8_t tier =
          homes ? codex::default_codex_service_tier(codex::detect_codex_service_tier(*homes)) : codex::TIER_STANDARD;
      out = codex_sessions(*groups, tier, pricing);
      break;
    }
  }
  if (label) progress.set_state(label, out ? LoadProgressState::Loaded : LoadProgressState::Failed);
  progress.stop();
  return out;
}

}  // namespace meterra::projection
