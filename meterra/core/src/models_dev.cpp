#include "meterra/models_dev.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <utf8proc.h>

#include "meterra/json_record.hpp"
#include "meterra/logger.hpp"
#include "meterra/snapshots.hpp"

namespace meterra {

namespace {

using json::element;
using Err = std::optional<JsonError>;
constexpr auto LAST = json::RepeatedKeys::LastWins;

template <class T, class Reader>
Err opt(std::optional<T>& out, element v, Reader read) {
  return json::read_optional(out, v, read);
}

Result<std::vector<std::string>, JsonError> read_strings(element v) {
  if (!v.is_array()) return json::invalid_type(v, "a sequence");
  std::vector<std::string> out;
  for (auto item : simdjson::dom::array(v)) {
    auto s = json::read_string(item);
    if (!s) return s.error();
    out.push_back(std::move(s.value()));
  }
  return out;
}

Result<ModelsDevTierBound, JsonError> read_bound(element v) {
  static constexpr std::array<std::string_view, 2> keys{"type", "size"};
  ModelsDevTierBound out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevTierBound", [&](std::size_t i, element x) -> Err {
    return i == 0 ? opt(out.type, x, json::read_string) : opt(out.size, x, json::read_u64);
  }, LAST);
  if (err) return *err;
  return out;
}

Result<ModelsDevCostTier, JsonError> read_tier(element v) {
  static constexpr std::array<std::string_view, 5> keys{"input", "output", "cache_read", "cache_write", "tier"};
  ModelsDevCostTier out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevCostTier", [&](std::size_t i, element x) -> Err {
    switch (i) {
      case 0: return opt(out.input, x, json::read_f64);
      case 1: return opt(out.output, x, json::read_f64);
      case 2: return opt(out.cache_read, x, json::read_f64);
      case 3: return opt(out.cache_write, x, json::read_f64);
      default: return opt(out.tier, x, read_bound);
    }
  }, LAST);
  if (err) return *err;
  return out;
}

Result<std::vector<ModelsDevCostTier>, JsonError> read_tiers(element v) {
  if (!v.is_array()) return json::invalid_type(v, "a sequence");
  std::vector<ModelsDevCostTier> out;
  for (auto item : simdjson::dom::array(v)) {
    auto t = read_tier(item);
    if (!t) return t.error();
    out.push_back(std::move(t.value()));
  }
  return out;
}

Result<ModelsDevCost, JsonError> read_cost(element v) {
  static constexpr std::array<std::string_view, 5> keys{"input", "output", "cache_read", "cache_write", "tiers"};
  ModelsDevCost out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevCost", [&](std::size_t i, element x) -> Err {
    switch (i) {
      case 0: return opt(out.input, x, json::read_f64);
      case 1: return opt(out.output, x, json::read_f64);
      case 2: return opt(out.cache_read, x, json::read_f64);
      case 3: return opt(out.cache_write, x, json::read_f64);
      default: return opt(out.tiers, x, read_tiers);
    }
  }, LAST);
  if (err) return *err;
  return out;
}

Result<ModelsDevLimit, JsonError> read_limit(element v) {
  static constexpr std::array<std::string_view, 1> keys{"context"};
  ModelsDevLimit out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevLimit",
                               [&](std::size_t, element x) -> Err { return opt(out.context, x, json::read_u64); }, LAST);
  if (err) return *err;
  return out;
}

Result<ModelsDevModalities, JsonError> read_modalities(element v) {
  static constexpr std::array<std::string_view, 2> keys{"input", "output"};
  ModelsDevModalities out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevModalities", [&](std::size_t i, element x) -> Err {
    return opt(i == 0 ? out.input : out.output, x, read_strings);
  }, LAST);
  if (err) return *err;
  return out;
}

Result<ModelsDevModel, JsonError> read_model(element v) {
  static constexpr std::array<std::string_view, 5> keys{"id", "cost", "limit", "modalities", "exactOnly"};
  ModelsDevModel out;
  auto err = json::read_record(v, keys, {}, "struct ModelsDevModel", [&](std::size_t i, element x) -> Err {
    switch (i) {
      case 0: return opt(out.id, x, json::read_string);
      case 1: return opt(out.cost, x, read_cost);
      case 2: return opt(out.limit, x, read_limit);
      case 3: return opt(out.modalities, x, read_modalities);
      default: return opt(out.exact_only, x, json::read_bool);
    }
  }, LAST);
  if (err) return *err;
  return out;
}

Result<ModelsDevModels, JsonError> read_models(element v) {
  if (!v.is_object()) return json::invalid_type(v, "a map");
  ModelsDevModels out;
  for (auto field : simdjson::dom::object(v)) {
    auto m = read_model(field.value);
    if (!m) return m.error();
    out.insert_or_assign(std::string(field.key), std::move(m.value()));
  }
  return out;
}

Result<ModelsDevProvider, JsonError> read_provider(element v) {
  static constexpr std::array<std::string_view, 2> keys{"id", "models"};
  static constexpr std::array<bool, 2> required{false, true};
  ModelsDevProvider out;
  auto err = json::read_record(v, keys, required, "struct ModelsDevProvider", [&](std::size_t i, element x) -> Err {
    if (i == 0) return opt(out.id, x, json::read_string);
    auto m = read_models(x);
    if (!m) return m.error();
    out.models = std::move(m.value());
    return std::nullopt;
  }, LAST);
  if (err) return *err;
  return out;
}

std::optional<element> member(element v, std::string_view key) {
  if (!v.is_object()) return std::nullopt;
  std::optional<element> found;
  for (auto field : simdjson::dom::object(v))
    if (field.key == key) found = field.value;  // the last one counts
  return found;
}

bool has_object_models(element v) {
  auto m = member(v, "models");
  return m && m->is_object();
}

bool has_numeric_cost(element v) {
  auto cost = member(v, "cost");
  if (!cost || !cost->is_object()) return false;
  auto in = member(*cost, "input"), out = member(*cost, "output");
  return in && out && in->is_number() && out->is_number();
}

bool is_zero(double v) { return v == 0.0; }

}  // namespace

std::optional<LongContextRates> ModelsDevCost::long_context_tier() const {
  if (!tiers) return std::nullopt;
  const ModelsDevCostTier* best = nullptr;
  for (const auto& t : *tiers) {
    if (!t.tier || !t.tier->type || *t.tier->type != "context" || !t.tier->size || *t.tier->size == 0) continue;
    if (!best || *t.tier->size < *best->tier->size) best = &t;
  }
  if (!best) return std::nullopt;
  auto per_token = [](const std::optional<double>& v) -> std::optional<double> {
    if (!v) return std::nullopt;
    return *v / 1'000'000.0;
  };
  return LongContextRates{*best->tier->size, per_token(best->input), per_token(best->output),
                          per_token(best->cache_write), per_token(best->cache_read)};
}

std::optional<ModelsDevDocument> parse_models_dev_json(std::string_view text) {
  simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size(), true).get(root)) return std::nullopt;
  if (!root.is_object()) return std::nullopt;
  simdjson::dom::object obj(root);
  bool catalogue = false;
  for (auto field : obj) catalogue = catalogue || has_object_models(field.value);
  if (catalogue) {
    ModelsDevProviders doc;
    for (auto field : obj) {
      if (!has_object_models(field.value)) return std::nullopt;
      auto p = read_provider(field.value);
      if (!p) return std::nullopt;
      doc.providers.insert_or_assign(std::string(field.key), std::move(p.value()));
    }
    return ModelsDevDocument{std::move(doc)};
  }
  for (auto field : obj)
    if (!has_numeric_cost(field.value)) return std::nullopt;
  auto models = read_models(root);
  if (!models) return std::nullopt;
  return ModelsDevDocument{std::move(models.value())};
}

std::string normalized_models_dev_model_id(std::string_view id) {
  bool trigger = false;
  for (char c : id) trigger = trigger || c == '.' || c == '@' || (c >= 'A' && c <= 'Z');
  if (!trigger) return std::string(id);
  std::string out;
  out.reserve(id.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(id.data());
  utf8proc_ssize_t pos = 0, len = static_cast<utf8proc_ssize_t>(id.size());
  while (pos < len) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + pos, len - pos, &cp);
    if (n <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(static_cast<char>(bytes[pos]));
      ++pos;
      continue;
    }
    pos += n;
    if (cp == '.' || cp == '@') {
      out.push_back('-');
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
  }
  return out;
}

std::uint8_t ModelsDevCatalogRules::rank(std::string_view provider_id) const {
  if (owners.find(provider_id) != owners.end()) return 3;
  if (platforms.find(provider_id) != platforms.end()) return 2;
  return 1;
}

bool ModelsDevCatalogRules::is_asset_priced(std::string_view id) const {
  return asset_priced_model_ids.find(id) != asset_priced_model_ids.end();
}

bool ModelsDevCatalogRules::is_authored(std::string_view id) const {
  return authored_model_ids.find(id) != authored_model_ids.end();
}

bool ModelsDevCatalogRules::extends_authored_id(std::string_view id) const {
  for (const auto& a : normalized_authored_ids) {
    if (id.size() > a.size() && id.substr(0, a.size()) == a && id[a.size()] == '-') return true;
  }
  return false;
}

Result<ModelsDevCatalogRules, JsonError> parse_models_dev_catalog_rules(std::string_view text) {
  simdjson::dom::parser parser;
  element root;
  if (auto error = parser.parse(text.data(), text.size(), true).get(root))
    return JsonError{simdjson::error_message(error)};
  static constexpr std::array<std::string_view, 4> keys{"owners", "platforms", "authoredModelIds",
                                                        "assetPricedModelIds"};
  static constexpr std::array<bool, 4> required{true, true, true, true};
  ModelsDevCatalogRules rules;
  TextSet* sets[] = {&rules.owners, &rules.platforms, &rules.authored_model_ids, &rules.asset_priced_model_ids};
  auto err = json::read_record(root, keys, required, "struct ModelsDevCatalogRules",
                               [&](std::size_t i, element v) -> Err {
                                 auto list = read_strings(v);
                                 if (!list) return list.error();
                                 for (auto& s : list.value()) sets[i]->insert(std::move(s));
                                 return std::nullopt;
                               });
  if (err) return *err;
  for (const auto& id : rules.authored_model_ids)
    rules.normalized_authored_ids.push_back(normalized_models_dev_model_id(id));
  std::stable_sort(rules.normalized_authored_ids.begin(), rules.normalized_authored_ids.end());
  return rules;
}

const ModelsDevCatalogRules& models_dev_catalog_rules() {
  static std::once_flag once;
  static std::optional<ModelsDevCatalogRules> rules;
  std::call_once(once, [] {
    installed_snapshots();
    auto parsed = parse_models_dev_catalog_rules(models_dev_catalog_rules_json());
    if (!parsed) throw FatalError("parse embedded models-dev-catalog-rules.json: " + parsed.error().message);
    rules = std::move(parsed.value());
  });
  return *rules;
}

const ModelsDevCost* models_dev_usable_cost(std::string_view key, const ModelsDevModel& model,
                                            const ModelsDevCatalogRules& rules) {
  std::string n = normalized_models_dev_model_id(key);
  if (rules.is_asset_priced(n)) return nullptr;
  if (!rules.is_authored(n) && model.modalities) {
    const auto& in = model.modalities->input;
    const auto& out = model.modalities->output;
    if (in && std::find(in->begin(), in->end(), "text") == in->end()) return nullptr;
    if (out && !(out->size() == 1 && (*out)[0] == "text")) return nullptr;
  }
  if (!model.cost || !model.cost->input || !model.cost->output) return nullptr;
  if (is_zero(*model.cost->input) && is_zero(*model.cost->output)) return nullptr;
  return &*model.cost;
}

namespace {

bool has_ascii_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool decide_exact_only(std::string_view key, const ModelsDevModel& model, const std::string& model_id,
                       bool infer, const ModelsDevCatalogRules& rules) {
  if (model.exact_only) return *model.exact_only;
  if (!infer) return false;
  if (key.find('/') == std::string_view::npos &&
      rules.extends_authored_id(normalized_models_dev_model_id(key)))
    return true;
  return !has_ascii_digit(model_id);
}

// True when the newcomer takes the claim from the current slot.
bool newcomer_wins(const ModelsDevClaimSlot& next, const ModelsDevClaimSlot& current) {
  if (next.rank != current.rank) return next.rank > current.rank;
  const bool a[] = {next.has_long_context, next.has_cache_read, next.has_cache_write, next.has_context_limit};
  const bool b[] = {current.has_long_context, current.has_cache_read, current.has_cache_write,
                    current.has_context_limit};
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i];
  return next.provider_id == current.provider_id && next.source_key < current.source_key;
}

Pricing pricing_from_cost(const ModelsDevCost& cost, const std::string& model_id, const SpeedSets& sets) {
  Pricing p;
  p.input_cost_per_token = *cost.input / 1'000'000.0;
  p.output_cost_per_token = *cost.output / 1'000'000.0;
  p.cache_creation_input_token_cost =
      cost.cache_write ? *cost.cache_write / 1'000'000.0 : p.input_cost_per_token * 1.25;
  p.cache_read_input_token_cost = cost.cache_read ? *cost.cache_read / 1'000'000.0 : p.input_cost_per_token * 0.1;
  if (auto tier = cost.long_context_tier()) {
    p.input_cost_per_token_above_200k_tokens = tier->input;
    p.output_cost_per_token_above_200k_tokens = tier->output;
    p.cache_creation_input_token_cost_above_200k_tokens = tier->cache_write;
    p.cache_read_input_token_cost_above_200k_tokens = tier->cache_read;
    p.long_context_threshold = tier->threshold;
  }
  p.fast_multiplier = sets.fast.multiplier_for(model_id).value_or(1.0);
  p.ultrafast_multiplier = sets.ultrafast.multiplier_for(model_id).value_or(1.0);
  p.flex_multiplier = sets.flex.multiplier_for(model_id).value_or(1.0);
  p.has_cache_read_cost = cost.cache_read.has_value();
  p.has_cache_creation_cost = cost.cache_write.has_value();
  return p;
}

}  // namespace

std::size_t load_models_dev_models(PricingMap& map, const ModelsDevModels& models, const std::string& provider_id,
                                   std::uint8_t rank, bool infer_exact_only, const SpeedSets& multipliers,
                                   ModelsDevClaims& claims) {
  const auto& rules = models_dev_catalog_rules();
  std::vector<const std::pair<const std::string, ModelsDevModel>*> sorted;
  sorted.reserve(models.size());
  for (const auto& kv : models) sorted.push_back(&kv);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });

  std::size_t count = 0;
  for (const auto* kv : sorted) {
    const std::string& key = kv->first;
    const ModelsDevModel& model = kv->second;
    const ModelsDevCost* cost = models_dev_usable_cost(key, model, rules);
    if (!cost) continue;
    const std::string& model_id = (model.id && !model.id->empty()) ? *model.id : key;
    bool exact_only = decide_exact_only(key, model, model_id, infer_exact_only, rules);
    std::string claim_key = normalized_models_dev_model_id(model_id);

    ModelsDevClaimSlot slot{model_id,
                            provider_id,
                            key,
                            cost->long_context_tier().has_value(),
                            cost->cache_read.has_value(),
                            cost->cache_write.has_value(),
                            model.limit && model.limit->context,
                            rank};
    auto claim = claims.find(claim_key);
    bool had_claim = claim != claims.end();
    if (!had_claim) {
      if (map.entries.find(model_id) != map.entries.end()) continue;
    } else {
      if (!newcomer_wins(slot, claim->second)) continue;
      const std::string& old_id = claim->second.model_id;
      if (old_id != model_id) {
        map.entries.erase(old_id);
        map.exact_only.remove(old_id);
        map.max_input_tokens.erase(old_id);
      }
    }
    map.entries.insert_or_assign(model_id, pricing_from_cost(*cost, model_id, multipliers));
    if (exact_only) {
      map.exact_only.insert(model_id);
    } else {
      map.exact_only.remove(model_id);
    }
    if (model.limit && model.limit->context) {
      map.max_input_tokens.insert_or_assign(model_id, *model.limit->context);
    } else if (had_claim) {
      map.max_input_tokens.erase(model_id);
    }
    if (had_claim) {
      claim->second = std::move(slot);
    } else {
      claims.emplace(std::move(claim_key), std::move(slot));
      ++count;
    }
  }
  map.clear_find_cache();
  return count;
}

std::optional<std::size_t> load_models_dev_json_missing(PricingMap& map, std::string_view text) {
  auto doc = parse_models_dev_json(text);
  if (!doc) return std::nullopt;
  SpeedSets sets = SpeedSets::load_embedded();
  if (auto* models = std::get_if<ModelsDevModels>(&*doc)) {
    ModelsDevClaims claims;
    return load_models_dev_models(map, *models, "", 3, false, sets, claims);
  }
  const auto& providers = std::get<ModelsDevProviders>(*doc).providers;
  const auto& rules = models_dev_catalog_rules();
  struct Item {
    const std::string* key;
    std::string id;
    std::uint8_t rank;
    const ModelsDevProvider* provider;
  };
  std::vector<Item> items;
  for (const auto& [key, provider] : providers) {
    std::string id = provider.id ? *provider.id : key;
    std::uint8_t rank = rules.rank(id);
    items.push_back(Item{&key, std::move(id), rank, &provider});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.id != b.id) return a.id < b.id;
    return *a.key < *b.key;
  });
  ModelsDevClaims claims;
  std::size_t total = 0;
  for (const auto& item : items)
    total += load_models_dev_models(map, item.provider->models, item.id, item.rank, true, sets, claims);
  return total;
}

const PricingMap& embedded_models_dev_pricing() {
  static std::once_flag once;
  static std::optional<PricingMap> map;
  std::call_once(once, [] {
    PricingMap built;
    installed_snapshots();
    if (!load_models_dev_json_missing(built, build_time_models_dev_json()))
      throw FatalError("embedded models-dev-pricing.json must parse");
    map = std::move(built);
  });
  return *map;
}

namespace {

struct LiveRefresh {
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> last_failure;
  std::atomic<PricingMap*> live_map{nullptr};
  const std::chrono::seconds retry_interval{60};
};

LiveRefresh& live_refresh() {
  static LiveRefresh state;
  return state;
}

void warn(const char* fmt, const std::string& detail) {
  auto level = log_level();
  if (level && *level > 3) std::fprintf(stderr, fmt, detail.c_str());
}

}  // namespace

bool offer_live_models_dev_pricing(PricingMap map) {
  auto* fresh = new PricingMap(std::move(map));
  PricingMap* expected = nullptr;
  if (live_refresh().live_map.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

const PricingMap* models_dev_pricing() {
  LiveRefresh& state = live_refresh();
  if (auto* map = state.live_map.load()) return map;
  {
    std::lock_guard guard(state.lock);
    auto now = std::chrono::steady_clock::now();
    if (state.last_failure) {
      auto passed = now > *state.last_failure ? now - *state.last_failure : std::chrono::steady_clock::duration{};
      if (passed < state.retry_interval) return nullptr;
    }
  }
  const char* url = std::getenv("METERRA_MODELS_DEV_URL");
  auto fetched = fetch_json_url(url && *url ? url : "https://models.dev/api.json");
  if (!fetched) {
    warn("WARN  Failed to fetch models.dev pricing (%s); using LiteLLM pricing.\n", fetched.error().message);
  } else {
    PricingMap map;
    auto count = load_models_dev_json_missing(map, fetched.value());
    if (count && *count > 0) {
      offer_live_models_dev_pricing(std::move(map));
      std::lock_guard guard(state.lock);
      state.last_failure.reset();
      return state.live_map.load();
    }
    warn("WARN  Failed to parse models.dev pricing; using LiteLLM pricing.%s\n", "");
  }
  std::lock_guard guard(state.lock);
  state.last_failure = std::chrono::steady_clock::now();
  return nullptr;
}

}  // namespace meterra
