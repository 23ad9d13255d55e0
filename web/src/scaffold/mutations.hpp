#pragma once
// The studio's writes: artifact text, checkpoints and task-line status.

#include "http/message.hpp"

namespace hy::web::scaffold::api {

http::Response save_artifact(http::Request& req);
http::Response save_checkpoint(http::Request& req);
http::Response save_status(http::Request& req);

}  // namespace hy::web::scaffold::api
