#include "hoc/run_detail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <platform/unique_fd.hpp>

#include "hoc/bounded_file.hpp"
#include "hoc/config.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc::run_detail {

namespace fs = std::filesystem;
namespace json = hy::control::json;

namespace {

bool refused_id(const std::string& id) {
    return id.empty() || id == "." || id.find('/') != std::string::npos || id.find('\\') != std::string::npos ||
           id.find("..") != std::string::npos || id.find('\0') != std::string::npos;
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

struct Meta {
    std::optional<std::string> agent, skill, status, state, report, transcript;
};

Meta read_meta(const fs::path& file) {
    auto r = read_regular_file(file, MAX_RECORD_FILE_BYTES, true);
    if (!r.bytes || !hy::control::text::is_valid_utf8(*r.bytes)) return {};
    auto doc = json::parse_document(*r.bytes);
    if (!doc || !doc->as_object()) return {};
    Meta m;
    std::set<std::string> seen;
    const std::pair<const char*, std::optional<std::string> Meta::*> fields[] = {
        {"agent", &Meta::agent}, {"skill", &Meta::skill}, {"status", &Meta::status},
        {"state", &Meta::state}, {"report", &Meta::report}, {"transcript", &Meta::transcript}};
    for (const auto& [k, v] : *doc->as_object()) {
        for (const auto& [name, member] : fields) {
            if (k != name) continue;
            if (!seen.insert(k).second) return {};
            if (v.is_null()) break;
            if (!v.as_string()) return {};
            m.*member = *v.as_string();
        }
    }
    return m;
}

// A path named in a run's metadata is trusted only when it is absolute and
// lies inside the product home: the metadata is written by agents and must
// not steer the reader to arbitrary files.
bool inside_home(const fs::path& named, const fs::path& home) {
    if (!named.is_absolute()) return false;
    std::error_code ec;
    fs::path real = fs::canonical(named, ec);
    if (ec) return false;
    fs::path real_home = fs::weakly_canonical(home, ec);
    if (ec) return false;
    auto ri = real.begin();
    for (auto hi = real_home.begin(); hi != real_home.end(); ++hi, ++ri) {
        if (hi->empty()) continue;
        if (ri == real.end() || *ri != *hi) return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> resolve_artifact(const std::optional<std::string>& named, const fs::path& run_dir,
                                         const std::string& fallback, const std::vector<fs::path>& allowed_roots) {
    if (named && !named->empty()) {
        fs::path p(*named);
        if (is_regular(p) && std::any_of(allowed_roots.begin(), allowed_roots.end(),
                                         [&](const fs::path& root) { return inside_home(p, root); }))
            return p;
    }
    fs::path f = run_dir / fallback;
    if (is_regular(f)) return f;
    return std::nullopt;
}

std::string read_tail_lines(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return "";
    hy::platform::UniqueFd guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "";
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool cut = false;
    if (static_cast<std::size_t>(st.st_size) > TRANSCRIPT_WINDOW) {
        if (::lseek(fd, st.st_size - static_cast<off_t>(TRANSCRIPT_WINDOW), SEEK_SET) < 0) return "";
        cut = true;
    }
    std::string bytes;
    char buf[65536];
    // The file may grow while it is read; never take more than the window.
    while (bytes.size() < TRANSCRIPT_WINDOW) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, TRANSCRIPT_WINDOW - bytes.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    std::string text = lossy_utf8(bytes);
    std::vector<std::string_view> lines;
    std::string_view sv(text);
    std::size_t pos = 0;
    while (pos < sv.size()) {
        std::size_t nl = sv.find('\n', pos);
        std::string_view line = sv.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    std::size_t start = (cut && lines.size() >= 2) ? 1 : 0;
    if (lines.size() - start > TRANSCRIPT_LINES) start = lines.size() - TRANSCRIPT_LINES;
    std::string out;
    for (std::size_t i = start; i < lines.size(); ++i) {
        if (i > start) out += '\n';
        out += strip_ansi(lines[i]);
    }
    return out;
}

RunDetail load_run_detail(const fs::path& state_root, const std::string& run_id) {
    RunDetail d;
    d.run_id = run_id;
    if (refused_id(run_id)) return d;
    const fs::path run_dir = state_root / "runtime_runs" / run_id;
    // The product home, and the home this state root belongs to.
    const std::vector<fs::path> home{config::default_halcyra_home(), state_root.parent_path().empty() ? state_root : state_root.parent_path()};
    Meta meta = read_meta(run_dir / "meta.json");
    d.agent = meta.agent;
    d.skill = meta.skill;
    d.state = meta.state ? meta.state : meta.status;
    if (auto report = resolve_artifact(meta.report, run_dir, "report.md", home)) {
        d.report_path = lossy_utf8(report->string());
        if (auto bytes = read_file_prefix(*report, REPORT_LIMIT)) d.report_md = lossy_utf8(*bytes);
    }
    std::optional<fs::path> transcript;
    if (is_regular(run_dir / "transcript.human.log")) transcript = run_dir / "transcript.human.log";
    else transcript = resolve_artifact(meta.transcript, run_dir, "transcript.log", home);
    if (transcript) {
        d.transcript_path = lossy_utf8(transcript->string());
        d.transcript_tail = humanize_transcript(read_tail_lines(*transcript));
    }
    return d;
}

}  // namespace hoc::run_detail
