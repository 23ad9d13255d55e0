#include "control/state.hpp"


#include <mutex>
#include <optional>
#include <thread>

#include <json/writer.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control {

namespace model = hy::control::model;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto FRESH_FOR = std::chrono::seconds(15);

struct StateCacheEntry {
    fs::path root;
    StateEnvelope envelope;
    StateText text;
    Clock::time_point stored_at;
    std::uint64_t generation = 0;
};

struct StateCache {
    std::mutex mutex;
    std::optional<StateCacheEntry> entry;
    // Moves on with every change of the entry, so each thread can keep its
    // own copy of the answer and take the lock only after a change: under
    // load many connection threads would otherwise queue on it per request.
    std::atomic<std::uint64_t> generation{0};
};

StateCache& state_cache() {
    static StateCache cache;
    return cache;
}

std::atomic<bool> state_refresh_in_flight{false};

// Compared component by component, so a trailing "/" names the same folder.
bool same_root(const fs::path& a, const fs::path& b) {
    auto strip = [](const fs::path& p) {
        fs::path out;
        for (const auto& part : p)
            if (!part.empty()) out /= part;
        return out;
    };
    return strip(a) == strip(b);
}

// One thread's copy of the cached answer, valid while `generation` is the
// cache's and the folder is the one asked for.
struct LocalCopy {
    std::uint64_t generation = 0;
    std::string root;
    StateText text;
    Clock::time_point stored_at;
};

thread_local LocalCopy local_copy;

// The cached answer for `root` without the lock when this thread has seen
// the current entry; refreshed under the lock otherwise. False when the cache
// has nothing for this folder.
bool current_copy(const fs::path& root) {
    auto& cache = state_cache();
    auto& local = local_copy;
    if (local.text.text && local.generation == cache.generation.load(std::memory_order_acquire) &&
        local.root == root.native())
        return true;
    std::lock_guard lock(cache.mutex);
    if (!cache.entry || !same_root(cache.entry->root, root)) return false;
    local = LocalCopy{cache.entry->generation, root.native(), cache.entry->text, cache.entry->stored_at};
    return true;
}

}  // namespace

std::string state_json(const StateEnvelope& e) {
    std::string out;
    hy::control::json::Writer w(out);
    w.begin_object();
    w.member("control_plane", e.control_plane);
    w.member("generated_at", e.generated_at);
    model::write_run_list_member(w, "active_runs", e.active_runs);
    model::write_run_list_member(w, "stalled_runs", e.stalled_runs);
    model::write_run_list_member(w, "recent_runs", e.recent_runs);
    w.key("warnings");
    w.begin_array();
    for (const auto& s : e.warnings) w.string(s);
    w.end_array();
    model::write_events_member(w, e.events);
    model::write_settlement_counts_member(w, e.settlement_counts);
    w.end_object();
    return out;
}

StateEnvelope build_state_payload(const fs::path& root, hy::control::text::Instant now) {
    auto plane = hy::control::reader::ControlPlane::from_control_plane_home(root);
    auto view = plane.read_state_view();
    StateEnvelope e;
    e.control_plane = http::lossy_utf8(root.string());
    e.generated_at = hy::control::text::format_rfc3339_utc(now);
    e.active_runs = std::move(view.active_runs);
    e.stalled_runs = std::move(view.stalled_runs);
    e.recent_runs = std::move(view.recent_runs);
    e.warnings = std::move(view.warnings);
    e.events = std::move(view.events);
    e.settlement_counts = view.settlement;
    return e;
}

namespace {

StateText store_entry(const fs::path& root, StateEnvelope envelope) {
    auto stamp = Clock::now();
    auto json = std::make_shared<const std::string>(state_json(envelope));
    StateText text{json};
    auto& cache = state_cache();
    std::lock_guard lock(cache.mutex);
    auto generation = cache.generation.load() + 1;
    cache.entry = StateCacheEntry{root, std::move(envelope), text, stamp, generation};
    cache.generation.store(generation, std::memory_order_release);
    return text;
}

}  // namespace

void store_state_payload(const fs::path& root, StateEnvelope envelope) { store_entry(root, std::move(envelope)); }

StateText state_payload_text(const fs::path& root, hy::control::text::Instant now) {
    if (current_copy(root)) return local_copy.text;
    return store_entry(root, build_state_payload(root, now));
}

StateEnvelope state_payload(const fs::path& root, hy::control::text::Instant now) {
    {
        auto& cache = state_cache();
        std::lock_guard lock(cache.mutex);
        if (cache.entry && same_root(cache.entry->root, root)) return cache.entry->envelope;
    }
    auto built = build_state_payload(root, now);
    store_state_payload(root, built);
    return built;
}

bool state_needs_refresh(const fs::path& root) {
    if (!current_copy(root)) return true;
    return Clock::now() - local_copy.stored_at >= FRESH_FOR;
}

void start_state_refresh(const fs::path& root) {
    bool expected = false;
    if (!state_refresh_in_flight.compare_exchange_strong(expected, true)) return;
    try {
        std::thread([root] {
            try {
                store_state_payload(root, build_state_payload(root, hy::control::text::now_utc()));
            } catch (...) {
                // A failed rebuild keeps the old entry; the flag still drops
                // so the next stale request tries again.
            }
            state_refresh_in_flight.store(false, std::memory_order_release);
        }).detach();
    } catch (...) {
        state_refresh_in_flight.store(false, std::memory_order_release);
    }
}

bool state_refresh_running() { return state_refresh_in_flight.load(); }

void age_state_cache_for_tests(Clock::duration by) {
    auto& cache = state_cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.entry) return;
    cache.entry->stored_at -= by;
    cache.entry->generation = cache.generation.load() + 1;
    cache.generation.store(cache.entry->generation, std::memory_order_release);
}

}  // namespace hy::web::control
