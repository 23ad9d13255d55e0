#include "control/observability.hpp"
#include "http/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "control/json_answer.hpp"
#include "main/cli.hpp"

namespace hy::web::control {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr double STALE_AFTER = 300.0;

json projection(std::string_view name, std::string_view kind, std::string_view route, const fs::path& path,
                std::string_view reason) {
    struct stat st {};
    bool available = ::stat(path.c_str(), &st) == 0;
    return json{{"available", available},
                {"kind", kind},
                {"name", name},
                {"reason", available ? std::string_view() : reason},
                {"route", route},
                {"source", "control_plane"},
                {"source_path", http::lossy_utf8(path.string())}};
}

http::Response no_store(const json& j) {
    auto r = json_answer(200, j);
    r.set("Cache-Control", "no-store");
    return r;
}

// The whole file as text, or the reason it cannot be had.
bool read_caretaker(const fs::path& path, std::string& text, std::string& reason) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            reason = "not published: " + http::lossy_utf8(path.string()) + " (run `halcyra server caretaker`)";
        else
            reason = std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = true;
    if (::fstat(fd, &st) != 0) {
        reason = std::string("unreadable: ") + std::strerror(errno);
        ok = false;
    } else if (S_ISDIR(st.st_mode)) {
        reason = std::string("unreadable: ") + std::strerror(EISDIR);
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        reason = "unreadable: not a regular file";
        ok = false;
    } else if (static_cast<std::size_t>(st.st_size) > MAX_CARETAKER_BYTES) {
        reason = "unreadable: file larger than " + std::to_string(MAX_CARETAKER_BYTES) + " bytes";
        ok = false;
    }
    if (ok) {
        auto read = text::read_capped(fd, MAX_CARETAKER_BYTES, text);
        if (read == text::ReadCapped::Failed) {
            reason = std::string("unreadable: ") + std::strerror(errno);
            ok = false;
        } else if (read == text::ReadCapped::TooLarge) {
            reason = "unreadable: file larger than " + std::to_string(MAX_CARETAKER_BYTES) + " bytes";
            ok = false;
        } else if (!http::valid_utf8(text)) {
            reason = "unreadable: stream did not contain valid UTF-8";
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

http::Response observability(const hy::control::reader::ControlPlane& plane) {
    const std::string not_published = "not published: run `halcyra server caretaker`";
    fs::path caretaker_path = plane.control_plane() / "caretaker.json";
    json projections = json::array({
        projection("run-board", "settlement board (f/x/n) plus the active/stalled/recent run merge", "/api/control/state",
                   plane.run_snapshot_dir(), "no run snapshots published yet"),
        projection("run-history", "every run snapshot, newest-first", "/api/control/runs", plane.run_snapshot_dir(),
                   "no run snapshots published yet"),
        projection("lifecycle", "lifecycle run containers with per-stage delivery axes", "/api/control/lifecycle",
                   plane.lifecycle_runs_dir(), "no lifecycle runs published yet"),
        projection("logs",
                   "the control-plane event stream, served as a cursorable SSE feed; the server leg's own supervisor "
                   "logs are named in the caretaker envelope",
                   "/api/control/events", plane.event_stream_path(), "the event stream has not been written yet"),
        projection("metrics",
                   "counts, byte sizes and ages of the plane, carried by the caretaker envelope's observability section",
                   "/api/control/caretaker", caretaker_path, not_published),
        projection("caretaker", "the one caretaker truth: server identity, verdict, actions, upkeep",
                   "/api/control/caretaker", caretaker_path, not_published),
    });
    return no_store(json{{"control_plane", http::lossy_utf8(plane.control_plane().string())},
                         {"projections", projections},
                         {"schema", "halcyra.observability-view.v1"},
                         {"server_version", std::string(hub::VERSION)}});
}

http::Response caretaker(const hy::control::reader::ControlPlane& plane) {
    fs::path path = plane.control_plane() / "caretaker.json";
    std::string text, reason;
    json snapshot = nullptr;
    bool published = false;
    if (read_caretaker(path, text, reason)) {
        try {
            json v = json::parse(text);
            if (v.is_object()) {
                snapshot = std::move(v);
                published = true;
            } else {
                reason = "published payload is not a JSON object";
            }
        } catch (const json::parse_error& e) {
            reason = std::string("corrupt JSON: ") + e.what();
        }
    }
    json age = nullptr;
    if (published) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            auto mtime = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
            auto diff = std::chrono::duration_cast<std::chrono::nanoseconds>(now) - mtime;
            if (diff.count() >= 0) age = static_cast<double>(diff.count()) / 1e9;
        }
    }
    bool stale = age.is_null() || age.get<double>() > STALE_AFTER;
    return no_store(json{{"age_seconds", age},
                         {"control_plane", http::lossy_utf8(plane.control_plane().string())},
                         {"path", http::lossy_utf8(path.string())},
                         {"published", published},
                         {"reason", reason},
                         {"schema", "halcyra.caretaker-view.v1"},
                         {"server_version", std::string(hub::VERSION)},
                         {"snapshot", snapshot},
                         {"stale", stale},
                         {"stale_after_seconds", STALE_AFTER}});
}

}  // namespace hy::web::control
