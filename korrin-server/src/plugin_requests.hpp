// Programs and HTTP requests that plugins ask the host for, run off the
// background-jobs thread; each answers its plugin with exactly one event.
// Time, output and body are bounded, and so is the number in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "background_job.hpp"
#include "data/event.hpp"
#include "thread_bus.hpp"

namespace korrin::plugin_requests {

inline constexpr std::chrono::seconds COMMAND_TIME_LIMIT{300};
inline constexpr std::size_t COMMAND_OUTPUT_LIMIT = 64 * 1024 * 1024;
inline constexpr std::chrono::seconds WEB_TIME_LIMIT{60};
inline constexpr std::size_t WEB_BODY_LIMIT = 64 * 1024 * 1024;
inline constexpr std::size_t MAX_IN_FLIGHT = 32;

// One event to the plugin thread: for one plugin and client, or, with
// neither named, for every plugin.
void send_event(const ThreadSenders& senders, std::optional<std::uint32_t> plugin_id, std::optional<ClientId> client_id,
                Event event);

// The answer to a command, computed on the calling thread.
Event run_command(const background_jobs::job::RunCommand& job);
// The answer to a web request, computed on the calling thread.
Event web_request(const background_jobs::job::WebRequest& job);

// Start the work on a thread of its own and send the answer to the plugin.
void start_command(background_jobs::job::RunCommand job, ThreadSenders senders);
void start_web_request(background_jobs::job::WebRequest job, ThreadSenders senders);

}  // namespace korrin::plugin_requests
