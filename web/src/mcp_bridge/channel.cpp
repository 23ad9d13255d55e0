#include "mcp_bridge/channel.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "http/message.hpp"
#include "mcp/json_text.hpp"

namespace hy::web::mcp {

ChildInput::~ChildInput() {
    if (fd >= 0) ::close(fd);
}

Session Session::fresh(int stdin_fd, std::uint64_t generation) {
    Session s;
    s.alive = std::make_shared<std::atomic<bool>>(true);
    s.stdin_pipe = std::make_shared<ChildInput>();
    s.stdin_pipe->fd = stdin_fd;
    s.pending = std::make_shared<PendingTable>();
    s.next_id = std::make_shared<std::atomic<std::int64_t>>(1);
    s.generation = generation;
    return s;
}

bool write_json(ChildInput& input, const Json& value, std::string& error) {
    std::string text = compact(value) + "\n";
    std::lock_guard lock(input.lock);
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(input.fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "write returned zero";
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::variant<Json, BridgeError> rpc(const Session& session, const char* method, const Json& params,
                                    std::chrono::milliseconds call_timeout) {
    if (!session.alive->load(std::memory_order_acquire)) return BridgeChildExited{"child is not running"};
    std::int64_t id = session.next_id->fetch_add(1);
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(session.pending->lock);
        auto& slot = session.pending->waiters[id];
        if (slot) {
            std::lock_guard w(slot->lock);
            slot->dropped = true;
            slot->ready.notify_all();
        }
        slot = waiter;
    }
    Json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    std::string error;
    if (!write_json(*session.stdin_pipe, request, error)) {
        std::lock_guard lock(session.pending->lock);
        session.pending->waiters.erase(id);
        session.alive->store(false, std::memory_order_release);
        return BridgeChildExited{error};
    }
    std::unique_lock w(waiter->lock);
    bool answered = waiter->ready.wait_for(w, call_timeout, [&] { return waiter->value || waiter->dropped; });
    if (!answered) {
        w.unlock();
        std::lock_guard lock(session.pending->lock);
        session.pending->waiters.erase(id);
        session.alive->store(false, std::memory_order_release);
        return BridgeTimeout{};
    }
    if (!waiter->value) return BridgeChildExited{"response channel dropped"};
    if (auto* reason = std::get_if<std::string>(&*waiter->value)) return BridgeChildExited{*reason};
    Json& m = std::get<Json>(*waiter->value);
    if (auto e = m.find("error"); e != m.end()) {
        BridgeRemote remote{-32000, "remote error"};
        if (e->is_object() && !e->empty()) {
            auto code = e->find("code");
            if (code != e->end() && code->is_number_integer()) {
                if (code->is_number_unsigned()) {
                    auto v = code->get<std::uint64_t>();
                    if (v <= static_cast<std::uint64_t>(INT32_MAX)) remote.code = static_cast<std::int32_t>(v);
                } else {
                    auto v = code->get<std::int64_t>();
                    if (v >= INT32_MIN && v <= INT32_MAX) remote.code = static_cast<std::int32_t>(v);
                }
            }
            auto msg = e->find("message");
            if (msg != e->end() && msg->is_string()) remote.message = msg->get<std::string>();
        }
        return remote;
    }
    auto r = m.find("result");
    return r == m.end() ? Json() : *r;
}

bool FrameReader::fill(std::string& error) {
    if (eof_) return false;
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    }
    char chunk[65536];
    while (true) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        int ready = ::poll(p, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (p[1].revents) {
            error = "reader stopped";
            return false;
        }
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        buf_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<std::string> FrameReader::read_line(bool& too_long, std::string& error) {
    too_long = false;
    // Offset from `pos_` already searched; `fill` may move the buffer.
    std::size_t scanned = 0;
    while (true) {
        auto nl = buf_.find('\n', pos_ + scanned);
        if (nl != std::string::npos) {
            std::string line = buf_.substr(pos_, nl + 1 - pos_);
            pos_ = nl + 1;
            if (line.size() > FRAME_MAX) too_long = true;
            return line;
        }
        scanned = buf_.size() - pos_;
        if (buf_.size() - pos_ > FRAME_MAX) {
            too_long = true;
            return std::string();
        }
        if (!fill(error)) {
            if (!error.empty()) return std::nullopt;
            if (pos_ == buf_.size()) return std::nullopt;
            std::string line = buf_.substr(pos_);
            pos_ = buf_.size();
            return line;
        }
    }
}

namespace {

std::string_view trim4(std::string_view s) {
    auto is = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && is(s.front())) s.remove_prefix(1);
    while (!s.empty() && is(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view line) {
    std::string text = http::lossy_utf8(line);
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string_view v = trim4(std::string_view(text).substr(colon + 1));
    while (!v.empty() && (v.front() == '\x0b' || v.front() == '\x0c')) v.remove_prefix(1);
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

FrameReader::Result FrameReader::read_frame() {
    while (true) {
        bool too_long = false;
        std::string error;
        auto line = read_line(too_long, error);
        if (!line) return error.empty() ? Result{Kind::End, ""} : Result{Kind::Error, error};
        if (too_long) return {Kind::Error, "mcp frame exceeds 8MiB"};
        std::string_view t = trim4(*line);
        if (t.empty()) continue;
        if (t.size() >= 15 && http::iequals(t.substr(0, 15), "content-length:")) {
            auto n = parse_content_length(t);
            if (!n) return {Kind::Error, "malformed Content-Length"};
            while (true) {
                bool long_header = false;
                std::string herr;
                auto header = read_line(long_header, herr);
                if (!header) return {Kind::Error, herr.empty() ? "truncated mcp headers" : herr};
                if (trim4(*header).empty()) break;
            }
            if (*n > FRAME_MAX) return {Kind::Error, "mcp frame exceeds 8MiB"};
            while (buf_.size() - pos_ < *n) {
                std::string ferr;
                if (!fill(ferr)) return {Kind::Error, ferr.empty() ? "early eof" : ferr};
            }
            std::string body = buf_.substr(pos_, *n);
            pos_ += *n;
            return {Kind::Frame, std::move(body)};
        }
        if (t.front() == '{') return {Kind::Frame, std::string(t)};
    }
}

void fail_pending(PendingTable& pending, const std::string& reason) {
    std::map<std::int64_t, std::shared_ptr<Waiter>> all;
    {
        std::lock_guard lock(pending.lock);
        all.swap(pending.waiters);
    }
    for (auto& [id, w] : all) {
        std::lock_guard lock(w->lock);
        w->value = reason;
        w->ready.notify_all();
    }
}

void dispatch_from_child(const Json& message, ChildInput& input, PendingTable& pending) {
    if (!message.is_object()) return;
    std::optional<std::string> method;
    if (auto m = message.find("method"); m != message.end() && m->is_string()) method = m->get<std::string>();
    std::optional<std::int64_t> id;
    if (auto i = message.find("id"); i != message.end() && i->is_number_integer()) {
        if (i->is_number_unsigned()) {
            if (i->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) id = static_cast<std::int64_t>(i->get<std::uint64_t>());
        } else {
            id = i->get<std::int64_t>();
        }
    }
    if (!method && id) {
        std::shared_ptr<Waiter> w;
        {
            std::lock_guard lock(pending.lock);
            auto it = pending.waiters.find(*id);
            if (it == pending.waiters.end()) return;
            w = it->second;
            pending.waiters.erase(it);
        }
        std::lock_guard lock(w->lock);
        w->value = message;
        w->ready.notify_all();
    } else if (method && id) {
        Json refusal = {{"jsonrpc", "2.0"},
                        {"id", *id},
                        {"error", {{"code", -32601}, {"message", "hy-server bridge does not accept client requests"}}}};
        std::string ignored;
        write_json(input, refusal, ignored);
    }
}

void read_stdout(int stdout_fd, int stop_fd, const Session& session) {
    FrameReader reader(stdout_fd, stop_fd);
    std::optional<std::string> failure;
    while (true) {
        auto frame = reader.read_frame();
        if (frame.kind == FrameReader::Kind::End) break;
        if (frame.kind == FrameReader::Kind::Error) {
            failure = frame.bytes;
            break;
        }
        Json message;
        try {
            message = Json::parse(frame.bytes);
        } catch (const Json::exception& e) {
            failure = std::string("child wrote a non-JSON frame: ") + e.what();
            break;
        }
        dispatch_from_child(message, *session.stdin_pipe, *session.pending);
    }
    if (failure) fail_pending(*session.pending, *failure);
    session.alive->store(false, std::memory_order_release);
    fail_pending(*session.pending, "child closed stdout");
}

}  // namespace hy::web::mcp
