#include "main/static_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include <platform/unique_fd.hpp>

#include "app/console.hpp"

namespace hy::web::hub {

using platform::UniqueFd;

namespace {

constexpr std::size_t CHUNK = 65536;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "q=" and a number from 0 to 1 with at most three decimals, in thousandths.
std::optional<int> parse_weight(std::string_view p) {
    p = trim(p);
    if (p.size() < 3 || !(p[0] == 'q' || p[0] == 'Q') || p[1] != '=') return std::nullopt;
    p.remove_prefix(2);
    if (p.empty() || (p[0] != '0' && p[0] != '1')) return std::nullopt;
    int whole = p[0] - '0';
    p.remove_prefix(1);
    int frac = 0, digits = 0;
    if (!p.empty()) {
        if (p[0] != '.') return std::nullopt;
        p.remove_prefix(1);
        if (p.size() > 3) return std::nullopt;
        for (char c : p) {
            if (c < '0' || c > '9') return std::nullopt;
            frac = frac * 10 + (c - '0');
            ++digits;
        }
        while (digits++ < 3) frac *= 10;
    }
    int w = whole * 1000 + frac;
    if (w > 1000) return std::nullopt;
    return w;
}

std::string http_date(time_t t) {
    char buf[64];
    struct tm tm {};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

enum class Lookup { Found, NotFound, Error };

struct Opened {
    UniqueFd fd;
    std::uint64_t size = 0;
    time_t mtime = 0;
};

// Opens `name` in `dir` as a regular file, never through a link and without
// blocking on a FIFO or device.
Lookup open_regular(int dir, const std::string& name, Opened& out) {
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return (errno == ENOENT || errno == EACCES || errno == ELOOP || errno == ENOTDIR) ? Lookup::NotFound : Lookup::Error;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Lookup::Error;
    if (!S_ISREG(st.st_mode)) return Lookup::NotFound;
    out.fd = std::move(fd);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.mtime = st.st_mtim.tv_sec;
    return Lookup::Found;
}

}  // namespace

std::vector<Coding> acceptable_codings(std::string_view value) {
    struct Entry {
        Coding coding;
        int weight;
    };
    std::vector<Entry> entries;
    while (true) {
        auto comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        auto semi = item.find(';');
        std::string_view name = trim(item.substr(0, semi));
        std::optional<int> weight = 1000;
        if (semi != std::string_view::npos) weight = parse_weight(item.substr(semi + 1));
        if (weight && *weight > 0) {
            std::optional<Coding> c;
            if (http::iequals(name, "br")) c = Coding::Brotli;
            else if (http::iequals(name, "gzip") || http::iequals(name, "x-gzip")) c = Coding::Gzip;
            else if (http::iequals(name, "identity")) c = Coding::Identity;
            if (c) entries.push_back({*c, *weight});
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    auto rank = [](Coding c) { return c == Coding::Brotli ? 0 : c == Coding::Gzip ? 1 : 2; };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.weight != b.weight) return a.weight > b.weight;
        return rank(a.coding) < rank(b.coding);
    });
    std::vector<Coding> out;
    for (const auto& e : entries)
        if (std::find(out.begin(), out.end(), e.coding) == out.end()) out.push_back(e.coding);
    return out;
}

std::string_view media_type_for(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> table[] = {
        {".html", "text/html"}, {".htm", "text/html"}, {".css", "text/css"}, {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".json", "application/json"}, {".map", "application/json"},
        {".txt", "text/plain"}, {".md", "text/markdown"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
        {".ico", "image/x-icon"}, {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"},
        {".otf", "font/otf"}, {".wasm", "application/wasm"}, {".xml", "text/xml"}, {".pdf", "application/pdf"},
    };
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : table)
        if (http::iequals(e, ext)) return type;
    return "application/octet-stream";
}

http::Response not_found_document(const http::Request& req, const ServerOptions& options) {
    auto r = http::Response::text(404, app::shell(req, options), "text/html; charset=utf-8");
    return r;
}

http::Response static_file_fallback(const http::Request& req, const ServerOptions& options) {
    // Map the path onto components under the root; anything odd is simply
    // not found.
    std::string_view raw = req.path;
    while (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
    auto decoded = http::percent_decode(raw);
    if (!decoded || !http::valid_utf8(*decoded)) return not_found_document(req, options);
    std::vector<std::string> parts;
    std::string_view rest = *decoded;
    bool trailing_slash = !req.path.empty() && req.path.back() == '/';
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\\') != std::string_view::npos || part.find(':') != std::string_view::npos)
            return not_found_document(req, options);
        // Control bytes never name a served file; dot-files and
        // dot-folders (".git", ".env") are never served.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f) return not_found_document(req, options);
        if (part[0] == '.') return not_found_document(req, options);
        parts.emplace_back(part);
    }
    std::string root = options.site_root.empty() ? "." : options.site_root;
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return not_found_document(req, options);
    std::string leaf = "index.html";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        UniqueFd sub(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.valid()) {
            if (last && !trailing_slash) return not_found_document(req, options);  // a folder without "/"
            dir = std::move(sub);
            continue;
        }
        if (!last) return not_found_document(req, options);
        leaf = parts[i];
    }
    if (parts.empty() && !trailing_slash && !req.path.empty()) return not_found_document(req, options);

    Opened file;
    std::string_view encoding;
    std::vector<Coding> codings =
        acceptable_codings(req.header("Accept-Encoding").value_or(std::string_view("")));
    bool found = false;
    for (Coding c : codings) {
        if (c == Coding::Identity) break;
        std::string sibling = leaf + (c == Coding::Brotli ? ".br" : ".gz");
        if (open_regular(dir.get(), sibling, file) == Lookup::Found) {
            encoding = c == Coding::Brotli ? "br" : "gzip";
            found = true;
            break;
        }
    }
    if (!found && open_regular(dir.get(), leaf, file) != Lookup::Found) return not_found_document(req, options);

    http::Response r;
    r.status = 200;
    r.set("Content-Type", std::string(media_type_for(leaf)));
    r.set("Accept-Ranges", "bytes");
    if (!encoding.empty()) r.set("Content-Encoding", std::string(encoding));
    r.set("Last-Modified", http_date(file.mtime));
    r.stream_length = file.size;
    auto fd = std::make_shared<UniqueFd>(std::move(file.fd));
    std::uint64_t size = file.size;
    r.stream = [fd, size](http::BodySink& sink) {
        std::string buf(CHUNK, '\0');
        std::uint64_t sent = 0;
        while (sent < size) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, size - sent));
            ssize_t n = ::pread(fd->get(), buf.data(), want, static_cast<off_t>(sent));
            if (n < 0 && errno == EINTR) continue;
            // A file that shrank while being sent cannot be completed; the
            // connection is cut rather than padded.
            if (n <= 0) return;
            if (!sink.write(std::string_view(buf.data(), static_cast<std::size_t>(n)))) return;
            sent += static_cast<std::uint64_t>(n);
        }
    };
    return r;
}

}  // namespace hy::web::hub
