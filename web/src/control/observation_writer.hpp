#pragma once
// Asks the agent runtime's own writer to revalidate a run's record before the
// server reads it, and reads the run: one observation, never an error.
// Everything the writer step can meet ends as one short outcome text.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <reader/control_plane.hpp>

#include "control/run_observation.hpp"
#include "platform/environment.hpp"

namespace hy::web::control {

struct RevalidationWriter {
    // The bare name "halcyra" (found through PATH) or an absolute path that
    // lies under the control-plane home.
    std::string program;
    std::chrono::milliseconds timeout{30000};
};

// The writer the environment asks for: none when it says exactly "off".
std::optional<RevalidationWriter> writer_setting(const platform::EnvLookup& env);

// 1 to 255 bytes, an ASCII letter or digit first, then letters, digits,
// ".", "-" and "_".
bool valid_writer_run_id(std::string_view id);

std::string invoke_python_revalidation(const std::filesystem::path& control_plane, const std::string& run_id,
                                       const std::optional<RevalidationWriter>& writer);

RunObservationV1 observe_once(const hy::control::reader::ControlPlane& plane, const std::string& run_id,
                              const std::optional<RevalidationWriter>& writer);

}  // namespace hy::web::control
