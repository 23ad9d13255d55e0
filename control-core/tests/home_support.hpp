#pragma once
// A control-plane home in a private temporary folder, files written into it
// with chosen modification times, and a process probe with a fixed answer.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <platform/temp_folder.hpp>

#include "reader/control_plane.hpp"
#include "reader/process_probe.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::testing {

namespace fs = std::filesystem;

class FakeProbe : public reader::ProcessProbe {
public:
    std::set<std::int64_t> alive;
    std::set<std::int64_t> alive_groups;
    bool process_exists(std::int64_t pid) const override { return alive.count(pid) > 0; }
    bool group_exists(std::int64_t pgid) const override { return alive_groups.count(pgid) > 0; }
};

inline void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline void set_mtime(const fs::path& path, text::Instant t) {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline std::string iso(text::Instant t) { return text::format_rfc3339_utc(t); }

class TempHome {
public:
    TempHome() : folder_(platform::TempFolder::create("cc-home").value()), probe_(std::make_shared<FakeProbe>()) {}

    const fs::path& home() const { return folder_.path(); }
    fs::path cp() const { return folder_.path() / "control_plane"; }
    FakeProbe& probe() { return *probe_; }
    reader::ControlPlane plane() const { return reader::ControlPlane(home(), cp(), probe_); }

    // Writes a file below the control-plane folder.
    fs::path put(const std::string& rel, std::string_view text) const {
        fs::path p = cp() / rel;
        write_file(p, text);
        return p;
    }
    fs::path put_home(const std::string& rel, std::string_view text) const {
        fs::path p = home() / rel;
        write_file(p, text);
        return p;
    }

    // Copies a fixture folder below tests/fixtures into the home.
    void copy_fixture(const std::string& name) const {
        fs::copy(fs::path(HY_TEST_FIXTURES) / name, home(), fs::copy_options::recursive);
    }

private:
    platform::TempFolder folder_;
    std::shared_ptr<FakeProbe> probe_;
};

}  // namespace hy::control::testing
