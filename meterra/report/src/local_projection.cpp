#include "meterra/report/local_projection.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "flight.hpp"

#include <text/rfc3339.hpp>

namespace usage_local::projection {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Cache {
    std::mutex mutex;
    std::optional<std::pair<Version, std::shared_ptr<const LocalUsage>>> result;
    std::optional<std::pair<Version, Clock::time_point>> requested;
    bool in_flight = false;
    bool retry = false;
};

// One key per folder however it is spelled (doubled or trailing separators).
fs::path folder_key(const fs::path& root) {
    fs::path p = root.lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

std::mutex& roots_mutex() {
    static std::mutex m;
    return m;
}
std::map<fs::path, std::shared_ptr<Cache>>& roots() {
    static std::map<fs::path, std::shared_ptr<Cache>> map;
    return map;
}

Stamp stamp_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Stamp{} : Stamp{Stamp::State::Unreadable};
    }
    if (!S_ISREG(st.st_mode) || st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec > 999999999) {
        return Stamp{Stamp::State::Unreadable};
    }
    return Stamp{Stamp::State::Present, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

LocalSource base_source(const std::string& agent, const HySessions& sessions) {
    LocalSource s;
    s.agent = agent;
    if (auto it = sessions.agents.find(agent); it != sessions.agents.end()) {
        s.hy_without_session_id = it->second.without_session_id;
    }
    bool no_ledger = agent == "agy" || agent == "cursor";
    s.source = no_ledger ? "unavailable" : "absent";
    s.note = agent == "agy"      ? "agy keeps estimated transcripts only; no provider token ledger"
             : agent == "cursor" ? "cursor usage lives in the Cursor cloud"
                                 : "no local projection collected yet";
    return s;
}

using Flight = usage::Flight<Cache, &Cache::in_flight>;

void refresh(fs::path root, Version version, std::shared_ptr<Flight> flight) {
    LocalUsage fresh = read_local_usage(root, version.sessions, std::nullopt, UsageFilter{});
    Cache& cache = *flight->cache;
    std::lock_guard lock(cache.mutex);
    std::shared_ptr<const LocalUsage> previous;
    if (cache.result && cache.result->first.sessions == version.sessions) previous = cache.result->second;
    std::string now = hy::control::text::format_rfc3339_utc(hy::control::text::now_utc());
    bool any_error = false;
    for (std::size_t i = 0; i < fresh.sources.size(); ++i) {
        LocalSource& src = fresh.sources[i];
        if (!src.error) {
            bool unreadable = false;
            for (std::size_t k = 3 * i; k < 3 * i + 3 && k < version.stamps.size(); ++k) {
                unreadable = unreadable || version.stamps[k].state == Stamp::State::Unreadable;
            }
            if (!unreadable) {
                src.refreshed_at = now;
                continue;
            }
            src.error = "projection_source_unreadable";
        }
        any_error = true;
        if (!previous) continue;
        // The last good figures of this agent stay, marked stale.
        std::erase_if(fresh.runs, [&](const UsageRun& r) { return r.agent.is_string() && r.agent == src.agent; });
        for (const auto& r : previous->runs) {
            if (r.agent.is_string() && r.agent == src.agent) fresh.runs.push_back(r);
        }
        for (const auto& old : previous->sources) {
            if (old.agent != src.agent) continue;
            LocalSource kept = old;
            kept.error = src.error;
            kept.stale = true;
            src = std::move(kept);
            break;
        }
    }
    cache.retry = any_error;
    cache.result.emplace(std::move(version), std::make_shared<const LocalUsage>(std::move(fresh)));
}

}  // namespace

Version current_version(const fs::path& root, const HySessions& sessions) {
    Version v;
    for (const char* agent : LOCAL_AGENTS) {
        v.stamps.push_back(stamp_of(root / agent / "scan-cache.json"));
        v.stamps.push_back(stamp_of(root / "archive" / (std::string(agent) + ".jsonl")));
        v.stamps.push_back(stamp_of(root / agent / "meterra-sessions.json"));
    }
    v.sessions = sessions;
    return v;
}

LocalUsage pending(const std::string& note, bool refreshing) {
    LocalUsage out;
    for (const char* name : LOCAL_AGENTS) {
        std::string agent = name;
        LocalSource s;
        s.agent = agent;
        if (agent == "agy" || agent == "cursor") {
            s = base_source(agent, HySessions{});
        } else if (refreshing) {
            s.source = "loading";
            s.note = note;
            s.refreshing = true;
        } else {
            s.source = "unavailable";
            s.note = note;
            s.error = "local_projection_busy";
        }
        out.sources.push_back(std::move(s));
    }
    return out;
}

LocalUsage project_local_usage(const fs::path& root, const HySessions& sessions, std::optional<Instant> since,
                               const UsageFilter& filter) {
    Version version = current_version(root, sessions);
    bool all_absent = true;
    for (const auto& s : version.stamps) all_absent = all_absent && s.state == Stamp::State::Absent;
    if (all_absent) {
        LocalUsage out;
        for (const char* agent : LOCAL_AGENTS) out.sources.push_back(base_source(agent, sessions));
        return out;
    }

    std::shared_ptr<Cache> cache;
    {
        std::lock_guard lock(roots_mutex());
        auto& map = roots();
        fs::path key = folder_key(root);
        if (auto it = map.find(key); it != map.end()) {
            cache = it->second;
        } else {
            if (map.size() >= MAX_ROOTS) {
                auto idle = std::find_if(map.begin(), map.end(), [](const auto& e) { return e.second.use_count() == 1; });
                if (idle == map.end()) return pending("Local projection capacity is busy", false);
                map.erase(idle);
            }
            cache = std::make_shared<Cache>();
            map.emplace(key, cache);
        }
    }

    std::shared_ptr<const LocalUsage> result;
    bool stale = false, refreshing = false;
    {
        std::lock_guard lock(cache->mutex);
        auto now = Clock::now();
        bool up_to_date = cache->requested && cache->requested->first == version &&
                          (!cache->retry || now - cache->requested->second < RETRY_AFTER);
        if (!up_to_date && !cache->in_flight) {
            cache->in_flight = true;
            cache->requested.emplace(version, now);
            try {
                auto flight = std::make_shared<Flight>();
                flight->cache = cache;
                std::thread([root, version, flight = std::move(flight)]() mutable {
                    flight->armed = true;
                    pthread_setname_np(pthread_self(), "usage-local-pro");
                    try {
                        refresh(std::move(root), std::move(version), std::move(flight));
                    } catch (...) {
                        // The flight still clears in_flight; result and retry stay.
                    }
                }).detach();
            } catch (...) {
                cache->in_flight = false;
                cache->retry = true;
            }
        }
        if (cache->result && cache->result->first.sessions == version.sessions) {
            result = cache->result->second;
            stale = !(cache->result->first == version);
        }
        refreshing = cache->in_flight;
    }
    if (!result) return pending("Local provider measurements are loading", refreshing);

    LocalUsage out;
    for (const auto& r : result->runs) {
        if (since) {
            auto at = hy::control::text::parse_rfc3339(r.recorded_at);
            if (!at || *at < *since) continue;
        }
        if (usage::matches_filter(r, filter)) out.runs.push_back(r);
    }
    for (const auto& s : result->sources) {
        LocalSource copy = s;
        copy.refreshing = refreshing;
        copy.stale = copy.stale || stale;
        copy.counted = 0;
        for (const auto& r : out.runs) {
            if (r.agent.is_string() && r.agent == copy.agent) ++copy.counted;
        }
        out.sources.push_back(std::move(copy));
    }
    return out;
}

}  // namespace usage_local::projection
