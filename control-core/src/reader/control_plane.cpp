#include "reader/control_plane.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "reader/files.hpp"
#include "stream/tail.hpp"

namespace hy::control::reader {

fs::path expand_home_prefix(const std::string& value, const char* home) {
    if (!home || (value != "~" && value.rfind("~/", 0) != 0)) return value;
    if (value == "~") return fs::path(home) / "";
    return fs::path(home) / value.substr(2);
}

fs::path halcyra_home() {
    const char* env = std::getenv("HALCYRA_HOME");
    if (env && *env) return expand_home_prefix(env, std::getenv("HOME"));
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".halcyra";
}

bool is_safe_run_id(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(id.front())) return false;
    for (char c : id) {
        if (!alnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

fs::path existing_or_canonical(std::string_view candidate, fs::path canonical) {
    if (!candidate.empty() && is_regular_path(fs::path(candidate))) return fs::path(candidate);
    return canonical;
}

stream::IoResult<platform::UniqueFd> open_provider_transcript(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            return stream::fail_io(stream::IoErrorKind::InvalidInput, "provider transcript is a symlink; refused");
        }
        return stream::fail_errno(errno, "opening " + path.string());
    }
    platform::UniqueFd file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return stream::fail_errno(errno, "status of " + path.string());
    if (!S_ISREG(st.st_mode)) {
        return stream::fail_io(stream::IoErrorKind::InvalidInput, "provider transcript is not a regular file");
    }
    return file;
}

ControlPlane::ControlPlane(fs::path home, fs::path control_plane, std::shared_ptr<const ProcessProbe> probe)
    : home_(std::move(home)), control_plane_(std::move(control_plane)), probe_(std::move(probe)) {}

ControlPlane ControlPlane::from_home(fs::path home) {
    fs::path cp = home / "control_plane";
    return ControlPlane(std::move(home), std::move(cp));
}

ControlPlane ControlPlane::from_env() { return from_home(halcyra_home()); }

ControlPlane ControlPlane::from_control_plane_home(fs::path folder) {
    fs::path home = folder.has_parent_path() ? folder.parent_path() : folder;
    if (!folder.has_parent_path() && folder.is_relative()) home = fs::path();
    return ControlPlane(std::move(home), std::move(folder));
}

ControlPlane ControlPlane::with_probe(std::shared_ptr<const ProcessProbe> probe) const {
    return ControlPlane(home_, control_plane_, std::move(probe));
}

std::vector<model::Event> ControlPlane::read_event_tail(std::size_t limit) const {
    auto events = stream::tail(stream::EventStream(event_stream_path()), limit);
    if (!events) return {};
    return std::move(*events);
}

}  // namespace hy::control::reader
