#include "doctor_routes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli_client.hpp"
#include "consts.hpp"
#include "envs.hpp"
#include "os_input_output.hpp"
#include "sessions.hpp"

namespace hy_loom {

namespace fs = std::filesystem;
using namespace korrin;

SessionChoice choose_doctor_session(const std::vector<std::string>& live, const std::optional<std::string>& requested,
                                    const std::optional<std::string>& env_session) {
    SessionChoice c;
    c.status = 1;
    if (live.empty()) {
        c.err = "There is no active session!\n";
    } else if (live.size() == 1) {
        if (requested && *requested != live.front()) {
            c.err = "Session '" + *requested + "' not found; active session is '" + live.front() + "'\n";
        } else {
            c.target = live.front();
        }
    } else if (const auto& wanted = requested ? requested : env_session) {
        if (std::find(live.begin(), live.end(), *wanted) != live.end()) {
            c.target = *wanted;
        } else {
            c.err = "Session '" + *wanted + "' not found\n";
        }
    } else {
        c.err = "Please specify --session; multiple sessions are active\n";
    }
    if (c.target) c.status = 0;
    return c;
}

namespace {

void print_lines(std::FILE* to, const std::vector<std::string>& lines) {
    for (const auto& l : lines) std::fprintf(to, "%s\n", l.c_str());
    std::fflush(to);
}

}  // namespace

int doctor_routes(const std::optional<std::string>& session, bool json) {
    auto listed = sessions::get_sessions();
    std::vector<std::string> live;
    if (listed) {
        for (const auto& s : *listed) live.push_back(s.name);
    }
    std::optional<std::string> env_session;
    if (auto name = get_session_name()) env_session = *name;
    auto choice = choose_doctor_session(live, session, env_session);
    if (!choice.target) {
        std::fputs(choice.err.c_str(), stderr);
        return choice.status;
    }

    auto os = client::get_client_os_input();
    if (!os) {
        std::fputs("failed to open terminal:\nno terminal interface\n", stderr);
        std::exit(1);
    }
    const char* caller_text = std::getenv("HY_LOOM_CALLER");
    const std::string caller =
        client::caller_name(caller_text ? std::optional<std::string>(caller_text) : std::nullopt);
    client::ActionDeadline deadline = client::ActionDeadline::arm(caller);
    const fs::path socket = korrin_sock_dir() / *choice.target;
    if (auto message = client::socket_path_too_long(socket)) {
        deadline.disarm();
        std::fputs(message->c_str(), stderr);
        return 1;
    }
    os->connect_to_server(socket);
    os->send_to_server(ClientToServerMsg{ClientToServerMsg::DeclareCaller{caller}});
    deadline.mark_activity();
    os->send_to_server(ClientToServerMsg{ClientToServerMsg::DoctorRoutes{json}});
    deadline.mark_activity();
    int result = 1;
    while (true) {
        auto msg = os->recv_from_server();
        if (!msg) {
            std::fputs("route telemetry request ended without a receipt\n", stderr);
            break;
        }
        deadline.mark_activity();
        if (const auto* log = std::get_if<ServerToClientMsg::Log>(&msg->kind)) {
            print_lines(stdout, log->lines);
            result = 0;
            break;
        }
        if (const auto* err = std::get_if<ServerToClientMsg::LogError>(&msg->kind)) {
            print_lines(stderr, err->lines);
            break;
        }
    }
    deadline.disarm();
    return result;
}

}  // namespace hy_loom
