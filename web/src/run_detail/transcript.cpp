#include "run_detail/transcript.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <platform/unique_fd.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::run_detail {

using platform::UniqueFd;

bool is_safe_run_id(std::string_view id) { return hy::control::reader::is_safe_run_id(id); }

namespace {

struct OpenTranscript {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Each step refuses a link and the last one anything but a regular file;
// non-blocking, so a FIFO planted there cannot hang the request.
bool open_transcript(const std::filesystem::path& control_plane, std::string_view run_id, OpenTranscript& out) {
    if (!is_safe_run_id(run_id)) return false;
    UniqueFd runs(::open((control_plane / "runtime_runs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!runs.valid()) return false;
    UniqueFd dir(::openat(runs.get(), std::string(run_id).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return false;
    UniqueFd file(::openat(dir.get(), "transcript.human.log", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.fd = std::move(file);
    out.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::string read_at(int fd, std::uint64_t offset, std::size_t len) {
    std::string buf(len, '\0');
    std::size_t got = 0;
    while (got < len) {
        ssize_t n = ::pread(fd, buf.data() + got, len - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    return buf;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower_ascii);
    return out;
}

// At most `n` characters (code points) of `s` starting at byte `from`.
std::string take_chars(std::string_view s, std::size_t from, std::size_t n) {
    std::size_t end = from, count = 0;
    while (end < s.size() && count < n) {
        ++end;
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
        ++count;
    }
    return std::string(s.substr(from, end - from));
}

}  // namespace

std::string strip_terminal_escapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b) {
            if (i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
            } else if (i + 1 < s.size() && s[i + 1] == ']') {
                i += 2;
                while (i < s.size() && s[i] != '\a' && !(s[i] == 0x1b && i + 1 < s.size() && s[i + 1] == '\\')) ++i;
                if (i < s.size() && s[i] == 0x1b) ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '\n' || c == '\t' || c >= 0x20) {
            if (c != 0x7f) out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

HumanTranscript load_human_transcript(const std::filesystem::path& control_plane, std::string_view run_id) {
    HumanTranscript t;
    OpenTranscript f;
    if (!open_transcript(control_plane, run_id, f)) return t;
    t.available = true;
    std::uint64_t start = f.size > TAIL_BYTES ? f.size - TAIL_BYTES : 0;
    std::string raw = read_at(f.fd.get(), start, static_cast<std::size_t>(f.size - start));
    t.truncated = start > 0;
    if (start > 0) {
        // The first line of the window is probably cut; start after it.
        auto nl = raw.find('\n');
        raw = nl == std::string::npos ? std::string() : raw.substr(nl + 1);
    }
    std::string clean = http::lossy_utf8(strip_terminal_escapes(raw));
    std::size_t lines = 0, pos = clean.size();
    if (pos > 0 && clean.back() == '\n') --pos;
    while (pos > 0) {
        auto nl = clean.rfind('\n', pos - 1);
        if (nl == std::string::npos) break;
        if (++lines >= TAIL_LINES) {
            clean = clean.substr(nl + 1);
            t.truncated = true;
            break;
        }
        pos = nl;
    }
    t.body = std::move(clean);
    return t;
}

TranscriptMatch match_human_transcript(const std::filesystem::path& control_plane, std::string_view run_id,
                                       std::string_view query) {
    TranscriptMatch m;
    if (query.empty()) {
        auto t = load_human_transcript(control_plane, run_id);
        m.available = t.available;
        m.truncated = t.truncated;
        m.matched = t.available;
        m.snippet = take_chars(t.body, 0, SNIPPET_CHARS);
        return m;
    }
    OpenTranscript f;
    if (!open_transcript(control_plane, run_id, f)) return m;
    m.available = true;
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(f.size, SEARCH_BYTES_PER_FILE));
    m.truncated = f.size > len;
    std::string text = http::lossy_utf8(strip_terminal_escapes(read_at(f.fd.get(), 0, len)));
    std::string hay = lower(text);
    std::string needle = lower(query);
    auto at = hay.find(needle);
    if (at == std::string::npos) return m;
    m.matched = true;
    std::size_t from = at > SNIPPET_CHARS / 2 ? at - SNIPPET_CHARS / 2 : 0;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    m.snippet = take_chars(text, from, SNIPPET_CHARS);
    return m;
}

}  // namespace hy::web::run_detail
