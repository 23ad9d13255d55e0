#include "plexwire/protocol.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "json/parse.hpp"
#include "json/writer.hpp"

namespace plexwire {

namespace json = hy::control::json;
using json::Node;
using json::ReadError;
using json::ReadResult;

namespace {

const char* client_name(ipc::NamedClient c) {
    switch (c) {
        case ipc::NamedClient::Claude: return "claude";
        case ipc::NamedClient::Codex: return "codex";
        case ipc::NamedClient::Gemini: return "gemini";
        case ipc::NamedClient::Junie: return "junie";
        case ipc::NamedClient::Cursor: return "cursor";
    }
    return "claude";
}

// Reads the members of one record by name (or by position from an array),
// keeping the first error and ignoring every later request.
class Reader {
public:
    Reader(const Node& node, std::string expected, std::vector<std::string_view> keys) : keys_(std::move(keys)) {
        if (const auto* arr = node.as_array()) {
            if (arr->size() != keys_.size()) {
                fail(ReadError::invalid_length(arr->size(), expected + " with " + std::to_string(keys_.size()) + " elements"));
                return;
            }
            for (std::size_t i = 0; i < keys_.size(); ++i) members_[std::string(keys_[i])] = &(*arr)[i];
            return;
        }
        const auto* obj = node.as_object();
        if (!obj) {
            fail(ReadError::invalid_type(json::describe(node), expected));
            return;
        }
        for (const auto& [k, v] : *obj) {
            if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) continue;
            if (members_.count(k)) {
                fail(ReadError::duplicate_field(k));
                return;
            }
            members_[k] = &v;
        }
    }

    bool failed() const { return error_.has_value(); }
    const ReadError& error() const { return *error_; }
    void fail(ReadError e) {
        if (!error_) error_ = std::move(e);
    }

    // The member, or null when it is missing (an error for a required one).
    const Node* get(std::string_view key, bool required) {
        if (failed()) return nullptr;
        auto it = members_.find(std::string(key));
        if (it == members_.end() || (!required && it->second->is_null())) {
            if (required && it == members_.end()) fail(ReadError::missing_field(key));
            return nullptr;
        }
        return it->second;
    }

    std::string str(std::string_view key) {
        const Node* n = get(key, true);
        if (!n) return {};
        if (!n->as_string()) {
            fail(json::at(ReadError::invalid_type(json::describe(*n), "a string"), std::string(key)));
            return {};
        }
        return *n->as_string();
    }
    std::optional<std::string> opt_str(std::string_view key) {
        const Node* n = get(key, false);
        if (!n) return std::nullopt;
        if (!n->as_string()) {
            fail(json::at(ReadError::invalid_type(json::describe(*n), "a string"), std::string(key)));
            return std::nullopt;
        }
        return *n->as_string();
    }
    bool boolean(std::string_view key) {
        const Node* n = get(key, true);
        if (!n) return false;
        if (const bool* b = std::get_if<bool>(&n->value)) return *b;
        fail(json::at(ReadError::invalid_type(json::describe(*n), "a boolean"), std::string(key)));
        return false;
    }
    std::optional<std::int64_t> integer(const Node& n, std::string_view key, std::int64_t lo, std::uint64_t hi, const char* expected) {
        if (const auto* u = std::get_if<std::uint64_t>(&n.value)) {
            if (*u <= hi) return static_cast<std::int64_t>(std::min<std::uint64_t>(*u, std::numeric_limits<std::int64_t>::max()));
            fail(json::at(ReadError::invalid_value("integer `" + std::to_string(*u) + "`", expected), std::string(key)));
            return std::nullopt;
        }
        if (const auto* i = std::get_if<std::int64_t>(&n.value)) {
            if (*i >= lo) return *i;
            fail(json::at(ReadError::invalid_value("integer `" + std::to_string(*i) + "`", expected), std::string(key)));
            return std::nullopt;
        }
        fail(json::at(ReadError::invalid_type(json::describe(n), expected), std::string(key)));
        return std::nullopt;
    }
    std::uint64_t u64(std::string_view key) {
        const Node* n = get(key, true);
        if (!n) return 0;
        if (const auto* u = std::get_if<std::uint64_t>(&n->value)) return *u;
        integer(*n, key, 0, 0, "u64");
        return 0;
    }
    std::optional<std::uint64_t> opt_u64(std::string_view key) {
        const Node* n = get(key, false);
        if (!n) return std::nullopt;
        if (const auto* u = std::get_if<std::uint64_t>(&n->value)) return *u;
        integer(*n, key, 0, 0, "u64");
        return std::nullopt;
    }
    std::optional<std::uint32_t> opt_u32(std::string_view key, bool required) {
        const Node* n = get(key, required);
        if (!n) return std::nullopt;
        auto v = integer(*n, key, 0, std::numeric_limits<std::uint32_t>::max(), "u32");
        if (!v) return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    }
    std::optional<std::int32_t> opt_i32(std::string_view key) {
        const Node* n = get(key, false);
        if (!n) return std::nullopt;
        auto v = integer(*n, key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32");
        if (!v) return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }

private:
    std::vector<std::string_view> keys_;
    std::map<std::string, const Node*, std::less<>> members_;
    std::optional<ReadError> error_;
};

template <class T>
ReadResult<T> finish(Reader& r, T value) {
    if (r.failed()) return json::fail_read(r.error());
    return value;
}

// A unit-or-newtype enumeration: a bare name, or an object whose one key is
// the name.
struct VariantName {
    std::string name;
    const Node* value = nullptr;  // null for the bare form
};

ReadResult<VariantName> variant_name(const Node& n, const std::vector<std::string_view>& names) {
    VariantName v;
    if (const auto* s = n.as_string()) {
        v.name = *s;
    } else if (const auto* obj = n.as_object(); obj && obj->size() == 1) {
        v.name = obj->front().first;
        v.value = &obj->front().second;
    } else {
        return json::fail_read(ReadError::invalid_type(json::describe(n), "variant identifier"));
    }
    if (std::find(names.begin(), names.end(), v.name) == names.end())
        return json::fail_read(ReadError::unknown_variant(v.name, names));
    return v;
}

ReadResult<state::ServerStatus> read_server_status(const Node& n) {
    static const std::vector<std::string_view> names{"Starting", "Running", "Restarting", "Failed", "Stopped", "Lazy", "Backoff"};
    auto v = variant_name(n, names);
    if (!v) return json::fail_read(v.error());
    state::ServerStatus s;
    s.kind = static_cast<state::ServerStatus::Kind>(std::find(names.begin(), names.end(), v->name) - names.begin());
    if (s.kind == state::ServerStatus::Kind::Failed) {
        if (!v->value) return json::fail_read(ReadError::invalid_type("unit variant", "newtype variant"));
        if (!v->value->as_string()) return json::fail_read(ReadError::invalid_type(json::describe(*v->value), "a string"));
        s.failed_message = *v->value->as_string();
    } else if (v->value && !v->value->is_null()) {
        return json::fail_read(ReadError::invalid_type(json::describe(*v->value), "unit variant"));
    }
    return s;
}

ReadResult<state::StatusLevel> read_level(const Node& n) {
    static const std::vector<std::string_view> names{"Ok", "Warn", "Error", "Lazy"};
    auto v = variant_name(n, names);
    if (!v) return json::fail_read(v.error());
    if (v->value && !v->value->is_null())
        return json::fail_read(ReadError::invalid_type(json::describe(*v->value), "unit variant"));
    return static_cast<state::StatusLevel>(std::find(names.begin(), names.end(), v->name) - names.begin());
}

ReadResult<state::HeartbeatMetrics> read_heartbeat(const Node& n) {
    Reader r(n, "struct HeartbeatMetrics",
             {"enabled", "latency_ms", "last_heartbeat_ms", "avg_response_ms", "total_success", "total_failures",
              "consecutive_failures"});
    state::HeartbeatMetrics h;
    h.enabled = r.boolean("enabled");
    h.latency_ms = r.opt_u64("latency_ms");
    h.last_heartbeat_ms = r.opt_u64("last_heartbeat_ms");
    h.avg_response_ms = r.opt_u64("avg_response_ms");
    h.total_success = r.u64("total_success");
    h.total_failures = r.u64("total_failures");
    h.consecutive_failures = r.opt_u32("consecutive_failures", true).value_or(0);
    return finish(r, h);
}

ReadResult<state::StatusSnapshot> read_snapshot(const Node& n) {
    Reader r(n, "struct StatusSnapshot",
             {"service_name", "name", "server_status", "status_text", "level", "restarts", "connected_clients",
              "active_clients", "max_active_clients", "pending_requests", "cached_initialize", "initializing",
              "last_reset", "queue_depth", "child_pid", "max_request_bytes", "heartbeat_latency_ms", "heartbeat",
              "uptime_ms", "in_backoff", "restart_backoff_ms", "restart_backoff_max_ms", "max_restarts"});
    state::StatusSnapshot s;
    s.service_name = r.str("service_name");
    s.name = r.str("name");
    if (const Node* st = r.get("server_status", true)) {
        auto v = read_server_status(*st);
        if (!v) r.fail(json::at(v.error(), "server_status"));
        else s.server_status = *v;
    }
    s.status_text = r.str("status_text");
    if (const Node* lv = r.get("level", true)) {
        auto v = read_level(*lv);
        if (!v) r.fail(json::at(v.error(), "level"));
        else s.level = *v;
    }
    s.restarts = r.u64("restarts");
    s.connected_clients = r.u64("connected_clients");
    s.active_clients = r.u64("active_clients");
    s.max_active_clients = r.u64("max_active_clients");
    s.pending_requests = r.u64("pending_requests");
    s.cached_initialize = r.boolean("cached_initialize");
    s.initializing = r.boolean("initializing");
    s.last_reset = r.opt_str("last_reset");
    s.queue_depth = r.u64("queue_depth");
    s.child_pid = r.opt_u32("child_pid", false);
    s.max_request_bytes = r.u64("max_request_bytes");
    s.heartbeat_latency_ms = r.opt_u64("heartbeat_latency_ms");
    if (const Node* hb = r.get("heartbeat", true)) {
        auto v = read_heartbeat(*hb);
        if (!v) r.fail(json::at(v.error(), "heartbeat"));
        else s.heartbeat = *v;
    }
    s.uptime_ms = r.u64("uptime_ms");
    s.in_backoff = r.boolean("in_backoff");
    s.restart_backoff_ms = r.u64("restart_backoff_ms");
    s.restart_backoff_max_ms = r.u64("restart_backoff_max_ms");
    s.max_restarts = r.u64("max_restarts");
    return finish(r, s);
}

ReadResult<ipc::NonMuxEntry> read_non_mux(const Node& n) {
    Reader r(n, "struct NonMuxEntry", {"client", "path", "line", "server_name"});
    ipc::NonMuxEntry e;
    e.client = r.str("client");
    e.path = r.str("path");
    e.line = r.u64("line");
    e.server_name = r.str("server_name");
    return finish(r, e);
}

template <class T, class F>
void read_list(Reader& r, const Node* n, std::string_view key, std::vector<T>& out, F each) {
    if (!n) return;
    const auto* arr = n->as_array();
    if (!arr) {
        r.fail(json::at(ReadError::invalid_type(json::describe(*n), "a sequence"), std::string(key)));
        return;
    }
    for (const auto& el : *arr) {
        auto v = each(el);
        if (!v) {
            r.fail(json::at(v.error(), std::string(key)));
            return;
        }
        out.push_back(std::move(*v));
    }
}

ReadResult<ipc::VerifyResult> read_verify(const Node& n) {
    Reader r(n, "struct VerifyResult", {"ok", "non_mux_servers"});
    ipc::VerifyResult v;
    v.ok = r.boolean("ok");
    read_list(r, r.get("non_mux_servers", true), "non_mux_servers", v.non_mux_servers, read_non_mux);
    return finish(r, v);
}

ReadResult<ipc::Route> read_route(const Node& n) {
    Reader r(n, "struct Route", {"client", "server", "status"});
    ipc::Route route;
    route.client = r.str("client");
    route.server = r.str("server");
    route.status = r.str("status");
    return finish(r, route);
}

ReadResult<ipc::IpcEvent> read_event_payload(const std::string& kind, const Node& n) {
    using namespace ipc::ev;
    if (kind == "StateChange") {
        Reader r(n, "struct variant IpcEvent::StateChange", {"service", "from", "to"});
        StateChange e{r.str("service"), r.str("from"), r.str("to")};
        return finish<ipc::IpcEvent>(r, e);
    }
    if (kind == "RouteUpdate") {
        Reader r(n, "struct variant IpcEvent::RouteUpdate", {"client", "server", "count", "p99_ms"});
        RouteUpdate e;
        e.client = r.str("client");
        e.server = r.str("server");
        e.count = r.u64("count");
        e.p99_ms = r.u64("p99_ms");
        return finish<ipc::IpcEvent>(r, e);
    }
    if (kind == "ServerHealth") {
        Reader r(n, "struct variant IpcEvent::ServerHealth", {"name", "rss_mb", "restarts", "last_error"});
        ServerHealth e;
        e.name = r.str("name");
        e.rss_mb = r.u64("rss_mb");
        e.restarts = r.u64("restarts");
        e.last_error = r.opt_str("last_error");
        return finish<ipc::IpcEvent>(r, e);
    }
    if (kind == "ClientDrift") {
        Reader r(n, "struct variant IpcEvent::ClientDrift", {"client", "non_mux_paths"});
        ClientDrift e;
        e.client = r.str("client");
        read_list(r, r.get("non_mux_paths", true), "non_mux_paths", e.non_mux_paths, [](const Node& el) -> ReadResult<std::string> {
            if (!el.as_string()) return json::fail_read(ReadError::invalid_type(json::describe(el), "a string"));
            return *el.as_string();
        });
        return finish<ipc::IpcEvent>(r, e);
    }
    Reader r(n, "struct variant IpcEvent::SpawnUpdate",
             {"run_id", "agent", "skill", "mode", "state", "session_id", "exit_code", "launcher_pid", "transcript", "report", "ts"});
    SpawnUpdate e;
    e.run_id = r.str("run_id");
    e.agent = r.str("agent");
    e.skill = r.str("skill");
    e.mode = r.str("mode");
    e.state = r.str("state");
    e.session_id = r.opt_str("session_id");
    e.exit_code = r.opt_i32("exit_code");
    e.launcher_pid = r.opt_u32("launcher_pid", false);
    e.transcript = r.opt_str("transcript");
    e.report = r.opt_str("report");
    e.ts = r.str("ts");
    return finish<ipc::IpcEvent>(r, e);
}

struct Tagged {
    std::string tag;
    const Node* payload = nullptr;
};

// An adjacently tagged object: tag and payload in either order, or a
// two-element array.
ReadResult<Tagged> tagged(const Node& n, std::string_view tag_key, std::string expected,
                          const std::vector<std::string_view>& kinds) {
    Tagged t;
    const Node* tag_node = nullptr;
    if (const auto* arr = n.as_array()) {
        if (arr->size() != 2) return json::fail_read(ReadError::invalid_length(arr->size(), "tuple of 2 elements"));
        tag_node = &(*arr)[0];
        t.payload = &(*arr)[1];
    } else if (const auto* obj = n.as_object()) {
        for (const auto& [k, v] : *obj) {
            if (k == tag_key) {
                if (tag_node) return json::fail_read(ReadError::duplicate_field(tag_key));
                tag_node = &v;
            } else if (k == "payload") {
                if (t.payload) return json::fail_read(ReadError::duplicate_field("payload"));
                t.payload = &v;
            }
        }
    } else {
        return json::fail_read(ReadError::invalid_type(json::describe(n), expected));
    }
    if (!tag_node) return json::fail_read(ReadError::missing_field(tag_key));
    if (!tag_node->as_string())
        return json::fail_read(json::at(ReadError::invalid_type(json::describe(*tag_node), "variant identifier"), std::string(tag_key)));
    t.tag = *tag_node->as_string();
    if (std::find(kinds.begin(), kinds.end(), t.tag) == kinds.end())
        return json::fail_read(ReadError::unknown_variant(t.tag, kinds));
    return t;
}

ReadResult<ipc::IpcEvent> read_event(const Node& n) {
    static const std::vector<std::string_view> kinds{"StateChange", "RouteUpdate", "ServerHealth", "ClientDrift", "SpawnUpdate"};
    auto t = tagged(n, "type", "adjacently tagged enum IpcEvent", kinds);
    if (!t) return json::fail_read(t.error());
    if (!t->payload) return json::fail_read(ReadError::missing_field("payload"));
    auto e = read_event_payload(t->tag, *t->payload);
    if (!e) return json::fail_read(json::at(e.error(), "payload"));
    return e;
}

}  // namespace

std::string state::ServerStatus::text() const {
    static const char* names[] = {"Starting", "Running", "Restarting", "Failed", "Stopped", "Lazy", "Backoff"};
    std::string out = names[static_cast<int>(kind)];
    if (kind != Kind::Failed) return out;
    out += "(\"";
    // Decode each character so only the ones that need it are escaped.
    for (std::size_t i = 0; i < failed_message.size();) {
        unsigned char c = static_cast<unsigned char>(failed_message[i]);
        int len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (len == 1) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\0': out += "\\0"; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '\n': out += "\\n"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        char buf[16];
                        std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        } else {
            out.append(failed_message, i, len);
        }
        i += len;
    }
    return out + "\")";
}

namespace ipc {

std::string encode_command(const MuxControlCommand& command) {
    std::string out;
    out.reserve(128);
    auto head = [&](const char* name) {
        out += "{\"cmd\":";
        json::append_quoted(out, name);
    };
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::Subscribe>) head("Subscribe");
            else if constexpr (std::is_same_v<T, cmd::Unsubscribe>) head("Unsubscribe");
            else if constexpr (std::is_same_v<T, cmd::GetStatus>) head("GetStatus");
            else if constexpr (std::is_same_v<T, cmd::RouteSnapshot>) head("RouteSnapshot");
            else if constexpr (std::is_same_v<T, cmd::ReloadConfig>) head("ReloadConfig");
            else if constexpr (std::is_same_v<T, cmd::Verify>) {
                head("Verify");
                out += ",\"args\":{\"client_kind\":";
                if (const auto* named = std::get_if<NamedClient>(&c.client_kind)) json::append_quoted(out, client_name(*named));
                else {
                    out += "{\"generic\":{\"name\":";
                    json::append_quoted(out, std::get<ClientKindGeneric>(c.client_kind).name);
                    out += "}}";
                }
                out += "}";
            } else if constexpr (std::is_same_v<T, cmd::RestartService>) {
                head("RestartService");
                out += ",\"args\":{\"name\":";
                json::append_quoted(out, c.name);
                out += "}";
            } else if constexpr (std::is_same_v<T, cmd::Shutdown>) {
                head("Shutdown");
                out += std::string(",\"args\":{\"graceful\":") + (c.graceful ? "true" : "false") + "}";
            }
        },
        command);
    out += "}";
    return out;
}

ReadResult<MuxControlResponse> decode_response(std::string_view line) {
    auto doc = json::parse_document(line);
    if (!doc) return json::fail_read(doc.error());
    static const std::vector<std::string_view> kinds{"Ok", "Status", "VerifyResult", "Routes", "Event", "Error", "Unimplemented"};
    auto t = tagged(*doc, "status", "adjacently tagged enum MuxControlResponse", kinds);
    if (!t) return json::fail_read(t.error());
    const Node* p = t->payload;
    if (t->tag == "Ok" || t->tag == "Unimplemented") {
        if (p && !p->is_null()) return json::fail_read(json::at(ReadError::invalid_type(json::describe(*p), "unit"), "payload"));
        if (t->tag == "Ok") return MuxControlResponse{resp::Ok{}};
        return MuxControlResponse{resp::Unimplemented{}};
    }
    if (!p) return json::fail_read(ReadError::missing_field("payload"));
    auto payload_error = [](ReadError e) { return json::fail_read(json::at(std::move(e), "payload")); };
    if (t->tag == "Status") {
        auto s = read_snapshot(*p);
        if (!s) return payload_error(s.error());
        return MuxControlResponse{resp::Status{std::move(*s)}};
    }
    if (t->tag == "VerifyResult") {
        auto v = read_verify(*p);
        if (!v) return payload_error(v.error());
        return MuxControlResponse{resp::Verify{std::move(*v)}};
    }
    if (t->tag == "Routes") {
        const auto* arr = p->as_array();
        if (!arr) return payload_error(ReadError::invalid_type(json::describe(*p), "a sequence"));
        resp::Routes routes;
        for (const auto& el : *arr) {
            auto r = read_route(el);
            if (!r) return payload_error(r.error());
            routes.routes.push_back(std::move(*r));
        }
        return MuxControlResponse{std::move(routes)};
    }
    if (t->tag == "Event") {
        auto e = read_event(*p);
        if (!e) return payload_error(e.error());
        return MuxControlResponse{resp::Event{std::move(*e)}};
    }
    if (!p->as_string()) return payload_error(ReadError::invalid_type(json::describe(*p), "a string"));
    return MuxControlResponse{resp::Error{*p->as_string()}};
}

ReadResult<IpcEvent> decode_event(std::string_view line) {
    auto doc = json::parse_document(line);
    if (!doc) return json::fail_read(doc.error());
    return read_event(*doc);
}

}  // namespace ipc
}  // namespace plexwire
