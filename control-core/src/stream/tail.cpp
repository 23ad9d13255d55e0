#include "stream/tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "stream/line_reader.hpp"
#include "text/unicode.hpp"

namespace hy::control::stream {
namespace {

// Line text without trailing white space.
std::string_view rstrip(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

bool wanted(const model::Event& e, const std::vector<std::string>& kinds) {
    if (e.kind == SEGMENT_KIND) return false;
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
}

}  // namespace

IoResult<SinceScan> scan_since(const EventStream& stream, std::uint64_t offset, const std::vector<std::string>& kinds,
                               const std::function<void(model::Event&&)>& on_event) {
    SinceScan out;
    out.offset = offset;
    auto opened = stream.open_active_file();
    if (!opened) return Unexpected<IoError>{std::move(opened).error()};
    if (!*opened) return out;
    platform::UniqueFd file = std::move(**opened);
    int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno(errno, "status of " + stream.path().string());
    std::uint64_t pos = static_cast<std::uint64_t>(st.st_size) < offset ? 0 : offset;
    if (::lseek(fd, static_cast<off_t>(pos), SEEK_SET) < 0) return fail_errno(errno, "positioning in event log");

    BoundedLineReader reader(fd);
    bool in_long_line = false;  // the rest of a line already found too long
    std::uint64_t skipped_bytes = 0;
    for (;;) {
        auto next = reader.next();
        if (!next) return Unexpected<IoError>{std::move(next).error()};
        if (next->consumed == 0) break;
        if (next->too_large || in_long_line) {
            // Skipped whole, however many pieces it comes in.
            if (!in_long_line) ++out.skipped_lines;
            skipped_bytes += next->consumed;
            in_long_line = !next->complete;
            if (next->complete) {
                pos += skipped_bytes;
                skipped_bytes = 0;
            }
            continue;
        }
        if (!next->complete) break;  // a line still being written
        pos += next->consumed;
        if (!text::is_valid_utf8(next->text)) {
            ++out.skipped_lines;
            continue;
        }
        std::string_view line = rstrip(next->text);
        if (line.empty()) continue;
        auto e = model::event_from_text(line);
        if (e && wanted(*e, kinds)) {
            e->cursor = pos;
            on_event(std::move(*e));
        }
    }
    out.offset = pos;
    return out;
}

IoResult<SinceResult> read_since(const EventStream& stream, std::uint64_t offset,
                                 const std::vector<std::string>& kinds) {
    SinceResult out;
    auto scan = scan_since(stream, offset, kinds, [&](model::Event&& e) { out.events.push_back(std::move(e)); });
    if (!scan) return Unexpected<IoError>{std::move(scan).error()};
    out.offset = scan->offset;
    out.skipped_lines = scan->skipped_lines;
    return out;
}

IoResult<std::vector<model::Event>> tail(const EventStream& stream, std::size_t limit) {
    std::vector<model::Event> result;
    if (limit == 0) return result;
    auto listed = stream.ordered_unique_segments();
    if (!listed) return Unexpected<IoError>{std::move(listed).error()};
    std::vector<Segment> segments = std::move(*listed);
    if (segments.empty()) {
        auto opened = stream.open_active();
        if (!opened) return Unexpected<IoError>{std::move(opened).error()};
        if (!*opened || (*opened)->segment) return result;
        struct stat st {};
        if (::fstat((*opened)->file.get(), &st) != 0) return fail_errno(errno, "status of event log");
        Segment s;
        s.modified = text::Instant{std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec}};
        s.len = static_cast<std::uint64_t>(st.st_size);
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.uid = st.st_uid;
        s.active = true;
        segments.push_back(std::move(s));
    }

    constexpr std::uint64_t WINDOW_LINE = MAX_LINE + 1;
    for (auto it = segments.rbegin(); it != segments.rend() && result.size() < limit; ++it) {
        const Segment& seg = *it;
        auto file = stream.open_owned_segment(seg);
        if (!file) return Unexpected<IoError>{std::move(file).error()};
        if (seg.header_len >= seg.len) continue;
        std::uint64_t remaining = limit - result.size();
        std::uint64_t window = remaining + 1 > UINT64_MAX / WINDOW_LINE ? UINT64_MAX : (remaining + 1) * WINDOW_LINE;
        std::uint64_t start = seg.len > window ? seg.len - window : 0;
        if (start < seg.header_len) start = seg.header_len;
        std::string bytes(static_cast<std::size_t>(seg.len - start), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::pread(file->get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno, "reading event segment");
            }
            if (n == 0) return fail_io(IoErrorKind::InvalidData, "event segment shrank while it was read");
            got += static_cast<std::size_t>(n);
        }
        std::string_view view(bytes);
        std::uint64_t base = start;
        if (start > seg.header_len) {
            auto nl = view.find('\n');
            if (nl == std::string_view::npos) continue;
            view.remove_prefix(nl + 1);
            base += nl + 1;
        }
        auto last_nl = view.rfind('\n');
        if (last_nl == std::string_view::npos) continue;
        view = view.substr(0, last_nl + 1);

        std::vector<model::Event> found;
        std::size_t end = view.size();  // one past the line feed of the line being looked at
        while (end > 0 && found.size() < remaining) {
            // The line runs from `begin` to its line feed at end - 1.
            std::size_t begin = 0;
            if (end >= 2) {
                auto prev = view.rfind('\n', end - 2);
                begin = prev == std::string_view::npos ? 0 : prev + 1;
            }
            std::string_view line = view.substr(begin, end - 1 - begin);
            if (line.size() <= MAX_LINE) {
                auto e = model::event_from_text(line);
                if (e && e->kind != SEGMENT_KIND) {
                    e->cursor = base + end;
                    found.push_back(std::move(*e));
                }
            }
            end = begin;
        }
        for (auto& e : found) result.push_back(std::move(e));
    }
    return result;
}

}  // namespace hy::control::stream
