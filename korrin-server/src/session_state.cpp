#include "session_state.hpp"

#include <spdlog/spdlog.h>

#include <chrono>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen_instruction.hpp"

namespace korrin {

void SessionState::set_client_size(ClientId id, Size size) {
    auto it = clients.find(id);
    if (it == clients.end()) {
        clients.emplace(id, std::nullopt);
    } else if (it->second) {
        it->second->first = size;
    }
}

void SessionState::set_client_data(ClientId id, Size size, bool is_web_client) {
    clients[id] = std::pair{size, is_web_client};
}

std::vector<ClientId> SessionState::client_ids() const {
    std::vector<ClientId> out;
    for (auto& [id, _] : clients) out.push_back(id);
    return out;
}

std::optional<ClientId> SessionState::get_pipe(const std::string& pipe_id) const {
    auto it = pipes.find(pipe_id);
    if (it == pipes.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint32_t> SessionState::remove_client(ClientId id) {
    clients.erase(id);
    std::erase_if(pipes, [&](const auto& kv) { return kv.second == id; });
    if (host_query_client == id) host_query_client.reset();
    std::vector<std::uint32_t> tokens;
    for (auto it = pending_host_queries.begin(); it != pending_host_queries.end();) {
        if (it->second == id) {
            tokens.push_back(it->first);
            it = pending_host_queries.erase(it);
        } else {
            ++it;
        }
    }
    return tokens;
}

ClientId SessionState::next_client_id() const {
    for (ClientId id = 1;; ++id) {
        if (!clients.count(id) && !watcher_clients.count(id)) return id;
        if (id == UINT16_MAX) return 0;
    }
}

void remove_client_and_flush_forwards(ClientId id, ServerOsApi& os, const SharedSessionState& state,
                                      const SharedSessionData& data) {
    (void)os.remove_client(id);
    std::vector<std::uint32_t> tokens;
    {
        std::unique_lock lock(state->mu);
        tokens = state->value.remove_client(id);
    }
    if (tokens.empty()) return;
    std::shared_lock lock(data->mu);
    if (!data->value) return;
    for (auto token : tokens) {
        (void)data->value->senders.send_to_screen(screen_instr::ForwardedReplyFromHost{token, {}});
    }
}

namespace {
void join_session_thread_until(const char* name, std::optional<std::thread>& handle,
                               std::chrono::steady_clock::time_point deadline, std::atomic<bool>* done) {
    if (!handle) return;
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done->load()) {
        handle->join();
    } else {
        spdlog::error("session shutdown timed out waiting for {}; detaching the thread so the server process can exit",
                      name);
        handle->detach();
    }
    handle.reset();
}
}  // namespace

SessionMetaData::~SessionMetaData() {
    watchers_stop->store(true);
    (void)senders.send_to_pty(pty_instr::Exit{});
    (void)senders.send_to_screen(screen_instr::Exit{});
    (void)senders.send_to_plugin(plugin_instr::Exit{});
    (void)senders.send_to_pty_writer(pty_write_instr::Exit{});
    (void)senders.send_to_background_jobs(background_jobs::job::Exit{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    join_session_thread_until("screen", screen_thread, deadline, thread_done[0].get());
    join_session_thread_until("pty", pty_thread, deadline, thread_done[1].get());
    join_session_thread_until("plugin", plugin_thread, deadline, thread_done[2].get());
    join_session_thread_until("pty-writer", pty_writer_thread, deadline, thread_done[3].get());
    join_session_thread_until("background-jobs", background_jobs_thread, deadline, thread_done[4].get());
}

}  // namespace korrin
