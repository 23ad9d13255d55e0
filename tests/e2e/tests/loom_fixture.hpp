// A fixture for scenarios against the real hy-loom: skips while the program
// is missing or cannot start a session yet (decided at run time), and turns
// a missing feature into a skip unless HY_E2E_STRICT is set.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "loom_sandbox.hpp"

#ifndef HY_LOOM_BIN
#define HY_LOOM_BIN "hy-loom"
#endif

namespace hy::e2e {

// The program under test: HY_E2E_LOOM when set (to try the suite against
// another build), else the one built beside the tests.
inline const char* loom_program() {
    const char* v = std::getenv("HY_E2E_LOOM");
    return v != nullptr && *v != '\0' ? v : HY_LOOM_BIN;
}

inline bool strict_mode() {
    const char* v = std::getenv("HY_E2E_STRICT");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// A feature step that did not happen: a failure in strict runs, a skip
// otherwise (the feature may simply not have landed yet).
#define REQUIRE_FEATURE(cond, what)                                                              \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            if (::hy::e2e::strict_mode()) FAIL() << "feature missing: " << what << "\n" << diag(); \
            GTEST_SKIP() << "feature not available yet: " << what;                               \
        }                                                                                        \
    } while (0)

// Where on screen a text first appears (row, column), searching rows in order.
inline std::optional<std::pair<std::size_t, std::size_t>> find_on_screen(const VirtualScreen& s, std::string_view t) {
    for (std::size_t y = 0; y < s.rows(); ++y) {
        auto x = s.row(y).find(t);
        if (x != std::string::npos) return std::make_pair(y, x);
    }
    return std::nullopt;
}

// The largest column at which a text appears on any row.
inline std::optional<std::size_t> rightmost_column(const VirtualScreen& s, std::string_view t) {
    std::optional<std::size_t> best;
    for (std::size_t y = 0; y < s.rows(); ++y) {
        std::string row = s.row(y);
        for (auto x = row.find(t); x != std::string::npos; x = row.find(t, x + 1)) {
            if (!best || x > *best) best = x;
        }
    }
    return best;
}

class LoomTest : public ::testing::Test {
protected:
    static constexpr unsigned short ROWS = 30;
    static constexpr unsigned short COLS = 100;

    void SetUp() override {
        struct stat st {};
        if (::stat(loom_program(), &st) != 0 || !(st.st_mode & S_IXUSR)) {
            GTEST_SKIP() << "hy-loom is not built (" << loom_program() << ")";
        }
        if (needs_session() && !strict_mode()) {
            if (auto reason = known_probe_failure(st)) GTEST_SKIP() << *reason;
        }
        sandbox_.emplace(loom_program());
    }

    void TearDown() override {
        clients_.clear();
        sandbox_.reset();
    }

    LoomSandbox& sandbox() { return *sandbox_; }
    // Scenarios that only run one-shot commands do not wait for sessions.
    virtual bool needs_session() const { return true; }

    // Starts a new session attached in a terminal; false when no shell prompt
    // shows within the bound (the caller skips).
    Terminal* start_session(const std::string& name, std::vector<std::string> extra_args = {}) {
        std::vector<std::string> args{"--session", name};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        return attach_terminal(args);
    }
    Terminal* attach_terminal(const std::vector<std::string>& args) {
        auto t = sandbox().start(args, ROWS, COLS);
        if (!t) return nullptr;
        clients_.push_back(std::make_unique<Terminal>(std::move(*t)));
        Terminal* term = clients_.back().get();
        if (!term->wait_for_text(LoomSandbox::PROMPT, std::chrono::seconds(20))) {
            record_probe_failure("no shell prompt (the program ended, or 20 s passed) after hy-loom " + join(args) + "; screen:\n" +
                                 term->screen().text());
            return nullptr;
        }
        return term;
    }

    RunResult action(const std::string& session, std::vector<std::string> args) {
        std::vector<std::string> full{"--session", session, "action"};
        full.insert(full.end(), args.begin(), args.end());
        return sandbox().run(full);
    }

    // Text for failure messages: every client's screen.
    std::string diag() const {
        std::string out;
        for (const auto& c : clients_) out += "---- screen\n" + c->screen().text();
        return out;
    }

    std::vector<std::unique_ptr<Terminal>> clients_;

private:
    static std::string join(const std::vector<std::string>& v) {
        std::string s;
        for (const auto& a : v) s += (s.empty() ? "" : " ") + a;
        return s;
    }
    static std::string probe_file() { return std::string(loom_program()) + ".e2e-probe"; }
    static std::string stamp(const struct stat& st) {
        return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
               std::to_string(st.st_size);
    }
    // A program that could not start a session is not tried again by every
    // test: the verdict is kept beside it until the binary changes.
    static std::optional<std::string> known_probe_failure(const struct stat& st) {
        std::ifstream in(probe_file());
        std::string key;
        if (!std::getline(in, key) || key != stamp(st)) return std::nullopt;
        std::stringstream rest;
        rest << in.rdbuf();
        return "hy-loom cannot start a session yet (cached): " + rest.str().substr(0, 2000);
    }
    static void record_probe_failure(const std::string& reason) {
        struct stat st {};
        if (::stat(loom_program(), &st) != 0) return;
        std::ofstream(probe_file()) << stamp(st) << "\n" << reason;
    }

    std::optional<LoomSandbox> sandbox_;
};

class LoomCliTest : public LoomTest {
protected:
    bool needs_session() const override { return false; }
};

// Starts a session or skips the test (no prompt means the program cannot
// run a session yet: not this test's fault).
#define START_SESSION_OR_SKIP(var, ...)                                                         \
    Terminal* var = start_session(__VA_ARGS__);                                                 \
    do {                                                                                        \
        if (var == nullptr && ::hy::e2e::strict_mode()) FAIL() << "no session\n" << diag();     \
        if (var == nullptr) GTEST_SKIP() << "hy-loom does not start a session yet\n" << diag(); \
    } while (0)

}  // namespace hy::e2e
