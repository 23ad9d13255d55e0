#include "hoc/procs.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hoc/bounded_file.hpp"
#include "text/unicode.hpp"

namespace hoc::procs {

namespace text = hy::control::text;

const char* family_label(FamilyTag f) {
    static const char* labels[] = {"orvane-mcp", "cartolin-mcp", "plexwire", "grok",   "codex",   "claude",  "cursor", "agy",
                                   "junie",      "mlx",          "stt",      "ollama", "mnemoth", "halcyra", "other"};
    return labels[static_cast<int>(f)];
}

FamilyTag classify(std::string_view name, std::string_view cmd) {
    std::string t = text::to_lower(std::string(name) + " " + std::string(cmd));
    auto has = [&](const char* p) { return t.find(p) != std::string::npos; };
    if (has("orvane-mcp")) return FamilyTag::OrvaneMcp;
    if (has("cartolin-mcp")) return FamilyTag::CartolinMcp;
    if (has("plexwire")) return FamilyTag::Plexwire;
    if (has("mnemoth")) return FamilyTag::Mnemoth;
    if (has("quen-stt") || has("stt-engine")) return FamilyTag::Stt;
    if (has("mlx")) return FamilyTag::Mlx;
    if (has("ollama")) return FamilyTag::Ollama;
    if (has("codex")) return FamilyTag::Codex;
    if (has("claude")) return FamilyTag::Claude;
    if (has("agy")) return FamilyTag::Agy;
    if (has("junie")) return FamilyTag::Junie;
    if (has("grok")) return FamilyTag::Grok;
    if (has("cursor")) return FamilyTag::Cursor;
    if (has("halcyra")) return FamilyTag::Halcyra;
    return FamilyTag::Other;
}

namespace {

// Byte offset after the first `n` characters.
std::size_t prefix_bytes(std::string_view s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n) return i;
            ++count;
        }
    }
    return s.size();
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string ProcessRow::truncated_cmd(std::size_t max) const {
    if (char_count(cmd) <= max) return cmd;
    if (max == 0) return "\u2026";
    return cmd.substr(0, prefix_bytes(cmd, max - 1)) + "\u2026";
}

std::string row_key(std::uint32_t pid, std::string_view cmd) {
    return std::to_string(pid) + ":" + std::string(cmd.substr(0, prefix_bytes(cmd, 48)));
}

void sort_by_rss(std::vector<ProcessRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ProcessRow& a, const ProcessRow& b) {
        if (a.rss != b.rss) return a.rss > b.rss;
        if (a.pid != b.pid) return a.pid < b.pid;
        return a.cmd < b.cmd;
    });
}

std::string format_bytes(std::uint64_t n) {
    char buf[64];
    double v = static_cast<double>(n);
    if (n < 1024) std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(n));
    else if (n < 1048576) std::snprintf(buf, sizeof buf, "%.0f KB", v / 1024);
    else if (n < 1073741824) std::snprintf(buf, sizeof buf, "%.0f MB", v / 1048576);
    else std::snprintf(buf, sizeof buf, "%.1f GB", v / 1073741824);
    return buf;
}

std::optional<std::uint64_t> extract_u64(std::string_view t, std::string_view key) {
    std::string needle = "\"" + std::string(key) + "\"=";
    auto at = t.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + needle.size();
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, static_cast<std::uint64_t>(t[i] - '0'), &v))
            return std::nullopt;
    if (digits == 0) return std::nullopt;
    return v;
}

GpuTelemetry probe_gpu() { return {std::nullopt, "GPU Unavailable: telemetry keys not found"}; }

Sampler::Sampler(std::uint32_t own_pid, std::string proc_root) : own_pid_(own_pid), proc_root_(std::move(proc_root)) {
    sample();
}

namespace {

constexpr std::size_t CMDLINE_CAP = 64 * 1024;
constexpr std::size_t MAX_PROCESSES = 100'000;

std::optional<std::string> read_small(const std::string& path, std::size_t cap) {
    auto r = read_file_prefix(path, cap);
    return r;
}

}  // namespace

MonitorSnapshot Sampler::sample() {
    MonitorSnapshot snap;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - last_at_).count();
    last_at_ = now;
    static const long ticks_per_second = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;

    if (auto stat = read_small(proc_root_ + "/stat", 65536)) {
        std::istringstream in(*stat);
        std::string cpu;
        in >> cpu;
        std::uint64_t v, all = 0, idle = 0;
        for (int i = 0; i < 8 && in >> v; ++i) {
            all += v;
            if (i == 3 || i == 4) idle += v;
        }
        std::uint64_t busy = all - idle;
        if (all > last_cpu_all_ && last_cpu_all_ != 0)
            snap.cpu_total = static_cast<float>(100.0 * double(busy - last_cpu_busy_) / double(all - last_cpu_all_));
        last_cpu_busy_ = busy;
        last_cpu_all_ = all;
    }
    if (auto mem = read_small(proc_root_ + "/meminfo", 65536)) {
        std::istringstream in(*mem);
        std::string key;
        std::uint64_t kb, total = 0, available = 0;
        std::string unit;
        while (in >> key >> kb) {
            std::getline(in, unit);
            if (key == "MemTotal:") total = kb * 1024;
            else if (key == "MemAvailable:") available = kb * 1024;
        }
        snap.mem_total = total;
        snap.mem_used = total > available ? total - available : 0;
    }

    std::map<std::uint32_t, std::uint64_t> ticks;
    static const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    if (DIR* d = ::opendir(proc_root_.c_str())) {
        std::size_t seen = 0;
        while (dirent* e = ::readdir(d)) {
            if (++seen > MAX_PROCESSES) break;
            std::string_view name(e->d_name);
            if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
            std::uint32_t pid = static_cast<std::uint32_t>(std::strtoul(e->d_name, nullptr, 10));
            std::string base = proc_root_ + "/" + std::string(name);
            auto stat = read_small(base + "/stat", 4096);
            if (!stat) continue;  // ended meanwhile
            auto open = stat->find('(');
            auto close = stat->rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            ProcessRow row;
            row.pid = pid;
            row.name = lossy_utf8(stat->substr(open + 1, close - open - 1));
            std::istringstream rest(stat->substr(close + 1));
            std::vector<std::string> f;
            std::string tok;
            while (rest >> tok && f.size() < 24) f.push_back(tok);
            // Fields after the name: state(0) ppid(1) ... utime(11) stime(12) ... rss(21).
            if (f.size() < 22) continue;
            row.ppid = static_cast<std::uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
            std::uint64_t t = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
            row.rss = std::strtoull(f[21].c_str(), nullptr, 10) * static_cast<std::uint64_t>(page);
            ticks[pid] = t;
            if (auto it = last_ticks_.find(pid); it != last_ticks_.end() && elapsed > 0 && t >= it->second)
                row.cpu = static_cast<float>(double(t - it->second) / double(ticks_per_second) / elapsed * 100.0);
            auto cmdline = read_small(base + "/cmdline", CMDLINE_CAP);
            std::string cmd;
            if (cmdline) {
                std::string_view c(*cmdline);
                while (!c.empty() && c.back() == '\0') c.remove_suffix(1);
                for (char ch : c) cmd += ch == '\0' ? ' ' : ch;
            }
            row.cmd = cmd.empty() ? row.name : lossy_utf8(cmd);
            row.family = classify(row.name, row.cmd);
            if (row.family == FamilyTag::Other && pid != own_pid_) continue;
            row.key = row_key(pid, row.cmd);
            snap.rows.push_back(std::move(row));
        }
        ::closedir(d);
    }
    last_ticks_ = std::move(ticks);
    sort_by_rss(snap.rows);
    auto gpu = probe_gpu();
    snap.gpu_util = gpu.util;
    snap.gpu_status = gpu.status;
    return snap;
}

const char* sort_name(SortMode m) {
    switch (m) {
        case SortMode::Rss: return "Rss";
        case SortMode::Cpu: return "Cpu";
        case SortMode::Pid: return "Pid";
    }
    return "Rss";
}

ProcsApp::ProcsApp(SampleFn sample) : sampler(std::move(sample)) {
    snapshot = sampler();
    last_sample = std::chrono::steady_clock::now();
}

void ProcsApp::apply_sort() {
    auto& rows = snapshot.rows;
    switch (sort) {
        case SortMode::Rss: sort_by_rss(rows); break;
        case SortMode::Cpu:
            std::stable_sort(rows.begin(), rows.end(), [](const ProcessRow& a, const ProcessRow& b) {
                if (a.cpu > b.cpu) return true;
                if (a.cpu < b.cpu) return false;
                return a.pid < b.pid;  // equal, or not comparable
            });
            break;
        case SortMode::Pid:
            std::stable_sort(rows.begin(), rows.end(), [](const ProcessRow& a, const ProcessRow& b) { return a.pid < b.pid; });
            break;
    }
}

std::vector<std::size_t> ProcsApp::filtered_indices() const {
    std::vector<std::size_t> out;
    std::string needle = text::to_lower(filter);
    for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
        const auto& r = snapshot.rows[i];
        if (needle.empty() || text::to_lower(r.cmd).find(needle) != std::string::npos ||
            text::to_lower(r.name).find(needle) != std::string::npos ||
            std::string(family_label(r.family)).find(needle) != std::string::npos ||
            std::to_string(r.pid).find(needle) != std::string::npos)
            out.push_back(i);
    }
    return out;
}

void ProcsApp::tick_sample(std::chrono::steady_clock::time_point now) {
    if (now - last_sample < sample_every) return;
    std::optional<std::string> key;
    auto idx = filtered_indices();
    if (selected < idx.size() && idx[selected] < snapshot.rows.size()) key = snapshot.rows[idx[selected]].key;
    snapshot = sampler();
    apply_sort();
    if (key) {
        idx = filtered_indices();
        selected = 0;
        for (std::size_t i = 0; i < idx.size(); ++i)
            if (snapshot.rows[idx[i]].key == *key) {
                selected = i;
                break;
            }
    }
    last_sample = std::chrono::steady_clock::now();
}

namespace {

void append_utf8(std::string& s, char32_t c) {
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool ProcsApp::handle_key(const Key& k) {
    using C = Key::Code;
    if (filter_mode) {
        if (k.code == C::Char) {
            append_utf8(filter, k.ch);
            selected = 0;
        } else if (k.code == C::Backspace) {
            if (!filter.empty()) {
                std::size_t i = filter.size() - 1;
                while (i > 0 && (static_cast<unsigned char>(filter[i]) & 0xC0) == 0x80) --i;
                filter.erase(i);
            }
            selected = 0;
        } else if (k.code == C::Enter) {
            filter_mode = false;
            selected = 0;
        } else if (k.code == C::Esc) {
            filter_mode = false;
        }
        return false;
    }
    if (pending_kill) {
        if (k.code == C::Char && (k.ch == 'y' || k.ch == 'Y')) {
            status = "kill delegated to `halcyra procs terminate` for pid " + std::to_string(*pending_kill) +
                     " (identity required from snapshot CLI)";
            pending_kill.reset();
        } else if ((k.code == C::Char && (k.ch == 'n' || k.ch == 'N')) || k.code == C::Esc) {
            status = "kill cancelled";
            pending_kill.reset();
        }
        return false;
    }
    auto idx = filtered_indices();
    if (k.code == C::Up || (k.code == C::Char && k.ch == 'k')) {
        if (selected > 0) --selected;
    } else if (k.code == C::Down || (k.code == C::Char && k.ch == 'j')) {
        std::size_t last = idx.empty() ? 0 : idx.size() - 1;
        selected = std::min(selected + 1, last);
    } else if (k.code == C::Esc || (k.code == C::Char && k.ch == 'q')) {
        return true;
    } else if (k.code == C::Char && k.ch == 'c' && k.ctrl) {
        return true;
    } else if (k.code == C::Char && k.ch == '/') {
        filter_mode = true;
        status = "filter: type + Enter";
    } else if (k.code == C::Char && k.ch == 'K') {
        if (selected < idx.size() && idx[selected] < snapshot.rows.size()) {
            const auto& row = snapshot.rows[idx[selected]];
            pending_kill = row.pid;
            status = "Confirm kill pid " + std::to_string(row.pid) + " (" + family_label(row.family) +
                     ")? y=yes n=cancel \u2014 signals go through halcyra procs";
        }
    } else if (k.code == C::Char && k.ch == 's') {
        sort = sort == SortMode::Rss ? SortMode::Cpu : sort == SortMode::Cpu ? SortMode::Pid : SortMode::Rss;
        apply_sort();
        status = std::string("sort: ") + sort_name(sort);
    } else if (k.code == C::Char && k.ch == 'r') {
        snapshot = sampler();
        apply_sort();
        status = "refreshed";
    }
    return false;
}

}  // namespace hoc::procs
