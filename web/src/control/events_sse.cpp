#include "control/events_sse.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>
#include <json/writer.hpp>
#include <stream/segments.hpp>

namespace hy::web::control {

using nlohmann::json;
using stream::CursorV1;
using stream::CursorV2;
using stream::StreamCursor;

namespace {

bool header_value_ok(std::string_view v) {
    for (unsigned char c : v)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::atomic<int> open_streams{0};

}  // namespace

std::string outbound_frame(const Outbound& item) {
    std::string id, event;
    json data;
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, OutRecord>) {
                id = stream::cursor_text(o.cursor);
                try {
                    data = json::parse(hy::control::json::to_json_text(o.event));
                    if (data.is_object()) data.erase("cursor");
                    else data = json::object();
                } catch (const std::exception&) {
                    data = json::object();
                }
            } else if constexpr (std::is_same_v<T, OutBoundary>) {
                event = "stream.boundary";
                id = stream::cursor_text(o.to);
                data = json{{"from", stream::cursor_text(o.from)},
                            {"kind", "stream.boundary"},
                            {"reason", o.reason},
                            {"schema", "halcyra.stream-boundary.v1"},
                            {"to", stream::cursor_text(o.to)}};
            } else if constexpr (std::is_same_v<T, OutGap>) {
                event = "stream.gap";
                id = stream::cursor_text(o.resumed_at);
                data = json{{"action", "resnapshot"},
                            {"kind", "stream.gap"},
                            {"reason", o.reason},
                            {"requested", o.requested},
                            {"resumed_at", stream::cursor_text(o.resumed_at)},
                            {"schema", "halcyra.stream-gap.v1"}};
            } else {
                event = "stream.caught-up";
                id = stream::cursor_text(o.cursor);
                data = json{{"cursor", stream::cursor_text(o.cursor)},
                            {"high_watermark", stream::cursor_text(o.high_watermark)},
                            {"kind", "stream.caught-up"},
                            {"schema", "halcyra.stream-caught-up.v1"}};
            }
        },
        item);
    std::string frame;
    if (!event.empty()) frame += "event: " + event + "\n";
    frame += "id: " + id + "\n";
    frame += "data: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
    return frame;
}

EventStreamState::EventStreamState(const hy::control::reader::ControlPlane& plane, const http::Request& req)
    : log_(plane.event_stream_path()), cursor_(CursorV1{0}), high_watermark_(CursorV1{0}) {
    std::optional<std::string> text;  // as received, for the gap's "requested"
    std::optional<std::string> since;
    for (auto& [k, v] : http::parse_query(req.query))
        if (k == "since" && !since) since = v;
    if (since) {
        text = *since;
    } else if (auto h = req.header("Last-Event-ID"); h && header_value_ok(*h) && !trim(*h).empty()) {
        text = std::string(trim(*h));
    }
    std::optional<StreamCursor> requested;
    if (text) requested = stream::parse_cursor(trim(*text));
    bool invalid = text && !requested;

    auto window = stream::connection_window(log_, requested);
    if (window) {
        cursor_ = requested ? *requested : window->start;
        high_watermark_ = window->high_watermark;
    } else {
        cursor_ = requested.value_or(CursorV1{0});
        high_watermark_ = cursor_;
    }
    if (invalid) {
        queue_.push_back(OutGap{*text, "invalid_cursor", high_watermark_});
        cursor_ = high_watermark_;
    }
}

bool EventStreamState::reached_high_watermark() const {
    if (std::holds_alternative<CursorV1>(cursor_) && std::holds_alternative<CursorV1>(high_watermark_))
        return std::get<CursorV1>(cursor_).offset >= std::get<CursorV1>(high_watermark_).offset;
    if (std::holds_alternative<CursorV2>(cursor_) && std::holds_alternative<CursorV2>(high_watermark_)) {
        const auto& c = std::get<CursorV2>(cursor_);
        const auto& h = std::get<CursorV2>(high_watermark_);
        if (c.epoch != h.epoch) return false;
        return c.generation > h.generation || (c.generation == h.generation && c.offset >= h.offset);
    }
    return false;
}

bool EventStreamState::read_batch() {
    stream::IoResult<stream::StreamBatch> batch = stream::StreamBatch{};
    if (auto* v2 = std::get_if<CursorV2>(&cursor_)) {
        batch = stream::read_v2_stream(log_, v2->epoch, v2->generation, v2->offset);
    } else {
        std::uint64_t n = std::get<CursorV1>(cursor_).offset;
        auto opened = log_.open_active();
        if (!opened) return false;
        if (!*opened) {
            batch = stream::StreamBatch{{}, CursorV1{n}, 0, 0};
        } else if (!(*opened)->segment) {
            auto& file = (*opened)->file;
            struct stat st {};
            if (::fstat(file.get(), &st) != 0) return false;
            if (static_cast<std::uint64_t>(st.st_size) < n) {
                batch = stream::gap_batch(log_, std::to_string(n), "legacy_cursor_beyond_eof");
            } else {
                auto drained = stream::drain_file(std::move(file), n, true, stream::CursorPattern{}, std::nullopt, 0, 0);
                if (!drained) return false;
                batch = stream::StreamBatch{std::move(drained->items), CursorV1{drained->offset}, drained->lines,
                                            drained->bytes};
            }
        } else if (n != 0) {
            batch = stream::gap_batch(log_, std::to_string(n), "legacy_cursor_generation_unknown");
        } else {
            const auto& seg = *(*opened)->segment;
            CursorV2 start{seg.epoch, seg.generation, seg.header_len};
            batch = stream::read_v2_stream(log_, seg.epoch, seg.generation, seg.header_len);
            if (batch) batch->items.insert(batch->items.begin(), stream::StreamBoundary{CursorV1{0}, start});
        }
    }
    if (!batch) return false;
    cursor_ = batch->next;
    bool gap = false;
    for (auto& item : batch->items) {
        std::visit(
            [&](auto& it) {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, stream::StreamRecord>) {
                    queue_.push_back(OutRecord{std::move(it.event), std::move(it.cursor)});
                } else if constexpr (std::is_same_v<T, stream::StreamBoundary>) {
                    queue_.push_back(OutBoundary{std::move(it.from), std::move(it.to), "generation_change"});
                } else {
                    gap = true;
                    queue_.push_back(OutGap{std::move(it.requested), std::move(it.reason), std::move(it.resumed_at)});
                }
            },
            item);
    }
    if (gap) high_watermark_ = cursor_;
    return true;
}

std::optional<std::string> EventStreamState::next_frame() {
    for (int round = 0; round < 2; ++round) {
        if (!queue_.empty()) {
            auto frame = outbound_frame(queue_.front());
            queue_.pop_front();
            return frame;
        }
        if (!caught_up_sent_ && reached_high_watermark()) {
            caught_up_sent_ = true;
            return outbound_frame(OutCaughtUp{cursor_, high_watermark_});
        }
        if (round == 0 && !read_batch()) return std::nullopt;
    }
    return std::nullopt;
}

http::Response events_sse(const hy::control::reader::ControlPlane& plane, SsePace pace, const http::Request& req) {
    if (open_streams.fetch_add(1) >= MAX_EVENT_STREAMS) {
        open_streams.fetch_sub(1);
        auto r = http::Response::json(503, R"({"error":"too many event streams"})");
        r.set("Retry-After", "5");
        return r;
    }
    // The slot is given back when the last copy of the stream is dropped,
    // whether or not its body was ever sent.
    std::shared_ptr<void> slot(nullptr, [](void*) { open_streams.fetch_sub(1); });
    auto state = std::make_shared<EventStreamState>(plane, req);
    http::Response r;
    r.status = 200;
    r.set("Content-Type", "text/event-stream");
    r.set("Cache-Control", "no-cache");
    if (req.method == "HEAD") return r;
    r.stream = [state, pace, slot](http::BodySink& sink) {
        using Clock = std::chrono::steady_clock;
        auto last_sent = Clock::now();
        while (true) {
            if (auto frame = state->next_frame()) {
                if (!sink.write(*frame)) return;
                last_sent = Clock::now();
                continue;
            }
            auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_sent);
            if (since >= pace.keepalive) {
                if (!sink.write(": ping\n\n")) return;
                last_sent = Clock::now();
                continue;
            }
            auto wait = std::min(pace.poll, pace.keepalive - since);
            if (!sink.wait(wait)) return;
        }
    };
    return r;
}

}  // namespace hy::web::control
