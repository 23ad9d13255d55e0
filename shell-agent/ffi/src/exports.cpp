// The exported entries of libhalcyra_bridge.

#include <cstdlib>
#include <mutex>

#include "convert.hpp"
#include "future.hpp"
#include "halcyra_bridge.h"
#include "hoc/config.hpp"
#include "runtime.hpp"
#include "serial.hpp"
#include "tray/ipc_client.hpp"

#define HY_EXPORT extern "C" __attribute__((visibility("default")))

namespace hy::bridge {

namespace {

std::mutex state_lock;
std::optional<std::filesystem::path> stored_path;
std::optional<HyEventCallbackVTable> vtable;

}  // namespace

bool set_socket_path(std::filesystem::path path) {
    std::lock_guard g(state_lock);
    if (stored_path) return false;
    stored_path = std::move(path);
    return true;
}

std::optional<std::filesystem::path> socket_path() {
    std::lock_guard g(state_lock);
    return stored_path;
}

void set_callback_vtable(const HyEventCallbackVTable& v) {
    std::lock_guard g(state_lock);
    vtable = v;
}

std::optional<HyEventCallbackVTable> callback_vtable() {
    std::lock_guard g(state_lock);
    return vtable;
}

std::string mux_error(std::string_view message) {
    Writer w;
    w.i32(1);
    w.text(message);
    return w.bytes();
}

namespace {

// A failure to read an argument.
struct ArgError {
    std::string message;
};

std::string text_arg(HyBuffer buf, const char* name) {
    std::string bytes = take_buffer(buf);
    if (!valid_utf8(bytes)) throw ArgError{std::string("Failed to convert arg '") + name + "':\ninvalid utf-8 sequence"};
    return bytes;
}

void set_status(HyCallStatus* status, std::int8_t code, std::string_view error) {
    if (!status) return;
    status->code = code;
    if (code != 0) status->error_buf = make_buffer(error);
}

// Runs a synchronous entry inside the boundary's catch.
template <class F>
HyBuffer sync_call(HyCallStatus* status, F work) {
    try {
        std::string result = work();
        set_status(status, 0, {});
        return make_buffer(result);
    } catch (const ArgError& e) {
        set_status(status, 2, e.message);
    } catch (const std::exception& e) {
        set_status(status, 2, e.what());
    } catch (...) {
        set_status(status, 2, "Unknown panic!");
    }
    return HyBuffer{};
}

Finished ok(std::optional<std::string> result) { return Finished{std::move(result), 0, {}}; }
Finished core(std::string_view message) { return Finished{std::nullopt, 1, mux_error(message)}; }

// One daemon request: waits on the socket between polls.
class RequestTask : public Task {
public:
    using Map = std::function<Finished(plexwire::ipc::MuxControlResponse)>;
    RequestTask(plexwire::ipc::MuxControlCommand command, Map map) : command_(std::move(command)), map_(std::move(map)) {}

    std::variant<WaitOn, Finished> step() override {
        if (!exchange_) {
            auto path = socket_path();
            if (!path) return core("Runtime not initialized");
            exchange_.emplace(tray::ipc_client::effective_socket_path(*path), command_);
        }
        auto s = exchange_->step();
        if (auto* w = std::get_if<tray::ipc_client::Wait>(&s)) return WaitOn{w->fd, w->events, exchange_->deadline()};
        auto& out = std::get<tray::ipc_client::Exchange::Outcome>(s);
        if (auto* e = std::get_if<tray::ipc_client::ClientError>(&out)) return core(e->chained());
        return map_(std::move(std::get<plexwire::ipc::MuxControlResponse>(out)));
    }

private:
    plexwire::ipc::MuxControlCommand command_;
    Map map_;
    std::optional<tray::ipc_client::Exchange> exchange_;
};

std::uint64_t arg_failure(std::string message) {
    return new_future(std::make_unique<ReadyTask>([m = std::move(message)] { return Finished{std::nullopt, 2, m}; }));
}

// FfiClientKind: 1 Claude .. 5 Cursor, 6 Generic with its name.
plexwire::ipc::ClientKind read_client_kind(Reader& r, std::int32_t& number, std::string& name) {
    number = r.i32();
    if (number < 1 || number > 6) throw ReadFailure{"Invalid FfiClientKind enum value: " + std::to_string(number)};
    if (number == 6) {
        name = r.text();
        return plexwire::ipc::ClientKindGeneric{name};
    }
    return static_cast<plexwire::ipc::NamedClient>(number - 1);
}

void write_client_kind(Writer& w, std::int32_t number, const std::string& name) {
    w.i32(number);
    if (number == 6) w.text(name);
}

}  // namespace
}  // namespace hy::bridge

using namespace hy::bridge;

HY_EXPORT uint32_t halcyra_bridge_contract_version(void) { return 30; }

// Each checksum is fixed to its function's signature; a changed signature
// gets a new value.
HY_EXPORT uint16_t halcyra_bridge_checksum_get_recent_logs(void) { return 0x41b7; }
HY_EXPORT uint16_t halcyra_bridge_checksum_get_routes(void) { return 0x1c2e; }
HY_EXPORT uint16_t halcyra_bridge_checksum_get_server_status(void) { return 0x6a03; }
HY_EXPORT uint16_t halcyra_bridge_checksum_init_runtime(void) { return 0x2f95; }
HY_EXPORT uint16_t halcyra_bridge_checksum_load_mission_control_snapshot(void) { return 0x7d10; }
HY_EXPORT uint16_t halcyra_bridge_checksum_load_mission_control_snapshot_at(void) { return 0x58c4; }
HY_EXPORT uint16_t halcyra_bridge_checksum_load_run_detail(void) { return 0x0e6b; }
HY_EXPORT uint16_t halcyra_bridge_checksum_load_run_detail_at(void) { return 0x33a9; }
HY_EXPORT uint16_t halcyra_bridge_checksum_restart_service(void) { return 0x4f72; }
HY_EXPORT uint16_t halcyra_bridge_checksum_subscribe_events(void) { return 0x1ad8; }
HY_EXPORT uint16_t halcyra_bridge_checksum_verify_client(void) { return 0x6631; }
HY_EXPORT uint16_t halcyra_bridge_checksum_eventcallback_on_event(void) { return 0x2b4e; }
HY_EXPORT uint16_t halcyra_bridge_checksum_eventcallback_on_error(void) { return 0x7e05; }

HY_EXPORT void halcyra_bridge_init_callback_vtable_eventcallback(const HyEventCallbackVTable* v) {
    if (v) set_callback_vtable(*v);
}

HY_EXPORT HyBuffer halcyra_bridge_buffer_from_bytes(const uint8_t* data, int32_t len, HyCallStatus* status) {
    return sync_call(status, [&] {
        if (len < 0 || (len > 0 && !data)) throw std::invalid_argument("invalid buffer bytes");
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    });
}

HY_EXPORT HyBuffer halcyra_bridge_buffer_alloc(uint64_t size, HyCallStatus* status) {
    HyBuffer b = sync_call(status, [&] {
        if (size > 2'147'483'647ULL) throw std::length_error("buffer too large");
        return std::string(static_cast<std::size_t>(size), '\0');
    });
    b.len = 0;
    return b;
}

HY_EXPORT HyBuffer halcyra_bridge_buffer_reserve(HyBuffer buf, uint64_t additional, HyCallStatus* status) {
    std::uint64_t len = buf.len;
    HyBuffer grown = sync_call(status, [&] {
        if (additional > 2'147'483'647ULL || len + additional > 2'147'483'647ULL) throw std::length_error("buffer too large");
        std::string bytes = take_buffer(buf);
        bytes.resize(static_cast<std::size_t>(len + additional));
        return bytes;
    });
    grown.len = status && status->code != 0 ? 0 : len;
    return grown;
}

HY_EXPORT void halcyra_bridge_buffer_free(HyBuffer buf, HyCallStatus* status) {
    free_buffer(buf);
    set_status(status, 0, {});
}

HY_EXPORT void halcyra_bridge_init_runtime(HyBuffer socket_path_buf, HyCallStatus* status) {
    try {
        std::string path = text_arg(socket_path_buf, "socket_path");
        if (!set_socket_path(path)) {
            set_status(status, 1, mux_error("Already initialized"));
            return;
        }
        set_status(status, 0, {});
    } catch (const ArgError& e) {
        set_status(status, 2, e.message);
    } catch (const std::exception& e) {
        set_status(status, 2, e.what());
    }
}

HY_EXPORT HyBuffer halcyra_bridge_load_mission_control_snapshot(HyCallStatus* status) {
    return sync_call(status, [] { return load_snapshot_default(); });
}

HY_EXPORT HyBuffer halcyra_bridge_load_mission_control_snapshot_at(HyBuffer state_root, HyBuffer artifact_root, HyCallStatus* status) {
    return sync_call(status, [&] {
        std::string root = text_arg(state_root, "state_root");
        std::string art = text_arg(artifact_root, "artifact_root");
        return load_snapshot_at(root, art);
    });
}

HY_EXPORT HyBuffer halcyra_bridge_load_run_detail(HyBuffer run_id, HyCallStatus* status) {
    return sync_call(status, [&] {
        std::string id = text_arg(run_id, "run_id");
        return convert_run_detail(hoc::run_detail::load_run_detail(hoc::config::default_state_root(), id));
    });
}

HY_EXPORT HyBuffer halcyra_bridge_load_run_detail_at(HyBuffer state_root, HyBuffer run_id, HyCallStatus* status) {
    return sync_call(status, [&] {
        std::string root = text_arg(state_root, "state_root");
        std::string id = text_arg(run_id, "run_id");
        return convert_run_detail(hoc::run_detail::load_run_detail(root, id));
    });
}

HY_EXPORT uint64_t halcyra_bridge_get_server_status(void) {
    return new_future(std::make_unique<RequestTask>(plexwire::ipc::cmd::GetStatus{}, [](plexwire::ipc::MuxControlResponse r) {
        auto* s = std::get_if<plexwire::ipc::resp::Status>(&r);
        if (!s) return core("Unexpected response");
        Writer w;
        w.length(1);
        w.text(s->snapshot.service_name);
        w.text(s->snapshot.server_status.text());
        w.u32(saturate_u32(s->snapshot.pending_requests));
        w.u32(saturate_u32(s->snapshot.max_active_clients));
        w.u64(s->snapshot.restarts);
        return ok(w.bytes());
    }));
}

HY_EXPORT uint64_t halcyra_bridge_get_routes(void) {
    return new_future(std::make_unique<RequestTask>(plexwire::ipc::cmd::RouteSnapshot{}, [](plexwire::ipc::MuxControlResponse r) {
        auto* routes = std::get_if<plexwire::ipc::resp::Routes>(&r);
        if (!routes) return core("Unexpected response");
        Writer w;
        w.list(routes->routes, [&](const plexwire::ipc::Route& route) {
            write_client_kind(w, 6, route.client);
            w.text(route.server);
            w.text(route.status);
        });
        return ok(w.bytes());
    }));
}

HY_EXPORT uint64_t halcyra_bridge_restart_service(HyBuffer name) {
    std::string service;
    try {
        service = text_arg(name, "name");
    } catch (const ArgError& e) {
        return arg_failure(e.message);
    }
    return new_future(std::make_unique<RequestTask>(plexwire::ipc::cmd::RestartService{service}, [](plexwire::ipc::MuxControlResponse r) {
        // A daemon that refuses the restart says why; that is a failure.
        if (auto* e = std::get_if<plexwire::ipc::resp::Error>(&r)) return core(e->message);
        return ok(std::nullopt);
    }));
}

HY_EXPORT uint64_t halcyra_bridge_verify_client(HyBuffer kind_buf) {
    std::string bytes = take_buffer(kind_buf);
    std::int32_t number = 0;
    std::string name;
    plexwire::ipc::ClientKind kind;
    try {
        Reader r(bytes);
        kind = read_client_kind(r, number, name);
        r.finish();
    } catch (const ReadFailure& e) {
        return arg_failure("Failed to convert arg 'kind':\n" + e.message);
    }
    return new_future(std::make_unique<RequestTask>(plexwire::ipc::cmd::Verify{kind}, [number, name](plexwire::ipc::MuxControlResponse r) {
        auto* v = std::get_if<plexwire::ipc::resp::Verify>(&r);
        if (!v) return core("Unexpected response");
        Writer w;
        write_client_kind(w, number, name);
        w.flag(v->result.ok);
        w.text(std::to_string(v->result.non_mux_servers.size()) + " non-mux");
        return ok(w.bytes());
    }));
}

HY_EXPORT uint64_t halcyra_bridge_get_recent_logs(HyBuffer service_buf, uint32_t lines) {
    (void)lines;
    std::string service;
    try {
        service = text_arg(service_buf, "service");
    } catch (const ArgError& e) {
        return arg_failure(e.message);
    }
    return new_future(std::make_unique<ReadyTask>([service] {
        Writer w;
        w.length(1);
        w.text("Logs for " + service + " not implemented in backend");
        return ok(w.bytes());
    }));
}

HY_EXPORT uint64_t halcyra_bridge_subscribe_events(uint64_t callback) {
    return new_future(std::make_unique<ReadyTask>([callback] {
        auto vt = callback_vtable();
        if (!vt) return Finished{std::nullopt, 2, "the EventCallback callback table is not set"};
        auto path = socket_path();
        if (!path) {
            vt->free(callback);
            return core("Runtime not initialized");
        }
        if (auto e = start_subscription(*path, callback, *vt)) {
            vt->free(callback);
            return core("Failed to start event subscription thread: " + *e);
        }
        return ok(std::nullopt);
    }));
}

namespace {

template <class T>
T scalar_of(const std::optional<std::string>& bytes) {
    T v{};
    if (bytes && bytes->size() == sizeof(T)) std::memcpy(&v, bytes->data(), sizeof(T));
    return v;
}

}  // namespace

#define HY_FUTURE_SCALAR(kind, type)                                                                          \
    HY_EXPORT void halcyra_bridge_future_poll_##kind(uint64_t h, HyFutureContinuation cb, uint64_t data) { \
        poll_future(h, cb, data);                                                                         \
    }                                                                                                     \
    HY_EXPORT type halcyra_bridge_future_complete_##kind(uint64_t h, HyCallStatus* status) {             \
        return scalar_of<type>(complete_future(h, status));                                               \
    }                                                                                                     \
    HY_EXPORT void halcyra_bridge_future_cancel_##kind(uint64_t h) { cancel_future(h); }                 \
    HY_EXPORT void halcyra_bridge_future_free_##kind(uint64_t h) { free_future(h); }

HY_FUTURE_SCALAR(u8, uint8_t)
HY_FUTURE_SCALAR(i8, int8_t)
HY_FUTURE_SCALAR(u16, uint16_t)
HY_FUTURE_SCALAR(i16, int16_t)
HY_FUTURE_SCALAR(u32, uint32_t)
HY_FUTURE_SCALAR(i32, int32_t)
HY_FUTURE_SCALAR(u64, uint64_t)
HY_FUTURE_SCALAR(i64, int64_t)
HY_FUTURE_SCALAR(f32, float)
HY_FUTURE_SCALAR(f64, double)

HY_EXPORT void halcyra_bridge_future_poll_buffer(uint64_t h, HyFutureContinuation cb, uint64_t data) { poll_future(h, cb, data); }
HY_EXPORT HyBuffer halcyra_bridge_future_complete_buffer(uint64_t h, HyCallStatus* status) {
    auto bytes = complete_future(h, status);
    if (!bytes) return HyBuffer{};
    return make_buffer(*bytes);
}
HY_EXPORT void halcyra_bridge_future_cancel_buffer(uint64_t h) { cancel_future(h); }
HY_EXPORT void halcyra_bridge_future_free_buffer(uint64_t h) { free_future(h); }

HY_EXPORT void halcyra_bridge_future_poll_void(uint64_t h, HyFutureContinuation cb, uint64_t data) { poll_future(h, cb, data); }
HY_EXPORT void halcyra_bridge_future_complete_void(uint64_t h, HyCallStatus* status) { (void)complete_future(h, status); }
HY_EXPORT void halcyra_bridge_future_cancel_void(uint64_t h) { cancel_future(h); }
HY_EXPORT void halcyra_bridge_future_free_void(uint64_t h) { free_future(h); }

// The subscription threads and the socket watcher end before the library's
// code goes away.
__attribute__((destructor)) static void halcyra_bridge_unload() {
    stop_subscriptions();
    stop_reactor();
}
