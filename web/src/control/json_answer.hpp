#pragma once
// JSON answers of the control API: generic values written with their keys
// in byte order, and the {"error": ...} body of a handler's own refusals.

#include <string>

#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace hy::web::control {

inline http::Response json_answer(int status, const nlohmann::json& j) {
    return http::Response::json(status, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

inline http::Response json_error(int status, const std::string& message) {
    nlohmann::json j;
    j["error"] = message;
    return json_answer(status, j);
}

}  // namespace hy::web::control
