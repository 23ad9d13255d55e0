#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "runtime.hpp"
#include "serial.hpp"
#include "tray/ipc_client.hpp"

namespace hy::bridge {

namespace {

constexpr std::size_t EVENT_LINE_CAP = 16 * 1024 * 1024;

struct Subscription {
    std::thread thread;
    int fd = -1;  // the connection, shut down to end the thread
    bool done = false;
};

struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    std::list<Subscription> subs;
    bool stopping = false;
};

Registry* registry_instance = new Registry();

Registry& registry() { return *registry_instance; }

// Calls one text method of the application's callback; false when the
// application reported a failure, which ends the subscription.
bool call_text(HyCallbackTextMethod method, std::uint64_t handle, const std::string& text) {
    HyCallStatus status{};
    std::uint8_t ignored = 0;
    method(handle, make_buffer(text), &ignored, &status);
    if (status.code == 0) return true;
    if (status.code == 1) {
        std::fprintf(stderr, "Callback interface method returned unexpected error\n");
        free_buffer(status.error_buf);
    } else {
        std::string msg = take_buffer(status.error_buf);
        std::fprintf(stderr, "Callback interface failure: %s\n", msg.c_str());
    }
    return false;
}

void run(Subscription* self, std::filesystem::path path, std::uint64_t callback, HyEventCallbackVTable vt) {
    pthread_setname_np(pthread_self(), "halcyra-evt-sub");  // the kernel keeps 15 bytes of a name
    auto stopping = [] {
        std::lock_guard g(registry().lock);
        return registry().stopping;
    };
    auto report = [&](const std::string& why) {
        if (!stopping()) call_text(vt.on_error, callback, why);
    };
    [&] {
        auto connected = tray::ipc_client::connect_blocking(tray::ipc_client::effective_socket_path(path));
        if (auto* e = std::get_if<tray::ipc_client::ClientError>(&connected)) return report(e->chained());
        auto fd = std::move(std::get<hy::platform::UniqueFd>(connected));
        {
            std::lock_guard g(registry().lock);
            if (registry().stopping) return;
            self->fd = fd.get();
        }
        std::string line = plexwire::ipc::encode_command(plexwire::ipc::cmd::Subscribe{}) + "\n";
        std::size_t off = 0;
        while (off < line.size()) {
            ssize_t n = ::send(fd.get(), line.data() + off, line.size() - off, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return report(tray::ipc_client::os_error_text(errno));
            off += static_cast<std::size_t>(n);
        }
        std::string pending;
        char buf[8192];
        while (true) {
            ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return report(tray::ipc_client::os_error_text(errno));
            }
            if (n == 0) {
                // Bytes after the last line end are a final line.
                if (!pending.empty() && !stopping()) {
                    if (!valid_utf8(pending)) return report("stream did not contain valid UTF-8");
                    if (!call_text(vt.on_event, callback, pending)) return;
                }
                return report("Stream closed");
            }
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t start = 0, nl;
            while ((nl = pending.find('\n', start)) != std::string::npos) {
                std::string ev = pending.substr(start, nl - start);
                start = nl + 1;
                if (!ev.empty() && ev.back() == '\r') ev.pop_back();
                if (!valid_utf8(ev)) return report("stream did not contain valid UTF-8");
                if (stopping()) return;
                if (!call_text(vt.on_event, callback, ev)) return;
            }
            pending.erase(0, start);
            if (pending.size() > EVENT_LINE_CAP)
                return report("event line longer than " + std::to_string(EVENT_LINE_CAP) + " bytes");
        }
    }();
    vt.free(callback);
    std::lock_guard g(registry().lock);
    self->fd = -1;
    self->done = true;
    registry().ended.notify_all();
}

}  // namespace

std::optional<std::string> start_subscription(std::filesystem::path socket_path, std::uint64_t callback,
                                              const HyEventCallbackVTable& vtable) {
    auto& r = registry();
    std::lock_guard g(r.lock);
    // Finished threads are joined here so the list does not grow.
    for (auto it = r.subs.begin(); it != r.subs.end();) {
        if (it->done) {
            it->thread.join();
            it = r.subs.erase(it);
        } else {
            ++it;
        }
    }
    auto& sub = r.subs.emplace_back();
    try {
        sub.thread = std::thread(run, &sub, std::move(socket_path), callback, vtable);
    } catch (const std::system_error& e) {
        r.subs.pop_back();
        return std::string(e.what());
    }
    return std::nullopt;
}

void stop_subscriptions() {
    auto& r = registry();
    std::unique_lock g(r.lock);
    r.stopping = true;
    for (auto& s : r.subs)
        if (s.fd >= 0) ::shutdown(s.fd, SHUT_RDWR);
    // A thread still connecting ends within its connect time-out; one held
    // inside an application callback is left after a grace period.
    const auto self = std::this_thread::get_id();
    r.ended.wait_for(g, std::chrono::seconds(12), [&] {
        for (auto& s : r.subs)
            if (!s.done && s.thread.get_id() != self) return false;  // the process may end from inside a callback
        return true;
    });
    bool detached = false;
    for (auto& s : r.subs) {
        if (s.done) {
            s.thread.join();
        } else {
            s.thread.detach();
            detached = true;
        }
    }
    r.subs.clear();
    r.stopping = false;
    if (detached) return;  // a thread that is still inside a callback keeps the registry
    g.unlock();
    delete registry_instance;
    registry_instance = nullptr;
}

}  // namespace hy::bridge
