#include "hy_generation.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli.hpp"
#include "data/event.hpp"
#include "plugin_requests.hpp"

namespace korrin::hy_generation {

namespace fs = std::filesystem;

namespace {

// active.json is a few lines; a larger file is not one.
constexpr std::uintmax_t MAX_ACTIVE_JSON_BYTES = 64 * 1024;

std::optional<fs::path> resolve(const fs::path& p) {
    std::error_code ec;
    auto r = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return r;
}

bool is_link(const fs::path& p, std::error_code& ec) {
    auto st = fs::symlink_status(p, ec);
    return !ec && fs::is_symlink(st);
}

}  // namespace

std::optional<std::string> generation_label(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || name.size() > 96) return std::nullopt;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
        if (!ok) return std::nullopt;
    }
    return name;
}

std::optional<fs::path> running_generation_of(const fs::path& executable) {
    auto exe = resolve(executable);
    if (!exe) return std::nullopt;
    const fs::path bin = exe->parent_path();
    if (bin.filename() != "bin" && bin.filename() != "libexec") return std::nullopt;
    const fs::path generation = bin.parent_path();
    if (generation.parent_path().filename() != "releases" || generation == generation.parent_path()) {
        return std::nullopt;
    }
    return generation;
}

GenerationContext GenerationContext::current() {
    GenerationContext c;
    c.running = running_generation_of("/proc/self/exe");
    if (const char* v = std::getenv("HALCYRA_TOOLS_HOME")) c.tools_home = v;
    return c;
}

std::optional<fs::path> active_generation(const GenerationContext& context) {
    if (!context.running) return std::nullopt;
    const fs::path& g = *context.running;
    const fs::path releases = g.parent_path();
    const fs::path home = releases.parent_path();
    if (g.filename().empty() || releases.filename().empty() || home.empty() || releases == home) return std::nullopt;

    const fs::path active_json = home / "active.json";
    std::error_code ec;
    auto st = fs::symlink_status(active_json, ec);
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    if (fs::file_size(active_json, ec) > MAX_ACTIVE_JSON_BYTES || ec) return std::nullopt;
    std::ifstream in(active_json, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto schema = doc.find("schema");
    auto root = doc.find("runtime_root");
    if (schema == doc.end() || !schema->is_string() || root == doc.end() || !root->is_string()) return std::nullopt;
    if (schema->get<std::string>() != "halcyra.active-runtime.v1") return std::nullopt;
    const std::string runtime_root = root->get<std::string>();
    if (runtime_root.empty() || runtime_root.front() != '/') return std::nullopt;
    auto a = resolve(runtime_root);
    auto releases_resolved = resolve(releases);
    if (!a || !releases_resolved || a->parent_path() != *releases_resolved) return std::nullopt;
    if (!fs::is_directory(*a, ec) || ec || !generation_label(*a)) return std::nullopt;

    const fs::path tools = context.tools_home ? fs::path(*context.tools_home) : home / "tools";
    const fs::path current = tools / "halcyra-current";
    std::error_code lec;
    const bool link = is_link(current, lec);
    if (lec) {
        if (lec == std::errc::no_such_file_or_directory) return a;
        return std::nullopt;
    }
    if (!link) return std::nullopt;
    auto target = resolve(current);
    if (target && *target == *a) return a;
    return std::nullopt;
}

std::string snapshot_payload(const GenerationContext& context) {
    nlohmann::ordered_json o;
    o["schema"] = SCHEMA;
    std::optional<std::string> running_label;
    if (context.running) running_label = generation_label(*context.running);
    o["running"] = running_label ? *running_label : std::string(cli::PROGRAM_VERSION);
    auto active = active_generation(context);
    if (active) {
        o["active"] = *generation_label(*active);
        o["split"] = context.running && *context.running != *active;
    } else {
        o["active"] = nullptr;
        o["split"] = nullptr;
    }
    return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void publish(const GenerationContext& context, const ThreadSenders& senders) {
    plugin_requests::send_event(senders, std::nullopt, std::nullopt,
                                Event{ev::CustomMessage{SCHEMA, snapshot_payload(context)}});
}

}  // namespace korrin::hy_generation
