#include "meterra/codex/replay.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "meterra/adapter_files.hpp"
#include "meterra/codex/parser.hpp"
#include "meterra/types.hpp"
#include "workers.hpp"

namespace meterra::codex {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

std::optional<TimestampMs> metadata_timestamp(const std::optional<element>& v) {
  if (!v) return std::nullopt;
  constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::optional<TimestampMs> ms;
  auto from_count = [&](std::uint64_t n) {
    std::uint64_t m = n > 10'000'000'000ull ? n : n * 1000;
    ms = static_cast<TimestampMs>(std::min(m, max));
  };
  switch (v->type()) {
    case element_type::INT64:
      if (int64_t(*v) < 0) return std::nullopt;
      from_count(static_cast<std::uint64_t>(int64_t(*v)));
      break;
    case element_type::UINT64:
      from_count(uint64_t(*v));
      break;
    case element_type::STRING: {
      std::string_view t = trim_unicode_space(std::string_view(*v));
      if (t.empty()) return std::nullopt;
      ms = parse_ts_timestamp(t);
      break;
    }
    default:
      return std::nullopt;
  }
  if (!ms) return std::nullopt;
  return parse_ts_timestamp(format_rfc3339_millis(*ms));
}

std::size_t processors() { return adapter::available_workers(); }

}  // namespace

CodexSessionMetadata session_metadata_from_line(std::string_view line) {
  CodexSessionMetadata meta;
  if (!simdjson::validate_utf8(line.data(), line.size())) return meta;
  auto value = parse_line(line);
  if (!value || value->type() != element_type::OBJECT) return meta;
  meta.timestamp = metadata_timestamp(json_member(*value, "timestamp"));
  auto type = json_member(*value, "type");
  if (!type || type->type() != element_type::STRING || std::string_view(*type) != "session_meta") return meta;
  auto payload = json_member(*value, "payload");
  if (!payload || payload->type() != element_type::OBJECT) return meta;
  auto id = json_member(*payload, "id");
  if (id && id->type() == element_type::STRING) meta.id = std::string(std::string_view(*id));
  auto forked = json_member(*payload, "forked_from_id");
  std::optional<std::string> parent;
  if (forked && forked->type() == element_type::STRING) {
    parent = std::string(std::string_view(*forked));
  } else {
    element at;
    if (!payload->at_pointer("/source/subagent/thread_spawn/parent_thread_id").get(at) &&
        at.type() == element_type::STRING)
      parent = std::string(std::string_view(at));
  }
  if (parent && !parent->empty()) meta.parent_id = std::move(parent);
  return meta;
}

CodexSessionMetadata read_codex_session_metadata(const Path& path) {
  auto opened = open_rollout_reader(path);
  if (!opened) return {};
  std::string_view line;
  if (opened->source->next(line) != adapter::LineStatus::Line) return {};
  return session_metadata_from_line(line);
}

std::vector<CodexSessionMetadata> read_session_metadata(const std::vector<ReplayFile>& files, bool single_threaded) {
  std::size_t n = files.size();
  std::size_t t = std::min(n, processors());
  if (single_threaded || n < 2 || t < 2) {
    std::vector<CodexSessionMetadata> out;
    out.reserve(n);
    for (const auto& f : files) out.push_back(read_codex_session_metadata(f.path));
    return out;
  }
  std::size_t per = (n + t - 1) / t;
  std::size_t chunks = (n + per - 1) / per;
  auto parts = run_chunks(chunks, [&](std::size_t c) {
    std::vector<CodexSessionMetadata> out;
    for (std::size_t i = c * per; i < std::min(n, (c + 1) * per); ++i)
      out.push_back(read_codex_session_metadata(files[i].path));
    return out;
  });
  std::vector<CodexSessionMetadata> out;
  out.reserve(n);
  for (auto& part : parts)
    for (auto& m : part) out.push_back(std::move(m));
  return out;
}

SessionPathIndex index_session_paths(const std::vector<ReplayFile>& files,
                                     const std::vector<CodexSessionMetadata>& metadata) {
  SessionPathIndex index;
  for (std::size_t i = 0; i < std::min(files.size(), metadata.size()); ++i)
    if (metadata[i].id) index[*metadata[i].id].push_back(files[i].path);
  return index;
}

std::optional<Path> first_non_child_path(const SessionPathIndex& index, const std::string& parent_id,
                                         const Path& child) {
  auto it = index.find(parent_id);
  if (it == index.end()) return std::nullopt;
  for (const auto& p : it->second)
    if (!path_equal(p, child)) return p;
  return std::nullopt;
}

std::vector<ReplayFile> collect_replay_files(const std::vector<std::pair<Path, std::vector<Path>>>& groups) {
  std::vector<ReplayFile> out;
  for (const auto& [directory, files] : groups)
    for (const auto& f : files) out.push_back({f, directory});
  return out;
}

std::pair<Path, ParentUsage> read_parent_usage_file(const Path& path, const Path& source_directory) {
  ParentUsage usage;
  ReplaySkipState counting = ReplayCounting{};
  auto outcome = visit_codex_session_file_with_compaction_history(
      path, source_directory, counting, true, [&](CodexTokenUsageEvent&& event) -> EmitResult {
        if (event.response_id) return std::nullopt;
        usage.event_timestamps.push_back(parse_ts_timestamp(event.timestamp));
        usage.event_usages.push_back(event.counts());
        return std::nullopt;
      });
  if (outcome.history) usage.compaction_history = std::move(*outcome.history);
  return {path, std::move(usage)};
}

std::unordered_map<Path, ParentUsage, PathHash, PathEqual> read_parent_usage(const std::vector<ReplayFile>& parents,
                                                                             bool single_threaded) {
  std::unordered_map<Path, ParentUsage, PathHash, PathEqual> out;
  if (parents.empty()) return out;
  std::size_t t = std::min(parents.size(), processors());
  if (single_threaded || parents.size() < 2 || t < 2) {
    for (const auto& f : parents) {
      auto [p, u] = read_parent_usage_file(f.path, f.source_directory);
      out.insert_or_assign(std::move(p), std::move(u));
    }
    return out;
  }
  adapter::FileList paths;
  for (const auto& f : parents) paths.push_back(f.path);
  auto chunks = adapter::chunk_file_indexes_by_size(paths, t);
  auto parts = run_chunks(chunks.size(), [&](std::size_t c) {
    std::vector<std::pair<Path, ParentUsage>> got;
    for (std::size_t i : chunks[c]) got.push_back(read_parent_usage_file(parents[i].path, parents[i].source_directory));
    return got;
  });
  for (auto& part : parts)
    for (auto& [p, u] : part) out.insert_or_assign(std::move(p), std::move(u));
  return out;
}

CodexReplayPlan prepare_replay_plan(const std::vector<ReplayFile>& all_files, const std::vector<ReplayFile>& in_window,
                                    bool windowed, bool single_threaded) {
  CodexReplayPlan plan;
  auto metadata = read_session_metadata(all_files, single_threaded);
  auto index = index_session_paths(all_files, metadata);
  auto add = [&](const Path& path, const CodexSessionMetadata& meta) {
    if (!meta.parent_id) return;
    plan.parent_replays.insert_or_assign(path,
                                         ParentReplay{meta.timestamp, first_non_child_path(index, *meta.parent_id, path)});
  };
  if (!windowed) {
    for (std::size_t i = 0; i < std::min(all_files.size(), metadata.size()); ++i) add(all_files[i].path, metadata[i]);
  } else {
    std::unordered_map<Path, const CodexSessionMetadata*, PathHash, PathEqual> by_path;
    for (std::size_t i = 0; i < std::min(all_files.size(), metadata.size()); ++i)
      by_path.try_emplace(all_files[i].path, &metadata[i]);
    for (const auto& f : in_window) {
      auto it = by_path.find(f.path);
      if (it != by_path.end()) add(f.path, *it->second);
      else add(f.path, read_codex_session_metadata(f.path));
    }
  }
  std::unordered_set<Path, PathHash, PathEqual> parent_set;
  for (const auto& [child, replay] : plan.parent_replays)
    if (replay.parent_path) parent_set.insert(*replay.parent_path);
  std::vector<ReplayFile> parent_files;
  for (const auto& f : all_files)
    if (parent_set.count(f.path)) parent_files.push_back(f);
  plan.parent_usage = read_parent_usage(parent_files, single_threaded);
  return plan;
}

bool CodexReplayPlan::is_replayed_compaction(const Path& child, const std::optional<std::string>& response_id) const {
  if (!response_id) return false;
  auto replay = parent_replays.find(child);
  if (replay == parent_replays.end() || !replay->second.parent_path) return false;
  auto usage = parent_usage.find(*replay->second.parent_path);
  if (usage == parent_usage.end() || usage->second.compaction_history.empty()) return false;
  auto at = usage->second.compaction_history.find(*response_id);
  if (at == usage->second.compaction_history.end()) return false;
  if (!replay->second.session_timestamp || !at->second) return true;
  return *at->second <= *replay->second.session_timestamp;
}

ReplaySkipState replay_state_for(const CodexReplayPlan& plan, const Path& path) {
  auto replay = plan.parent_replays.find(path);
  if (replay == plan.parent_replays.end()) return ReplayCounting{};
  if (!replay->second.parent_path) return ReplayMatching{};
  auto usage = plan.parent_usage.find(*replay->second.parent_path);
  if (usage == plan.parent_usage.end()) return ReplayMatching{};
  const ParentUsage& u = usage->second;
  std::size_t cut = u.event_usages.size();
  if (replay->second.session_timestamp) {
    for (std::size_t i = 0; i < std::min(u.event_timestamps.size(), u.event_usages.size()); ++i) {
      if (u.event_timestamps[i] && *u.event_timestamps[i] > *replay->second.session_timestamp) {
        cut = i;
        break;
      }
    }
  }
  ReplayMatching m;
  m.reference.assign(u.event_usages.begin(), u.event_usages.begin() + static_cast<std::ptrdiff_t>(cut));
  return m;
}

bool replay_skip(ReplaySkipState& state, const CodexTokenUsageEvent& event, const Path& path) {
  if (event.response_id) return false;
  if (std::holds_alternative<ReplayCounting>(state)) return false;
  if (auto* m = std::get_if<ReplayMatching>(&state)) {
    if (m->index < m->reference.size() && m->reference[m->index] == event.counts()) {
      ++m->index;
      return true;
    }
    if (m->index > 0) {
      state = ReplayCounting{};
      return false;
    }
    auto [burst, first] = detect_rewritten_burst(path);
    if (!burst || !first) {
      state = ReplayCounting{};
      return false;
    }
    state = ReplayBurst{*first};
  }
  auto& b = std::get<ReplayBurst>(state);
  auto when = parse_ts_timestamp(event.timestamp);
  if (when && *when - b.last >= 0 && *when - b.last <= 1000) {
    b.last = *when;
    return true;
  }
  state = ReplayCounting{};
  return false;
}

}  // namespace meterra::codex
