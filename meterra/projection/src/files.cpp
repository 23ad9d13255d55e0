#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "meterra/cost.hpp"
#include "meterra/json_line.hpp"
#include "meterra/line_source.hpp"
#include "meterra/projection/projection.hpp"
#include "platform/durable_write.hpp"

namespace meterra::projection {

namespace {

std::uint64_t sat(std::uint64_t a, std::uint64_t b) { return saturating_add(a, b); }

std::string json_text(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

std::string number_text(double v) {
  // Shortest text that reads back to the same double.
  return nlohmann::json(v).dump();
}

void encode_projected(std::string& out, const ProjectedSession& s) {
  out += "{\"id\":" + json_text(s.id) + ",\"model\":" + json_text(s.model) + ",\"recorded_at\":" +
         json_text(s.recorded_at) + ",\"events\":" + std::to_string(s.events) + ",\"input\":" + std::to_string(s.input) +
         ",\"cache_read\":" + std::to_string(s.cache_read) + ",\"cache_write\":" + std::to_string(s.cache_write) +
         ",\"output\":" + std::to_string(s.output) + ",\"total\":" + std::to_string(s.total) + ",\"cost_amount\":" +
         (s.cost_amount && std::isfinite(*s.cost_amount) ? number_text(*s.cost_amount) : "null") +
         ",\"cost_source\":" + json_text(s.cost_source) + ",\"unpriced_models\":[";
  for (std::size_t i = 0; i < s.unpriced_models.size(); ++i) out += (i ? "," : "") + json_text(s.unpriced_models[i]);
  out += "]";
}

std::optional<TimestampMs> instant(const std::string& text) { return parse_ts_timestamp(text); }

// Exactly one of each required member, strings and counts of their kind.
std::optional<ProjectedSession> read_session(simdjson::dom::element v) {
  using simdjson::dom::element_type;
  if (v.type() != element_type::OBJECT) return std::nullopt;
  static constexpr std::array<std::string_view, 12> keys = {"id",     "model",      "recorded_at", "events",
                                                            "input",  "cache_read", "cache_write", "output",
                                                            "total",  "cost_amount", "cost_source", "unpriced_models"};
  std::array<std::optional<simdjson::dom::element>, 12> m;
  for (auto f : simdjson::dom::object(v))
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == f.key) {
        if (m[i]) return std::nullopt;
        m[i] = f.value;
      }
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (i != 9 && !m[i]) return std::nullopt;
  ProjectedSession s;
  auto text = [](simdjson::dom::element e, std::string& out) {
    if (e.type() != element_type::STRING) return false;
    out = std::string(std::string_view(e));
    return true;
  };
  auto count = [](simdjson::dom::element e, std::uint64_t& out) {
    if (e.type() == element_type::UINT64) out = uint64_t(e);
    else if (e.type() == element_type::INT64 && int64_t(e) >= 0) out = static_cast<std::uint64_t>(int64_t(e));
    else return false;
    return true;
  };
  if (!text(*m[0], s.id) || !text(*m[1], s.model) || !text(*m[2], s.recorded_at) || !count(*m[3], s.events) ||
      !count(*m[4], s.input) || !count(*m[5], s.cache_read) || !count(*m[6], s.cache_write) ||
      !count(*m[7], s.output) || !count(*m[8], s.total) || !text(*m[10], s.cost_source))
    return std::nullopt;
  if (m[9] && m[9]->type() != element_type::NULL_VALUE) {
    if (m[9]->type() == element_type::DOUBLE) s.cost_amount = double(*m[9]);
    else if (m[9]->type() == element_type::INT64) s.cost_amount = static_cast<double>(int64_t(*m[9]));
    else if (m[9]->type() == element_type::UINT64) s.cost_amount = static_cast<double>(uint64_t(*m[9]));
    else return std::nullopt;
  }
  if (m[11]->type() != element_type::ARRAY) return std::nullopt;
  for (auto item : simdjson::dom::array(*m[11])) {
    if (item.type() != element_type::STRING) return std::nullopt;
    s.unpriced_models.emplace_back(std::string_view(item));
  }
  return s;
}

// A list of sessions; model_tokens read when present (sealed files).
std::optional<std::vector<WindowSession>> read_session_list(simdjson::dom::element list) {
  using simdjson::dom::element_type;
  if (list.type() != element_type::ARRAY) return std::nullopt;
  std::vector<WindowSession> out;
  for (auto item : simdjson::dom::array(list)) {
    auto base = read_session(item);
    if (!base) return std::nullopt;
    WindowSession s;
    static_cast<ProjectedSession&>(s) = std::move(*base);
    std::size_t seen = 0;
    for (auto f : simdjson::dom::object(item)) {
      if (f.key != "model_tokens") continue;
      if (++seen > 1 || f.value.type() != element_type::OBJECT) return std::nullopt;
      for (auto m : simdjson::dom::object(f.value)) {
        if (m.value.type() == element_type::UINT64) s.model_tokens[std::string(m.key)] = uint64_t(m.value);
        else if (m.value.type() == element_type::INT64 && int64_t(m.value) >= 0)
          s.model_tokens[std::string(m.key)] = static_cast<std::uint64_t>(int64_t(m.value));
        else return std::nullopt;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The top-level members of a projection file, each at most once.
std::optional<std::map<std::string, simdjson::dom::element>> top_members(std::string_view text) {
  auto root = adapter::parse_json_line(text);
  if (!root || root->type() != simdjson::dom::element_type::OBJECT) return std::nullopt;
  std::map<std::string, simdjson::dom::element> out;
  for (auto f : simdjson::dom::object(*root))
    if (!out.emplace(std::string(f.key), f.value).second) return std::nullopt;
  return out;
}

bool has_schema(const std::map<std::string, simdjson::dom::element>& m, std::string_view schema) {
  auto it = m.find("schema");
  return it != m.end() && it->second.type() == simdjson::dom::element_type::STRING &&
         std::string_view(it->second) == schema;
}

}  // namespace

std::optional<IsoDate> prior_seal(const std::filesystem::path& sealed_file, std::vector<WindowSession>& sessions) {
  auto text = adapter::read_small_regular_file(sealed_file, std::size_t{256} << 20);
  if (!text) return std::nullopt;
  auto m = top_members(*text);
  if (!m || !has_schema(*m, "halcyra.meterra-sealed.v1") || !m->count("sealed_through") || !m->count("sessions"))
    return std::nullopt;
  const auto& through = m->at("sealed_through");
  if (through.type() != simdjson::dom::element_type::STRING) return std::nullopt;
  auto day = parse_compact_date(std::string_view(through));
  if (!day) return std::nullopt;
  auto list = read_session_list(m->at("sessions"));
  if (!list) return std::nullopt;
  sessions = std::move(*list);
  return day;
}

std::vector<WindowSession> merge_sessions(std::vector<WindowSession> base, const std::vector<WindowSession>& incoming,
                                          bool codex) {
  std::map<std::string, WindowSession> by_id;
  for (auto& s : base) by_id.insert_or_assign(s.id, std::move(s));
  for (const auto& n : incoming) {
    auto [it, inserted] = by_id.try_emplace(n.id, n);
    if (inserted) continue;
    WindowSession& o = it->second;
    o.input = sat(o.input, n.input);
    o.cache_read = sat(o.cache_read, n.cache_read);
    o.cache_write = sat(o.cache_write, n.cache_write);
    o.output = sat(o.output, n.output);
    o.total = sat(sat(sat(o.input, o.cache_read), o.cache_write), o.output);
    o.events = codex ? 1 : sat(o.events, n.events);
    o.cost_amount = o.cost_amount && n.cost_amount ? std::optional<double>(*o.cost_amount + *n.cost_amount) : std::nullopt;
    if (o.cost_source != n.cost_source) o.cost_source = "estimated:meterra";
    std::set<std::string> unpriced(o.unpriced_models.begin(), o.unpriced_models.end());
    unpriced.insert(n.unpriced_models.begin(), n.unpriced_models.end());
    o.unpriced_models.assign(unpriced.begin(), unpriced.end());
    for (const auto& [model, tokens] : n.model_tokens) o.model_tokens[model] = sat(o.model_tokens[model], tokens);
    o.model = dominant(o.model_tokens);
    auto a = instant(o.recorded_at), b = instant(n.recorded_at);
    if ((!a && b) || (a && b && *b > *a) || (!a && !b && n.recorded_at > o.recorded_at)) o.recorded_at = n.recorded_at;
  }
  std::vector<WindowSession> out;
  for (auto& [id, s] : by_id) out.push_back(std::move(s));
  return out;
}

std::string encode_sessions_file(const std::vector<WindowSession>& sessions) {
  std::string out = "{\"schema\":\"halcyra.meterra-sessions.v1\",\"sessions\":[";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (i) out += ",";
    encode_projected(out, sessions[i]);
    out += "}";
  }
  return out + "]}";
}

std::string encode_sealed_file(std::string_view sealed_through, const std::vector<WindowSession>& sessions) {
  std::string out = "{\"schema\":\"halcyra.meterra-sealed.v1\",\"sealed_through\":" + json_text(sealed_through) +
                    ",\"sessions\":[";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (i) out += ",";
    encode_projected(out, sessions[i]);
    out += ",\"model_tokens\":{";
    bool first = true;
    for (const auto& [model, tokens] : sessions[i].model_tokens) {
      out += (first ? "" : ",") + json_text(model) + ":" + std::to_string(tokens);
      first = false;
    }
    out += "}}";
  }
  return out + "]}";
}

ProjectionRead read_projection(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ProjectionMissing{};
  // Opened as a regular file only and size-capped; a swap for a link or a
  // FIFO between the look and the open is refused by the open itself.
  auto text = adapter::read_small_regular_file(path, std::size_t{256} << 20);
  if (!text) return ProjectionUnreadable{};
  auto m = top_members(*text);
  if (!m || !has_schema(*m, "halcyra.meterra-sessions.v1") || !m->count("sessions")) return ProjectionUnreadable{};
  auto list = read_session_list(m->at("sessions"));
  if (!list) return ProjectionUnreadable{};
  std::vector<ProjectedSession> out(list->begin(), list->end());
  if (out.empty()) return ProjectionEmpty{};
  return out;
}

bool write_atomic(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  // Synced and renamed, so readers in other processes see the old or the
  // new file, also after a power cut.
  return static_cast<bool>(hy::platform::write_file_durably(folder / std::string(name), bytes));
}

}  // namespace meterra::projection
