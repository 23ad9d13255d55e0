#include <algorithm>
#include <cctype>
#include <set>

#include "meterra/cost.hpp"
#include "meterra/pricing.hpp"
#include "meterra/codex/speed.hpp"
#include "meterra/projection/projection.hpp"

namespace meterra::projection {

namespace {

std::uint64_t sat(std::uint64_t a, std::uint64_t b) { return saturating_add(a, b); }
std::uint64_t sub0(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::uint64_t cache_writes(const TokenUsageRaw& u) {
  return u.cache_creation
             ? sat(u.cache_creation->ephemeral_5m_input_tokens, u.cache_creation->ephemeral_1h_input_tokens)
             : u.cache_creation_input_tokens;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!is_hex(s[i])) {
      return false;
    }
  }
  return true;
}

std::string remove_suffix(std::string s, std::string_view suffix) {
  if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
    s.erase(s.size() - suffix.size());
  return s;
}

}  // namespace

std::string_view provider_key(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::Claude: return "claude";
    case ProviderKind::Codex: return "codex";
    case ProviderKind::Grok: return "grok";
    case ProviderKind::Kimi: return "kimi";
    case ProviderKind::Copilot: return "copilot";
    case ProviderKind::Antigravity: return "agy";
  }
  return "";
}

bool valid_model_name(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  if (t.empty()) return false;
  std::string lower(t);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "unknown" || lower == "pending" || lower == "none" || lower == "null") return false;
  if (lower.size() >= 12 && lower.compare(lower.size() - 12, 12, "-cli-default") == 0) return false;
  if (lower.find("_source:") != std::string::npos) return false;
  return t.find_first_of("&<>(){}") == std::string_view::npos;
}

std::string session_key(std::string_view provider, std::string_view session_id) {
  std::size_t cut = session_id.find_last_of("/\\");
  std::string stem(cut == std::string_view::npos ? session_id : session_id.substr(cut + 1));
  stem = remove_suffix(remove_suffix(remove_suffix(stem, ".jsonl"), ".json"), ".zst");
  if (provider == "codex" && stem.size() >= 36) {
    std::string_view tail = std::string_view(stem).substr(stem.size() - 36);
    bool boundary = stem.size() == 36 || stem[stem.size() - 37] == '-' || stem[stem.size() - 37] == '/';
    if (boundary && is_uuid(tail)) return std::string(tail);
  }
  return stem;
}

std::string stamp_text(std::string_view text, TimestampMs ms) {
  if (parse_ts_timestamp(text)) return std::string(text);
  if (ms < MIN_ZONED_MS || ms > MAX_ZONED_MS) return "1970-01-01T00:00:00Z";
  std::string full = format_rfc3339_millis(ms);  // YYYY-MM-DDTHH:MM:SS.mmmZ
  return full.substr(0, 19) + "Z";
}

std::string dominant(const std::map<std::string, std::uint64_t>& model_tokens) {
  const std::string* best = nullptr;
  std::uint64_t most = 0;
  for (const auto& [name, tokens] : model_tokens) {
    if (!valid_model_name(name)) continue;
    // Ascending names: a later equal count is the greater name and wins.
    if (!best || tokens >= most) {
      best = &name;
      most = tokens;
    }
  }
  return best ? *best : std::string();
}

std::vector<WindowSession> sessions_from_entries(std::string_view key, const std::vector<LoadedEntry>& entries,
                                                 bool price_here, const std::optional<IsoDate>& since,
                                                 const std::optional<IsoDate>& until, const PricingMap* pricing) {
  std::map<std::string, std::vector<const LoadedEntry*>> groups;
  for (const auto& e : entries) {
    if (e.timestamp < MIN_ZONED_MS || e.timestamp > MAX_ZONED_MS) continue;
    std::int64_t days = e.timestamp >= 0 ? e.timestamp / 86'400'000 : -((-e.timestamp + 86'399'999) / 86'400'000);
    if (since && days < since->days_since_epoch()) continue;
    if (until && days > until->days_since_epoch()) continue;
    std::string session = e.entry.session_id ? *e.entry.session_id : (e.session ? *e.session : std::string());
    groups[session_key(key, session)].push_back(&e);
  }
  std::vector<WindowSession> out;
  for (const auto& [id, list] : groups) {
    WindowSession s;
    s.id = id;
    s.events = 0;
    const LoadedEntry* latest = nullptr;
    bool any_unpriced_mark = false;
    std::set<std::string> marked;
    bool all_reported = true;
    double computed = 0.0, reported = 0.0;
    for (const LoadedEntry* e : list) {
      const TokenUsageRaw& u = e->entry.message.usage;
      std::uint64_t writes = cache_writes(u);
      s.input = sat(s.input, u.input_tokens);
      s.output = sat(s.output, u.output_tokens);
      s.cache_read = sat(s.cache_read, u.cache_read_input_tokens);
      s.cache_write = sat(s.cache_write, writes);
      std::uint64_t entry_total = sat(sat(sat(u.input_tokens, u.output_tokens), u.cache_read_input_tokens), writes);
      const std::string* model = e->pricing_model ? &*e->pricing_model
                                                  : (e->entry.message.model ? &*e->entry.message.model : nullptr);
      if (model && !model->empty()) s.model_tokens[*model] += entry_total;
      s.events = sat(s.events, e->request_count && *e->request_count ? *e->request_count : 1);
      if (!latest || e->timestamp >= latest->timestamp) latest = e;
      if (e->missing_pricing_model) {
        any_unpriced_mark = true;
        if (valid_model_name(*e->missing_pricing_model)) marked.insert(*e->missing_pricing_model);
      }
      if (e->has_reported_cost) reported += e->reported_cost_usd;
      else all_reported = false;
      computed += e->cost_usd;
    }
    s.events = std::max<std::uint64_t>(s.events, 1);
    s.total = sat(sat(sat(s.input, s.cache_read), s.cache_write), s.output);
    if (any_unpriced_mark) {
      s.cost_source = "estimated:meterra";
      s.unpriced_models.assign(marked.begin(), marked.end());
    } else if (!price_here) {
      s.cost_amount = all_reported ? reported : computed;
      s.cost_source = all_reported ? "provider_reported" : "estimated:meterra";
    } else {
      double sum = 0.0;
      bool priced_here = false, unpriceable = false;
      std::set<std::string> unpriced;
      for (const LoadedEntry* e : list) {
        if (e->has_reported_cost) {
          sum += e->reported_cost_usd;
          continue;
        }
        priced_here = true;
        const std::optional<std::string>& model = e->pricing_model ? e->pricing_model : e->entry.message.model;
        if (!model || !pricing) {
          unpriceable = true;
          continue;
        }
        auto price = pricing->find_at(*model, e->timestamp);
        if (!price) price = pricing->find(*model);
        if (!price) {
          if (valid_model_name(*model)) unpriced.insert(*model);
          else unpriceable = true;
          continue;
        }
        const TokenUsageRaw& u = e->entry.message.usage;
        sum += double(u.input_tokens) * price->input_cost_per_token + double(u.output_tokens) * price->output_cost_per_token +
               double(u.cache_read_input_tokens) * price->cache_read_input_token_cost +
               double(cache_writes(u)) * price->cache_creation_input_token_cost;
      }
      if (unpriceable || !unpriced.empty()) {
        s.cost_source = "estimated:meterra";
        s.unpriced_models.assign(unpriced.begin(), unpriced.end());
      } else {
        s.cost_amount = sum;
        s.cost_source = priced_here ? "estimated:meterra" : "provider_reported";
      }
    }
    s.model = dominant(s.model_tokens);
    s.recorded_at = stamp_text(latest->entry.timestamp, latest->timestamp);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<WindowSession> codex_sessions(const codex::CodexGroups& groups, std::uint8_t tier,
                                          const PricingMap& pricing) {
  std::vector<WindowSession> out;
  for (const auto& [key, g] : groups) {
    WindowSession s;
    s.id = session_key("codex", key);
    s.cache_read = g.cached_input_tokens;
    s.cache_write = g.cache_write_input_tokens;
    s.output = g.output_tokens;
    s.input = sub0(g.input_tokens, sat(g.cached_input_tokens, g.cache_write_input_tokens));
    s.total = sat(sat(sat(s.input, s.cache_read), s.cache_write), s.output);
    for (const auto& [model, m] : g.models) {
      if ((sat(m.input_tokens, m.output_tokens) != 0 || m.total_tokens != 0) && !pricing.find(model))
        s.unpriced_models.push_back(model);
      std::uint64_t own = sat(sat(sat(sub0(m.input_tokens, sat(m.cached_input_tokens, m.cache_write_input_tokens)),
                                      m.cached_input_tokens),
                                  m.cache_write_input_tokens),
                              m.output_tokens);
      s.model_tokens[model] += own;
    }
    if (s.unpriced_models.empty()) {
      double cost = 0.0;
      for (const auto& [model, m] : g.models) {
        if (!m.timestamped.empty()) {
          for (const auto& [at, bucket] : m.timestamped)
            if (auto price = pricing.find_at(model, at)) cost += codex::calculate_codex_usage_cost(bucket, *price, tier);
        } else if (auto price = pricing.find(model)) {
          cost += codex::calculate_codex_usage_cost(m.as_timestamped_view(), *price, tier);
        }
      }
      s.cost_amount = cost;
    }
    s.cost_source = "estimated:meterra";
    s.model = dominant(s.model_tokens);
    s.recorded_at = stamp_text(g.last_timestamp.value_or(""), 0);
    s.events = 1;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace meterra::projection
