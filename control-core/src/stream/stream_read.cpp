#include "stream/stream_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "stream/line_reader.hpp"

namespace hy::control::stream {

StreamCursor CursorPattern::at(std::uint64_t offset) const {
    if (v2) return CursorV2{v2->first, v2->second, offset};
    return CursorV1{offset};
}

IoResult<DrainResult> drain_file(platform::UniqueFd file, std::uint64_t start, bool active,
                                 const CursorPattern& pattern, const std::optional<ExpectedHeader>& expected,
                                 std::uint64_t lines_before, std::uint64_t bytes_before) {
    if (expected) {
        auto header = read_segment_header_from_file(file.get());
        if (!header || header->epoch != expected->epoch || header->generation != expected->generation) {
            return fail_io(IoErrorKind::Interrupted, "event segment rotated before drain");
        }
    }
    if (::lseek(file.get(), static_cast<off_t>(start), SEEK_SET) < 0) {
        return fail_errno(errno, "positioning in event segment");
    }
    DrainResult r;
    r.offset = start;
    BoundedLineReader reader(file.get());
    for (;;) {
        if (bytes_before + r.bytes >= BATCH_BYTES) break;
        auto line = reader.next();
        if (!line) return Unexpected<IoError>{std::move(line).error()};
        if (line->consumed == 0) {
            r.exhausted = true;
            break;
        }
        if (lines_before + r.lines > 0 && bytes_before + r.bytes + line->consumed > BATCH_BYTES) {
            break;
        }
        std::uint64_t line_start = r.offset;
        if (line->too_large) {
            r.offset += line->consumed;
            r.items.push_back(StreamGap{cursor_text(pattern.at(line_start)), std::string(GAP_TOO_LARGE),
                                        pattern.at(r.offset)});
        } else if (line->complete) {
            r.offset += line->consumed;
            auto event = model::event_from_text(line->text);
            if (event) {
                if (event->kind != SEGMENT_KIND) {
                    event->cursor = r.offset;
                    r.items.push_back(StreamRecord{std::move(*event), pattern.at(r.offset)});
                }
            } else {
                r.items.push_back(StreamGap{cursor_text(pattern.at(line_start)), std::string(GAP_MALFORMED),
                                            pattern.at(r.offset)});
            }
        } else {
            // The writer may still be finishing the last line of the active file.
            if (active) break;
            r.offset += line->consumed;
            r.bytes += line->consumed;
            r.items.push_back(StreamGap{cursor_text(pattern.at(line_start)), std::string(GAP_PARTIAL),
                                        pattern.at(r.offset)});
            r.exhausted = true;
            break;
        }
        r.lines += 1;
        r.bytes += line->consumed;
        if (lines_before + r.lines >= BATCH_LINES) break;
    }
    return r;
}

IoResult<std::uint64_t> last_complete_offset_in_file(int fd, std::uint64_t floor) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno(errno, "status of event segment");
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size <= floor) return size;
    char last = 0;
    if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return fail_errno(errno, "reading event segment");
    if (last == '\n') return size;
    std::uint64_t end = size;
    char buf[READ_CHUNK];
    while (end > floor) {
        std::uint64_t begin = end > floor + READ_CHUNK ? end - READ_CHUNK : floor;
        std::size_t want = static_cast<std::size_t>(end - begin);
        std::size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(fd, buf + got, want - got, static_cast<off_t>(begin + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno, "reading event segment");
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        for (std::size_t i = got; i > 0; --i) {
            if (buf[i - 1] == '\n') return begin + i;
        }
        end = begin;
    }
    return floor;
}

IoResult<ConnectionWindow> connection_window(const EventStream& stream, const std::optional<StreamCursor>& cursor) {
    auto opened = stream.open_active();
    if (!opened) return Unexpected<IoError>{std::move(opened).error()};
    if (!*opened) return ConnectionWindow{cursor.value_or(CursorV1{0}), CursorV1{0}};
    OpenActive& a = **opened;
    if (!a.segment) {
        auto high = last_complete_offset_in_file(a.file.get(), 0);
        if (!high) return Unexpected<IoError>{std::move(high).error()};
        return ConnectionWindow{cursor.value_or(CursorV1{0}), CursorV1{*high}};
    }
    const Segment& s = *a.segment;
    auto high = last_complete_offset_in_file(a.file.get(), s.header_len);
    if (!high) return Unexpected<IoError>{std::move(high).error()};
    StreamCursor start = CursorV2{s.epoch, s.generation, s.header_len};
    if (cursor && !(std::holds_alternative<CursorV1>(*cursor) && std::get<CursorV1>(*cursor).offset == 0)) {
        start = *cursor;
    }
    return ConnectionWindow{std::move(start), CursorV2{s.epoch, s.generation, *high}};
}

IoResult<StreamBatch> gap_batch(const EventStream& stream, std::string requested, std::string_view reason) {
    auto window = connection_window(stream, std::nullopt);
    if (!window) return Unexpected<IoError>{std::move(window).error()};
    StreamBatch b;
    b.items.push_back(StreamGap{std::move(requested), std::string(reason), window->high_watermark});
    b.next = window->high_watermark;
    return b;
}

IoResult<StreamBatch> read_v2_stream(const EventStream& stream, const std::string& epoch,
                                     std::uint64_t generation, std::uint64_t offset) {
    CursorV2 requested{epoch, generation, offset};
    auto listed = stream.v1_segments();
    if (!listed) return Unexpected<IoError>{std::move(listed).error()};
    auto matching = [&](const std::string& e, std::uint64_t g) {
        std::vector<const Segment*> out;
        for (const auto& s : *listed) {
            if (s.epoch == e && s.generation == g) out.push_back(&s);
        }
        return out;
    };
    auto first = matching(epoch, generation);
    if (first.empty()) return gap_batch(stream, cursor_text(requested), GAP_GENERATION_UNKNOWN);
    if (first.size() > 1) return gap_batch(stream, cursor_text(requested), GAP_AMBIGUOUS);
    const Segment* seg = first.front();
    if (offset < seg->header_len || offset > seg->len) {
        return gap_batch(stream, cursor_text(requested), GAP_OUTSIDE);
    }

    StreamBatch batch;
    CursorV2 current = requested;
    for (;;) {
        auto file = stream.open_owned_segment(*seg);
        if (!file) return Unexpected<IoError>{std::move(file).error()};
        CursorPattern pattern{std::make_pair(seg->epoch, seg->generation)};
        auto drained = drain_file(std::move(*file), current.offset, seg->active, pattern,
                                  ExpectedHeader{seg->epoch, seg->generation}, batch.lines, batch.bytes);
        if (!drained) return Unexpected<IoError>{std::move(drained).error()};
        for (auto& item : drained->items) batch.items.push_back(std::move(item));
        current = CursorV2{seg->epoch, seg->generation, drained->offset};
        batch.lines += drained->lines;
        batch.bytes += drained->bytes;
        batch.next = current;
        if (!drained->exhausted || batch.lines >= BATCH_LINES || batch.bytes >= BATCH_BYTES) return batch;
        auto following = matching(epoch, seg->generation + 1);
        if (following.empty()) return batch;
        if (following.size() > 1) return gap_batch(stream, cursor_text(current), GAP_AMBIGUOUS);
        seg = following.front();
        CursorV2 to{seg->epoch, seg->generation, seg->header_len};
        batch.items.push_back(StreamBoundary{current, to});
        current = to;
        batch.next = current;
    }
}

}  // namespace hy::control::stream
