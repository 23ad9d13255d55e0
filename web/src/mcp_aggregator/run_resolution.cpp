#include "mcp_aggregator/run_resolution.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <model/lenient.hpp>
#include <reader/control_plane.hpp>
#include <text/rfc3339.hpp>

#include "http/text.hpp"
#include "mcp/json_text.hpp"

namespace hy::web::mcp {

namespace fs = std::filesystem;

std::optional<std::int64_t> SysinfoStarts::unix_start(std::uint64_t pid) {
    if (pid == 0 || pid > 4'294'967'295ULL) return std::nullopt;
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) return std::nullopt;
    // The command name may hold spaces and parentheses; fields resume after the last ")".
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
    if (ticks == 0) return std::nullopt;
    std::ifstream proc_stat("/proc/stat");
    long long btime = 0;
    while (std::getline(proc_stat, line))
        if (line.rfind("btime ", 0) == 0) btime = std::atoll(line.c_str() + 6);
    long hz = ::sysconf(_SC_CLK_TCK);
    if (btime <= 0 || hz <= 0) return std::nullopt;
    std::int64_t start = btime + static_cast<std::int64_t>(ticks / static_cast<unsigned long long>(hz));
    return start > 0 ? std::optional<std::int64_t>(start) : std::nullopt;
}

std::optional<nlohmann::json> read_meta(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= META_MAX &&
              text::read_capped(fd, META_MAX, text) == text::ReadCapped::Ok;
    ::close(fd);
    if (!ok) return std::nullopt;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

std::optional<std::int64_t> parse_started_unix(std::string_view text) {
    std::string t(text::trim(text));
    auto at = control::text::parse_rfc3339(t);
    if (!at) at = control::text::parse_rfc3339(t + "Z");
    if (!at) return std::nullopt;
    return std::chrono::floor<std::chrono::seconds>(*at).time_since_epoch().count();
}

std::vector<WorkerClaim> scan_claims(const fs::path& root) {
    std::vector<WorkerClaim> out;
    fs::path dir = root / "runtime_runs";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!control::reader::is_safe_run_id(name)) continue;
        struct stat st {};
        if (::lstat((dir / name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        auto meta = read_meta(dir / name / "meta.json");
        if (!meta) continue;
        WorkerClaim claim;
        claim.run_id = name;
        if (meta->is_object()) {
            if (auto it = meta->find("worker_pid"); it != meta->end()) claim.pid = control::model::coerce_int_value(*it);
            if (!claim.pid) {
                auto wi = meta->find("worker_identity");
                if (wi != meta->end() && wi->is_object()) {
                    auto p = wi->find("pid");
                    if (p != wi->end()) claim.pid = control::model::coerce_int_value(*p);
                }
            }
            auto started = meta->find("started_at");
            if (started != meta->end() && started->is_string()) claim.started_unix = parse_started_unix(started->get<std::string>());
            auto rid = meta->find("run_id");
            if (rid != meta->end() && rid->is_string() && control::reader::is_safe_run_id(rid->get<std::string>()))
                claim.run_id = rid->get<std::string>();
        }
        out.push_back(std::move(claim));
    }
    ::closedir(d);
    return out;
}

namespace {

const std::string* first_header(const std::vector<http::Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (http::iequals(h.name, name)) return &h.value;
    return nullptr;
}

std::optional<std::int64_t> parse_pid(std::string_view s) {
    s = text::trim(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        if (v > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

}  // namespace

std::optional<std::int64_t> RunResolver::start_of(std::uint64_t pid) {
    {
        std::lock_guard lock(lock_);
        if (identity_) {
            auto it = identity_->start_memo.find(pid);
            if (it != identity_->start_memo.end()) return it->second;
        }
    }
    auto start = starts_->unix_start(pid);
    std::lock_guard lock(lock_);
    if (identity_) identity_->start_memo[pid] = start;
    return start;
}

std::optional<std::string> RunResolver::pick_group(std::uint64_t pid, const std::vector<const WorkerClaim*>& group) {
    auto start = start_of(pid);
    if (!start) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    for (const auto* c : group) {
        if (!c->started_unix) continue;
        std::int64_t diff = *c->started_unix > *start ? *c->started_unix - *start : *start - *c->started_unix;
        if (diff <= 120) candidates.emplace_back(diff, c->run_id);
    }
    if (candidates.empty()) return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end());
    if (candidates.size() >= 2 && candidates[1].first - candidates[0].first < 3) return std::nullopt;
    return candidates[0].second;
}

std::optional<std::string> RunResolver::resolve(const fs::path& root, const std::vector<http::Header>& headers) {
    std::optional<std::string> header_run;
    if (const auto* v = first_header(headers, "x-halcyra-run-id"); v && visible_ascii(*v)) {
        std::string t(text::trim(*v));
        if (control::reader::is_safe_run_id(t)) header_run = t;
    }
    std::vector<std::uint64_t> pids;
    if (const auto* v = first_header(headers, "x-halcyra-pid"); v && visible_ascii(*v)) {
        if (auto p = parse_pid(*v); p && *p >= 1) pids.push_back(static_cast<std::uint64_t>(*p));
    }
    if (const auto* v = first_header(headers, "x-halcyra-ancestors"); v && visible_ascii(*v)) {
        std::string_view rest = *v;
        while (pids.size() < 16) {
            auto comma = rest.find(',');
            std::string_view piece = text::trim(rest.substr(0, comma));
            if (!piece.empty()) {
                auto p = parse_pid(piece);
                if (p && *p >= 1 && std::find(pids.begin(), pids.end(), static_cast<std::uint64_t>(*p)) == pids.end())
                    pids.push_back(static_cast<std::uint64_t>(*p));
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }

    std::shared_ptr<const std::vector<WorkerClaim>> claims;
    {
        std::lock_guard lock(lock_);
        if (identity_ && std::chrono::steady_clock::now() - identity_->taken_at < std::chrono::seconds(2))
            claims = identity_->claims;
    }
    if (!claims) {
        auto fresh = std::make_shared<const std::vector<WorkerClaim>>(scan_claims(root));
        std::lock_guard lock(lock_);
        identity_ = Snapshot{fresh, std::chrono::steady_clock::now(), {}};
        claims = fresh;
    }

    if (header_run) {
        for (const auto& c : *claims)
            if (c.run_id == *header_run) return header_run;
        return std::nullopt;
    }
    for (std::uint64_t pid : pids) {
        std::vector<const WorkerClaim*> group;
        for (const auto& c : *claims)
            if (c.pid && *c.pid >= 0 && static_cast<std::uint64_t>(*c.pid) == pid) group.push_back(&c);
        if (group.empty()) continue;
        if (group.size() == 1) {
            auto start = start_of(pid);
            const auto* c = group[0];
            if (start && c->started_unix) {
                std::int64_t diff = *c->started_unix > *start ? *c->started_unix - *start : *start - *c->started_unix;
                if (diff > 120) continue;
            }
            return c->run_id;
        }
        return pick_group(pid, group);
    }
    return std::nullopt;
}

}  // namespace hy::web::mcp
