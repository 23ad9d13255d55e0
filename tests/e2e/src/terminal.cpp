#include "terminal.hpp"

namespace hy::e2e {

namespace {
constexpr std::size_t TRANSCRIPT_LIMIT = 1 << 20;
}

std::optional<Terminal> Terminal::start(const std::vector<std::string>& argv, const Env& env,
                                        const std::filesystem::path& cwd, unsigned short rows, unsigned short cols,
                                        std::string* error) {
    auto p = PtyProcess::spawn(argv, env, cwd, rows, cols, error);
    if (!p) return std::nullopt;
    return Terminal(std::move(*p), rows, cols);
}

bool Terminal::pump(std::chrono::milliseconds wait) {
    std::string bytes = process_.read_some(wait);
    if (!bytes.empty()) {
        if (transcript_.size() < TRANSCRIPT_LIMIT) transcript_ += bytes.substr(0, TRANSCRIPT_LIMIT - transcript_.size());
        screen_->feed(bytes);
        for (const auto& reply : screen_->drain_replies()) process_.write(reply);
    }
    return !process_.closed();
}

bool Terminal::wait_until(const std::function<bool(const VirtualScreen&)>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (done(*screen_)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!pump(20ms)) return done(*screen_);
    }
}

bool Terminal::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_until([&](const VirtualScreen& s) { return s.contains(text); }, timeout);
}

void Terminal::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto last_change = std::chrono::steady_clock::now();
    std::string last = screen_->text();
    while (std::chrono::steady_clock::now() < deadline) {
        if (!pump(20ms)) return;
        std::string now = screen_->text();
        if (now != last) {
            last = std::move(now);
            last_change = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_change >= quiet) {
            return;
        }
    }
}

void Terminal::resize(unsigned short rows, unsigned short cols) {
    screen_->resize(rows, cols);
    process_.resize(rows, cols);
}

std::optional<int> Terminal::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto st = process_.try_wait()) {
            pump(0ms);
            return st;
        }
        pump(20ms);
    }
    return process_.try_wait();
}

}  // namespace hy::e2e
