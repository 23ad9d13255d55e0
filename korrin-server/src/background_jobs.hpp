// The thread "background_jobs": timed, de-duplicated work that must not
// block the thread that asks for it.
#pragma once

#include <chrono>

#include "background_job.hpp"
#include "thread_bus.hpp"

namespace korrin {

inline constexpr std::chrono::milliseconds RENDER_DEBOUNCE{10};

// Runs until Exit or the channel closes.
Status background_jobs_main(Bus<BackgroundJob> bus);

}  // namespace korrin
