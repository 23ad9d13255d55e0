#include "reader/discovery.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include "reader/absorb.hpp"
#include "reader/control_plane.hpp"
#include "reader/files.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

struct DirListing {
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    struct timespec modified {};
    std::uint64_t seen_pass = 0;
};

struct RglobListings {
    std::map<fs::path, DirListing> listings;
    std::uint64_t pass = 0;
};

std::mutex& listings_mutex() {
    static std::mutex m;
    return m;
}
RglobListings& listings() {
    static RglobListings l;
    return l;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::optional<DirListing> list_folder(const fs::path& dir, const struct timespec& t) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
    DirListing l;
    l.modified = t;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((dir / name).c_str(), &st) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            l.dirs.push_back(std::move(name));
        } else if (type == DT_REG && text::is_valid_utf8(name)) {
            l.files.push_back(std::move(name));
        }
    }
    return l;
}

}  // namespace

std::vector<fs::path> rglob(const fs::path& root, const std::function<bool(std::string_view)>& filter) {
    auto now = std::chrono::system_clock::now();
    std::lock_guard lock(listings_mutex());
    RglobListings& cache = listings();
    std::uint64_t pass = ++cache.pass;
    std::vector<fs::path> result;
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        auto mtime = std::chrono::system_clock::time_point{
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
        bool settled = std::chrono::duration_cast<std::chrono::seconds>(now - mtime).count() >= 2;
        auto it = cache.listings.find(dir);
        if (!(settled && it != cache.listings.end() && same_time(it->second.modified, st.st_mtim))) {
            auto fresh = list_folder(dir, st.st_mtim);
            if (!fresh) continue;
            it = cache.listings.insert_or_assign(dir, std::move(*fresh)).first;
        }
        DirListing& l = it->second;
        l.seen_pass = pass;
        for (const auto& name : l.dirs) stack.push_back(dir / name);
        for (const auto& name : l.files) {
            if (filter(name)) result.push_back(dir / name);
        }
    }
    for (auto it = cache.listings.begin(); it != cache.listings.end();) {
        if (it->second.seen_pass != pass && starts_with_path(it->first, root)) {
            it = cache.listings.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

bool iter_meta_files(std::string_view name) {
    constexpr std::string_view SUFFIX = ".meta.json";
    return name.size() >= SUFFIX.size() && name.substr(name.size() - SUFFIX.size()) == SUFFIX;
}

bool iter_lock_files(std::string_view name) {
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "lock";
}

bool iter_marbles_state_files(std::string_view name) { return name == "state.json"; }

std::unordered_set<std::string> ControlPlane::archived_run_ids() const {
    std::unordered_set<std::string> ids;
    for (const auto& name : list_names(run_snapshot_dir() / ".archived").value_or(std::vector<std::string>{})) {
        if (!text::is_valid_utf8(name) || name.size() < 6 || name.size() > 260) continue;
        if (name.compare(name.size() - 5, 5, ".json") != 0) continue;
        std::string id = name.substr(0, name.size() - 5);
        if (is_safe_run_id(id)) ids.insert(std::move(id));
    }
    return ids;
}

RawRunSources ControlPlane::discover_raw_sources() const {
    return RawRunSources{rglob(home_ / "artifacts", iter_meta_files), rglob(home_ / "locks", iter_lock_files),
                         rglob(home_ / "marbles", iter_marbles_state_files)};
}

bool regular_raw_path(const fs::path& home, const fs::path& path, std::unordered_map<std::string, bool>& dir_memo) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!starts_with_path(path, home)) return false;
    fs::path rest = path.lexically_relative(home);
    if (rest.empty() || rest.begin() == rest.end()) return false;
    fs::path top = home / *rest.begin();
    for (fs::path a = path.parent_path(); !a.empty(); a = a.parent_path()) {
        if (a == top) return true;
        auto memo = dir_memo.find(a.native());
        bool is_dir;
        if (memo != dir_memo.end()) {
            is_dir = memo->second;
        } else {
            struct stat ast {};
            is_dir = ::lstat(a.c_str(), &ast) == 0 && S_ISDIR(ast.st_mode);
            dir_memo.emplace(a.native(), is_dir);
        }
        if (!is_dir) return false;
        if (a == a.parent_path()) break;
    }
    return true;
}

std::optional<text::Instant> newest_modified(std::initializer_list<fs::path> paths) {
    std::optional<text::Instant> newest;
    for (const auto& p : paths) {
        auto t = modified_time(p);
        if (t && (!newest || *t > *newest)) newest = t;
    }
    return newest;
}

void RawSources::absorb(RunList& runs, model::RunStatus status, const fs::path& source) {
    if (!archived_run_ids.empty() && archived_run_ids.count(status.run_id)) return;
    if (auto t = modified_time(source)) {
        auto [it, inserted] = newest_source_at.emplace(status.run_id, *t);
        if (!inserted && *t > it->second) it->second = *t;
    }
    runs.absorb(std::move(status));
}

}  // namespace hy::control::reader
