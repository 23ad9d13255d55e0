#include "signal_hub.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace korrin {

namespace {
std::atomic<std::uint64_t> g_count{0};
std::atomic<int> g_last_signal{0};
int g_pipe[2] = {-1, -1};
std::once_flag g_once;

extern "C" void on_termination_signal(int sig) {
    const int saved = errno;
    g_last_signal.store(sig, std::memory_order_relaxed);
    g_count.fetch_add(1, std::memory_order_release);
    if (g_pipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(g_pipe[1], &b, 1);
    }
    errno = saved;
}
}  // namespace

void install_termination_signal_hub() {
    std::call_once(g_once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
        struct sigaction sa {};
        sa.sa_handler = on_termination_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    });
}

std::uint64_t termination_signal_count() { return g_count.load(std::memory_order_acquire); }

int wait_for_termination_signal(std::uint64_t seen) {
    while (termination_signal_count() == seen) {
        if (g_pipe[0] < 0) {
            ::usleep(10000);
            continue;
        }
        pollfd p{g_pipe[0], POLLIN, 0};
        ::poll(&p, 1, 100);
        char buf[64];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
    }
    return g_last_signal.load(std::memory_order_relaxed);
}

}  // namespace korrin
