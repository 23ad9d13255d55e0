// A program on a pseudo-terminal with the screen a user would see, and
// bounded waits on that screen.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "pty_process.hpp"
#include "virtual_screen.hpp"

namespace hy::e2e {

using namespace std::chrono_literals;

class Terminal {
public:
    static std::optional<Terminal> start(const std::vector<std::string>& argv, const Env& env,
                                         const std::filesystem::path& cwd, unsigned short rows = 24,
                                         unsigned short cols = 80, std::string* error = nullptr);

    // Keystrokes as the terminal would send them.
    bool type(std::string_view keys) { return process_.write(keys); }
    // Reads whatever arrived within `wait`, updates the screen and answers
    // the program's terminal queries. False once the terminal has closed.
    bool pump(std::chrono::milliseconds wait = 20ms);
    // Pumps until `done()` holds or `timeout` passes; the result of the last
    // check.
    bool wait_until(const std::function<bool(const VirtualScreen&)>& done, std::chrono::milliseconds timeout);
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Pumps until the screen has not changed for `quiet` (bounded by timeout).
    void settle(std::chrono::milliseconds quiet = 200ms, std::chrono::milliseconds timeout = 3s);
    void resize(unsigned short rows, unsigned short cols);
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    const VirtualScreen& screen() const { return *screen_; }
    PtyProcess& process() { return process_; }
    // Everything the program wrote, for diagnostics (bounded).
    const std::string& transcript() const { return transcript_; }

private:
    Terminal(PtyProcess p, unsigned short rows, unsigned short cols)
        : process_(std::move(p)), screen_(std::make_unique<VirtualScreen>(rows, cols)) {}
    PtyProcess process_;
    std::unique_ptr<VirtualScreen> screen_;
    std::string transcript_;
};

}  // namespace hy::e2e
