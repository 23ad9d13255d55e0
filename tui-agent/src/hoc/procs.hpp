#pragma once
// The agent-process monitor: sampling the machine's processes of known
// families from /proc, and the monitor's state with its keys, sorting and
// filtering. The screen lives with the program.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hoc::procs {

enum class FamilyTag {
    OrvaneMcp, CartolinMcp, Plexwire, Grok, Codex, Claude, Cursor, Agy, Junie, Mlx, Stt, Ollama, Mnemoth, Halcyra, Other
};
const char* family_label(FamilyTag f);
FamilyTag classify(std::string_view name, std::string_view cmd);

struct ProcessRow {
    std::string name;
    std::string cmd;
    std::string key;
    std::uint64_t rss = 0;
    std::uint32_t pid = 0;
    std::uint32_t ppid = 0;
    float cpu = 0;
    FamilyTag family = FamilyTag::Other;
    std::string truncated_cmd(std::size_t max) const;
};

struct MonitorSnapshot {
    std::string gpu_status = "not sampled";
    std::vector<ProcessRow> rows;
    std::optional<float> gpu_util;
    std::uint64_t mem_used = 0;
    std::uint64_t mem_total = 0;
    float cpu_total = 0;
};

struct GpuTelemetry {
    std::optional<float> util;
    std::string status;
};

void sort_by_rss(std::vector<ProcessRow>& rows);
std::string format_bytes(std::uint64_t n);
std::optional<std::uint64_t> extract_u64(std::string_view text, std::string_view key);
// No accelerator telemetry is readable on this platform.
GpuTelemetry probe_gpu();
std::string row_key(std::uint32_t pid, std::string_view cmd);

// Reads /proc. CPU percentages are measured between two samples.
class Sampler {
public:
    explicit Sampler(std::uint32_t own_pid, std::string proc_root = "/proc");
    MonitorSnapshot sample();

private:
    std::uint32_t own_pid_;
    std::string proc_root_;
    std::map<std::uint32_t, std::uint64_t> last_ticks_;
    std::uint64_t last_cpu_busy_ = 0, last_cpu_all_ = 0;
    std::chrono::steady_clock::time_point last_at_;
};

enum class SortMode { Rss, Cpu, Pid };
const char* sort_name(SortMode m);

struct Key {
    enum class Code { Char, Backspace, Enter, Esc, Up, Down, Other } code = Code::Other;
    char32_t ch = 0;
    bool ctrl = false;
};

inline constexpr const char* HELP_TEXT = "j/k navigate \u00B7 / filter \u00B7 s sort \u00B7 r refresh \u00B7 k kill \u00B7 q quit";

struct ProcsApp {
    using SampleFn = std::function<MonitorSnapshot()>;

    explicit ProcsApp(SampleFn sample);

    MonitorSnapshot snapshot;
    std::string filter;
    std::string status = HELP_TEXT;
    SampleFn sampler;
    std::optional<std::uint32_t> pending_kill;
    std::chrono::steady_clock::time_point last_sample;
    std::chrono::milliseconds sample_every{750};
    std::size_t selected = 0;
    bool filter_mode = false;
    SortMode sort = SortMode::Rss;

    void tick_sample(std::chrono::steady_clock::time_point now);
    // True to quit.
    bool handle_key(const Key& key);
    void apply_sort();
    std::vector<std::size_t> filtered_indices() const;
};

}  // namespace hoc::procs
