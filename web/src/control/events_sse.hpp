#pragma once
// The control-plane event log as one long-lived server-sent event stream
// with resumable cursors, gap, boundary and caught-up frames, and
// keep-alive comments.

#include <deque>
#include <string>
#include <variant>

#include <model/event.hpp>
#include <reader/control_plane.hpp>
#include <stream/cursor.hpp>
#include <stream/stream_read.hpp>

#include "control/api.hpp"
#include "http/message.hpp"

namespace hy::web::control {

namespace stream = hy::control::stream;

struct OutRecord {
    hy::control::model::Event event;
    stream::StreamCursor cursor;
};
struct OutBoundary {
    stream::StreamCursor from, to;
    std::string reason;
};
struct OutGap {
    std::string requested, reason;
    stream::StreamCursor resumed_at;
};
struct OutCaughtUp {
    stream::StreamCursor cursor, high_watermark;
};
using Outbound = std::variant<OutRecord, OutBoundary, OutGap, OutCaughtUp>;

std::string outbound_frame(const Outbound& item);

// At most this many streams are open at once; more are refused with 503.
inline constexpr int MAX_EVENT_STREAMS = 64;

class EventStreamState {
public:
    EventStreamState(const hy::control::reader::ControlPlane& plane, const http::Request& req);
    // The next frame, or nothing when a read brought nothing new (the
    // caller waits one poll interval) or failed.
    std::optional<std::string> next_frame();

private:
    bool reached_high_watermark() const;
    bool read_batch();

    stream::EventStream log_;
    std::deque<Outbound> queue_;
    stream::StreamCursor cursor_;
    stream::StreamCursor high_watermark_;
    bool caught_up_sent_ = false;
};

http::Response events_sse(const hy::control::reader::ControlPlane& plane, SsePace pace, const http::Request& req);

}  // namespace hy::web::control
