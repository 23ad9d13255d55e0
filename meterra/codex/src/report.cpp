#include "meterra/codex/report.hpp"

#include <cstdio>
#include <set>

#include "meterra/adapter_files.hpp"
#include "meterra/codex/aggregate.hpp"
#include "meterra/codex/replay.hpp"
#include "meterra/logger.hpp"

namespace meterra::codex {

namespace {

bool is_folder(const Path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

std::string relative_key(const Path& directory, const Path& file) {
  Path rel = file.lexically_relative(directory);
  if (rel.empty()) rel = file;
  return uncompressed_rollout_path(rel).generic_string();
}

void finish_notes(SkippedEvents& skipped, CodexLoadNotes* notes) {
  std::uint64_t count = skipped.count.load();
  if (count == 0) return;
  std::string first;
  {
    std::lock_guard lock(skipped.mutex);
    first = skipped.first_timestamp.value_or("");
  }
  if (notes) {
    notes->skipped_events = count;
    notes->first_bad_timestamp = first;
  }
  if (log_level().value_or(3) > 0)
    std::fprintf(stderr, "warning: skipped %llu Codex usage event(s) with an unreadable time (first: %s)\n",
                 static_cast<unsigned long long>(count), first.c_str());
}

bool windowed(const SharedArgs& options) { return options.since.has_value() || options.until.has_value(); }

struct Loaded {
  std::vector<CodexUsageFileGroup> groups;
  std::vector<std::vector<Path>> filtered;
};

CodexReplayPlan plan_for(const Loaded& loaded, const SharedArgs& options) {
  std::vector<std::pair<Path, std::vector<Path>>> all, window;
  for (std::size_t i = 0; i < loaded.groups.size(); ++i) {
    all.emplace_back(loaded.groups[i].directory, loaded.groups[i].files);
    window.emplace_back(loaded.groups[i].directory, loaded.filtered[i]);
  }
  return prepare_replay_plan(collect_replay_files(all), collect_replay_files(window), windowed(options),
                             options.single_threaded);
}

Result<CodexGroups> run_sources(const std::vector<CodexUsageSource>& sources, const SharedArgs& options,
                                SkippedEvents& skipped) {
  Loaded loaded;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& source : sources) {
    CodexUsageFileGroup group{source.directory, {}};
    for (auto& file : collect_codex_usage_files(source.directory)) {
      if (seen.emplace(source.home.generic_string(), relative_key(source.directory, file)).second)
        group.files.push_back(std::move(file));
    }
    loaded.groups.push_back(std::move(group));
  }
  for (const auto& g : loaded.groups) loaded.filtered.push_back(filter_codex_usage_files(g.directory, g.files, options));
  CodexReplayPlan plan = plan_for(loaded, options);
  DedupeShards shards = make_dedupe_shards(adapter::available_workers());
  CodexGroups accumulated;
  std::uint64_t base = 0;
  for (std::size_t i = 0; i < loaded.groups.size(); ++i) {
    const auto& files = loaded.filtered[i];
    if (files.empty()) continue;
    AggregationContext ctx{loaded.groups[i].directory, files, options, plan, base, CodexPeriodKind::Session, &skipped};
    auto result = options.single_threaded ? aggregate_files(ctx, shards) : aggregate_files_parallel(ctx, shards);
    if (!result) return result.error();
    merge_groups(accumulated, std::move(result.value()));
    base += files.size();
  }
  apply_recorded_usage_from_shards(accumulated, shards, options);
  return accumulated;
}

Result<CodexGroups> run_single_source(const CodexUsageSource& source, const SharedArgs& options,
                                      SkippedEvents& skipped) {
  Loaded loaded;
  loaded.groups.push_back({source.directory, collect_codex_usage_files(source.directory)});
  loaded.filtered.push_back(filter_codex_usage_files(source.directory, loaded.groups[0].files, options));
  CodexReplayPlan plan = plan_for(loaded, options);
  AggregationContext ctx{source.directory, loaded.filtered[0], options, plan, 0, CodexPeriodKind::Session, &skipped};
  if (options.single_threaded) return aggregate_files_local(ctx);
  DedupeShards shards = make_dedupe_shards(adapter::available_workers());
  auto result = aggregate_files_parallel(ctx, shards);
  if (result) apply_recorded_usage_from_shards(*result, shards, options);
  return result;
}

// Nothing below may end the process: a failure becomes an error result.
template <class Run>
Result<CodexGroups> guarded(Run&& run, CodexLoadNotes* notes) {
  SkippedEvents skipped;
  try {
    auto result = run(skipped);
    finish_notes(skipped, notes);
    return result;
  } catch (const std::exception& e) {
    return CliError{std::string("codex usage load failed: ") + e.what()};
  }
}

}  // namespace

std::vector<CodexUsageSource> codex_usage_sources(const std::vector<Path>& homes) {
  std::vector<CodexUsageSource> sources;
  auto add = [&](const Path& directory, const Path& home) {
    for (const auto& s : sources)
      if (path_equal(s.directory, directory)) return;
    sources.push_back({directory, home});
  };
  for (const auto& home : homes) {
    Path sessions = home / "sessions";
    Path archived = home / "archived_sessions";
    bool has_sessions = is_folder(sessions), has_archived = is_folder(archived);
    if (has_sessions) add(sessions, home);
    if (has_archived) add(archived, home);
    if (!has_sessions && !has_archived) add(home, home);
  }
  return sources;
}

Result<CodexGroups> load_groups_from_sources(const std::vector<CodexUsageSource>& sources, const SharedArgs& options,
                                             CodexLoadNotes* notes) {
  return guarded([&](SkippedEvents& skipped) { return run_sources(sources, options, skipped); }, notes);
}

Result<CodexGroups> load_groups(const SharedArgs& options, CodexLoadNotes* notes) {
  auto homes = codex_home_paths();
  if (!homes) return homes.error();
  auto sources = codex_usage_sources(*homes);
  if (sources.size() == 1 && !options.no_progress)
    return guarded([&](SkippedEvents& skipped) { return run_single_source(sources[0], options, skipped); }, notes);
  return load_groups_from_sources(sources, options, notes);
}

}  // namespace meterra::codex
