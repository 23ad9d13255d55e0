#pragma once
// Lifecycle runs and human transcripts as JSON.

#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control {

http::Response lifecycle_list(const hy::control::reader::ControlPlane& plane);
http::Response lifecycle_run(const hy::control::reader::ControlPlane& plane, const http::Request& req);
http::Response transcript_endpoint(const hy::control::reader::ControlPlane& plane, const http::Request& req);
http::Response transcripts_search(const hy::control::reader::ControlPlane& plane, const http::Request& req);

struct TranscriptHit {
    std::string run_id, agent, skill, root, updated_at, snippet;
    bool truncated = false;
};
struct TranscriptSearch {
    std::string q;  // trimmed
    std::uint64_t limit = 50;
    std::uint64_t total = 0;
    std::vector<TranscriptHit> hits;
};
// Runs whose readable transcript matches `q` (all of them for an empty q),
// within a per-request budget of files and time.
TranscriptSearch search_transcripts(const hy::control::reader::ControlPlane& plane, std::string_view q,
                                    std::uint64_t offset, std::uint64_t limit);

nlohmann::json lifecycle_run_to_value(const hy::control::model::LifecycleRun& r);

}  // namespace hy::web::control
