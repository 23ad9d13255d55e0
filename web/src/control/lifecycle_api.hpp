#pragma once
// Lifecycle runs and human transcripts as JSON.

#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control {

http::Response lifecycle_list(const hy::control::reader::ControlPlane& plane);
http::Response lifecycle_run(const hy::control::reader::ControlPlane& plane, const http::Request& req);
http::Response transcript_endpoint(const hy::control::reader::ControlPlane& plane, const http::Request& req);
http::Response transcripts_search(const hy::control::reader::ControlPlane& plane, const http::Request& req);

nlohmann::json lifecycle_run_to_value(const hy::control::model::LifecycleRun& r);

}  // namespace hy::web::control
