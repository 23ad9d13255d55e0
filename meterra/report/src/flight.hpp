#pragma once
// A background refresh's hold on its cache: clears the cache's busy flag
// however the thread ends. Armed only once the thread runs, so a thread
// that never started leaves the flag to its starter (which still holds the
// cache's lock then).

#include <memory>
#include <mutex>

namespace usage {

template <class Cache, bool Cache::*Busy>
struct Flight {
    std::shared_ptr<Cache> cache;
    bool armed = false;
    ~Flight() {
        if (!armed) return;
        std::lock_guard lock(cache->mutex);
        (*cache).*Busy = false;
    }
};

}  // namespace usage
