#pragma once
// Temporary homes, files and environment variables for mission-control tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <platform/temp_folder.hpp>

#include "text/rfc3339.hpp"

namespace hoc::testing {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline fs::path make_script(const fs::path& path, std::string_view body) {
    write_file(path, std::string("#!/bin/sh\n") + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Sets (or unsets, with nullopt) one variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline hy::platform::TempFolder temp(std::string_view prefix = "mc") { return hy::platform::TempFolder::create(prefix).value(); }

inline hy::control::text::Instant at(std::string_view rfc) { return *hy::control::text::parse_rfc3339(rfc); }

// Every probe of fleet health answered by a fixture, so no test starts an
// outside program or depends on this machine.
struct QuietProbes {
    ScopedEnv disk{"HALCYRA_DISK_HEALTH_JSON", std::string(R"({"paths":[],"ulimit_unlimited":true})")};
    ScopedEnv ps{"HALCYRA_MCP_PROCESS_SCAN", std::string("")};
    ScopedEnv ts{"HALCYRA_TAILSCALE_STATUS_JSON", std::string(R"({"Peer":{}})")};
    ScopedEnv targets{"HALCYRA_DISPATCH_TARGETS", std::string("")};
    ScopedEnv orvane{"HALCYRA_ORVANE_HEALTH_JSON", std::string("{}")};
    ScopedEnv agy{"HALCYRA_AGY_QUOTA_JSON", std::string("")};
    ScopedEnv kimi{"HALCYRA_KIMI_QUOTA_JSON", std::string("")};
};

}  // namespace hoc::testing
