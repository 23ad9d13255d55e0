#pragma once
// The server's point-in-time statement about one run, the await verdict
// built on it, and the observe and await endpoints.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <model/run_status.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"
#include "platform/environment.hpp"

namespace hy::web::control {

struct RunObservationV1 {
    std::string run_id;
    std::string control_plane;
    std::string generated_at;
    bool found = false;
    bool terminal = false;
    std::optional<bool> worker_alive;
    std::string process_truth;
    std::vector<std::string> disagreement_reasons;
    std::optional<hy::control::model::RunStatus> run;
    std::string writer_revalidation;

    bool evidence_disagreement() const { return !disagreement_reasons.empty(); }

    static RunObservationV1 from_run(const std::filesystem::path& control_plane, std::string run_id,
                                     std::optional<hy::control::model::RunStatus> run, std::string revalidation);
    // The change key: what a waiting client cares about, without times.
    std::string fingerprint() const;
};

// The observation as one compact JSON object.
std::string observation_json(const RunObservationV1& o);

struct AwaitSettings {
    std::chrono::milliseconds poll{5000};
};
AwaitSettings await_settings(const platform::EnvLookup& env);

// Seconds from the variable when finite and not negative, else the default.
double env_seconds(const platform::EnvLookup& env, std::string_view name, double fallback);

std::string verdict_json(std::string_view outcome, const RunObservationV1& o, double idle_timeout_s,
                         std::optional<double> hard_cap_s);

http::Response observe(const hy::control::reader::ControlPlane& plane, const http::Request& req);
http::Response await_run(const hy::control::reader::ControlPlane& plane, const http::Request& req);

}  // namespace hy::web::control
