#include "meterra/copilot/attributes.hpp"

#include <array>
#include <limits>

#include "meterra/cost.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

const Json* attr(const Attributes* attributes, std::string_view name) {
  if (!attributes) return nullptr;
  auto it = attributes->find(name);
  return it == attributes->end() ? nullptr : &it->second;
}

std::optional<std::string> non_empty(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trim_unicode_space(v->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// seconds and nanoseconds as a two-element array
std::optional<TimestampMs> pair_time(const Json* v) {
  if (!v || !v->is_array() || v->size() < 2) return std::nullopt;
  auto s = number_value(&(*v)[0]);
  auto ns = number_value(&(*v)[1]);
  if (!s || !ns) return std::nullopt;
  std::uint64_t ms;
  if (__builtin_mul_overflow(*s, std::uint64_t{1000}, &ms)) return std::nullopt;
  std::uint64_t sum;
  if (__builtin_add_overflow(ms, *ns / 1'000'000, &sum)) return std::nullopt;
  return static_cast<TimestampMs>(std::min<std::uint64_t>(sum, std::numeric_limits<std::int64_t>::max()));
}

TimestampMs scaled_time(std::uint64_t v) {
  std::uint64_t ms;
  if (v > 99'999'999'999'999'999ull) ms = v / 1'000'000;
  else if (v > 99'999'999'999'999ull) ms = v / 1000;
  else if (v > 99'999'999'999ull) ms = v;
  else ms = v * 1000;
  return static_cast<TimestampMs>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

TimestampMs record_time(const CopilotRecord& r, TimestampMs fallback) {
  for (auto f : {CopilotRecord::endTime, CopilotRecord::startTime, CopilotRecord::hrTime, CopilotRecord::_hrTime,
                 CopilotRecord::time})
    if (auto t = pair_time(r.get(f))) return *t;
  for (auto f : {CopilotRecord::timestamp, CopilotRecord::observedTimestamp})
    if (auto v = number_value(r.get(f))) return scaled_time(*v);
  if (auto v = number_value(r.get(CopilotRecord::timeUnixNano)); v && *v != 0)
    return static_cast<TimestampMs>(*v / 1'000'000);
  return fallback;
}

std::optional<CandidateKind> classify(const CopilotRecord& r, const Attributes* a) {
  bool span = is_span_record(r);
  auto op = attr_string(a, "gen_ai.operation.name");
  auto name = non_empty(r.get(CopilotRecord::name));
  auto body = non_empty(r.get(CopilotRecord::body));
  if (!body) body = non_empty(r.get(CopilotRecord::_body));
  auto event = attr_string(a, "event.name");
  auto name_starts = [&](std::string_view prefix) {
    if (!name || !starts_with(*name, prefix) || name->size() <= prefix.size()) return false;
    unsigned char c = static_cast<unsigned char>((*name)[prefix.size()]);
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  };
  if (span && op == "chat") return CandidateKind::chat_span;
  if (span && name_starts("chat")) return CandidateKind::chat_span;
  if (!span && event == "gen_ai.client.inference.operation.details") return CandidateKind::inference_log;
  if (!span && body && starts_with(*body, "GenAI inference:")) return CandidateKind::inference_log;
  if (!span && event == "copilot_chat.agent.turn") return CandidateKind::agent_turn_log;
  if (!span && body && starts_with(*body, "copilot_chat.agent.turn")) return CandidateKind::agent_turn_log;
  if (span && op == "invoke_agent") return CandidateKind::invoke_agent_span;
  if (span && name_starts("invoke_agent")) return CandidateKind::invoke_agent_span;
  return std::nullopt;
}

std::optional<std::string> span_id_from_record(const CopilotRecord& r) {
  if (auto s = non_empty(r.get(CopilotRecord::spanId))) return s;
  return nested_string(r.get(CopilotRecord::spanContext), "spanId");
}

}  // namespace

std::optional<std::uint64_t> number_value(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    std::int64_t n = v->get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (!v->is_string()) return std::nullopt;
  std::string_view t = trim_unicode_space(v->get_ref<const std::string&>());
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (n > (U64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<std::string> attr_string(const Attributes* attributes, std::string_view name) {
  return non_empty(attr(attributes, name));
}

std::optional<std::string> nested_string(const Json* value, std::string_view name) {
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find(name);
  if (it == value->end()) return std::nullopt;
  return non_empty(&*it);
}

std::uint64_t attr_number_first(const Attributes* attributes, std::initializer_list<std::string_view> names) {
  std::size_t i = 0;
  for (auto name : names) {
    auto v = number_value(attr(attributes, name));
    if (++i == names.size()) return v.value_or(0);
    if (v && *v > 0) return *v;
  }
  return 0;
}

std::string normalize_copilot_model(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  constexpr std::string_view internal = "-1m-internal", million = "-1m";
  if (t.size() >= internal.size() && t.substr(t.size() - internal.size()) == internal)
    return std::string(t.substr(0, t.size() - internal.size()));
  if (t.size() >= million.size() && t.substr(t.size() - million.size()) == million)
    return std::string(t.substr(0, t.size() - million.size()));
  return std::string(t);
}

std::optional<std::string> first_non_empty_model_attr(const Attributes* attributes) {
  auto model = attr_string(attributes, "gen_ai.response.model");
  if (!model) model = attr_string(attributes, "gen_ai.request.model");
  if (!model) return std::nullopt;
  return normalize_copilot_model(*model);
}

std::optional<std::pair<std::string, std::uint8_t>> best_session_attr(const Attributes* attributes) {
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 6> table = {{
      {"gen_ai.conversation.id", 3},
      {"copilot_chat.session_id", 3},
      {"copilot_chat.chat_session_id", 3},
      {"session.id", 3},
      {"github.copilot.interaction_id", 2},
      {"gen_ai.response.id", 1},
  }};
  std::optional<std::pair<std::string, std::uint8_t>> best;
  for (const auto& [name, rank] : table) {
    auto v = attr_string(attributes, name);
    if (v && (!best || rank >= best->second)) best = std::make_pair(*v, rank);
  }
  return best;
}

std::optional<std::string> trace_id_from_record(const CopilotRecord& r) {
  if (auto t = non_empty(r.get(CopilotRecord::traceId))) return t;
  return nested_string(r.get(CopilotRecord::spanContext), "traceId");
}

TraceContexts build_trace_contexts(const std::vector<CopilotRecord>& records) {
  TraceContexts contexts;
  for (const auto& r : records) {
    auto trace = trace_id_from_record(r);
    if (!trace || !r.attributes) continue;
    TraceContext& c = contexts[*trace];
    const Attributes* a = &*r.attributes;
    if (!c.model) c.model = first_non_empty_model_attr(a);
    if (auto s = best_session_attr(a); s && s->second > c.session_rank) {
      c.session_id = s->first;
      c.session_rank = s->second;
    }
  }
  return contexts;
}

std::vector<CopilotUsageCandidate> extract_candidates(const std::vector<CopilotRecord>& records,
                                                      const TraceContexts& contexts, TimestampMs fallback) {
  std::vector<CopilotUsageCandidate> out;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const CopilotRecord& r = records[index];
    if (!r.attributes) continue;
    const Attributes* a = &*r.attributes;
    auto kind = classify(r, a);
    if (!kind) continue;
    std::uint64_t in = number_value(attr(a, "gen_ai.usage.input_tokens")).value_or(0);
    std::uint64_t out_tokens = number_value(attr(a, "gen_ai.usage.output_tokens")).value_or(0);
    std::uint64_t cr = number_value(attr(a, "gen_ai.usage.cache_read.input_tokens")).value_or(0);
    std::uint64_t cw =
        attr_number_first(a, {"gen_ai.usage.cache_write.input_tokens", "gen_ai.usage.cache_creation.input_tokens"});
    std::uint64_t rs = attr_number_first(a, {"gen_ai.usage.reasoning.output_tokens", "gen_ai.usage.reasoning_tokens"});
    std::uint64_t tot = attr_number_first(a, {"gen_ai.usage.total_tokens", "gen_ai.usage.total.token_count"});
    CopilotUsageCandidate c;
    c.kind = *kind;
    c.input_tokens = sub_sat(in, saturating_add(cr, cw));
    std::uint64_t sum = saturating_add(saturating_add(saturating_add(c.input_tokens, out_tokens), cw), cr);
    c.output_tokens = out_tokens;
    if (tot > sum) {
      if (out_tokens == 0) c.output_tokens = tot - sum;
      else c.unattributed_tokens = tot - sum;
    }
    c.cache_write_tokens = cw;
    c.cache_read_tokens = cr;
    c.reasoning_tokens = rs;
    std::uint64_t counted = saturating_add(
        saturating_add(saturating_add(saturating_add(c.input_tokens, c.output_tokens), c.cache_write_tokens),
                       c.cache_read_tokens),
        c.unattributed_tokens);
    if (counted == 0) continue;
    c.timestamp = record_time(r, fallback);
    c.trace_id = trace_id_from_record(r);
    const TraceContext* ctx = nullptr;
    if (c.trace_id) {
      auto it = contexts.find(*c.trace_id);
      if (it != contexts.end()) ctx = &it->second;
    }
    c.response_id = attr_string(a, "gen_ai.response.id");
    if (auto m = first_non_empty_model_attr(a)) c.model = *m;
    else if (ctx && ctx->model) c.model = *ctx->model;
    else c.model = "unknown";
    if (auto s = best_session_attr(a)) c.session_id = s->first;
    else if (ctx && ctx->session_id) c.session_id = *ctx->session_id;
    else if (c.trace_id) c.session_id = *c.trace_id;
    else c.session_id = "unknown-session";
    auto span_id = span_id_from_record(r);
    std::string time = std::to_string(c.timestamp), idx = std::to_string(index);
    switch (c.kind) {
      case CandidateKind::chat_span:
      case CandidateKind::invoke_agent_span:
        c.entry_id = c.trace_id && span_id ? *c.trace_id + ":" + *span_id : "span:" + c.session_id + ":" + time + ":" + idx;
        break;
      case CandidateKind::inference_log:
        c.entry_id = c.trace_id && span_id ? "log:" + *c.trace_id + ":" + *span_id
                                           : "log:" + c.session_id + ":" + time + ":" + idx;
        break;
      case CandidateKind::agent_turn_log: {
        auto turn = number_value(attr(a, "turn.index"));
        if (!turn) turn = number_value(attr(a, "copilot_chat.turn.index"));
        std::string turn_text = turn ? std::to_string(*turn) : "idx-" + idx;
        c.entry_id = c.trace_id ? "agent-turn:" + *c.trace_id + ":" + turn_text
                                : "agent-turn:" + c.session_id + ":" + turn_text + ":" + idx;
        break;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::unordered_set<std::string> source_trace_ids(const std::vector<CopilotUsageCandidate>& candidates,
                                                 CandidateKind kind) {
  std::unordered_set<std::string> out;
  for (const auto& c : candidates)
    if (c.kind == kind && c.trace_id) out.insert(*c.trace_id);
  return out;
}

std::unordered_set<std::string> source_response_ids(const std::vector<CopilotUsageCandidate>& candidates,
                                                    CandidateKind kind) {
  std::unordered_set<std::string> out;
  for (const auto& c : candidates)
    if (c.kind == kind && c.response_id) out.insert(*c.response_id);
  return out;
}

}  // namespace meterra::copilot
