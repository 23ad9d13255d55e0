// Resident memory of server and client for a session with 8 idle shell
// panes and the default bars, hy-loom against tmux.
//   mux_memory [--panes N] [--hy-loom PATH]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "mux_peer.hpp"

using namespace hy::e2e;

namespace {

struct Outcome {
    bool ok = false;
    std::size_t server_kib = 0, client_kib = 0;
    std::string note;
};

Outcome measure(MuxPeer& peer, int panes) {
    std::string why;
    if (!peer.available(&why)) return {false, 0, 0, why};
    auto term = peer.start({}, 50, 200);
    if (!term) return {false, 0, 0, "cannot start"};
    if (!term->wait_for_text(LoomSandbox::PROMPT, std::chrono::seconds(20))) return {false, 0, 0, "no shell prompt; screen:\n" + term->screen().text()};
    for (int i = 1; i < panes; ++i) {
        if (!peer.split()) return {false, 0, 0, "could not open pane " + std::to_string(i + 1)};
        term->settle(std::chrono::milliseconds(100), std::chrono::seconds(5));
    }
    // Panes too small to show whole may be stacked out of sight, so the count
    // comes from the program's own listing.
    if (!term->wait_until([&](const VirtualScreen&) { return peer.pane_count() >= std::size_t(panes); },
                          std::chrono::seconds(20))) {
        return {false, 0, 0, "the session did not reach " + std::to_string(panes) + " panes; screen:\n" +
                                 term->screen().text()};
    }
    // Idle: let start-up work finish before reading.
    term->settle(std::chrono::seconds(2), std::chrono::seconds(10));
    Outcome o{true, 0, rss_kib(term->process().pid()), ""};
    auto servers = peer.server_pids();
    if (servers.empty()) return {false, 0, 0, "server process not found"};
    for (pid_t pid : servers) o.server_kib += rss_kib(pid);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int panes = 8;
    std::string loom = HY_LOOM_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--panes") == 0) panes = std::stoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--hy-loom") == 0) loom = argv[i + 1];
    }
    auto tmux = make_tmux_peer();
    auto hy = make_loom_peer(loom);
    Outcome t = measure(*tmux, panes);
    Outcome h = measure(*hy, panes);
    std::printf("mux_memory: resident memory with %d idle shell panes and the default bars\n", panes);
    auto show = [](const char* name, const Outcome& o) {
        if (o.ok) {
            std::printf("  %-8s server %.1f MB + client %.1f MB = %.1f MB\n", name, o.server_kib / 1024.0,
                        o.client_kib / 1024.0, (o.server_kib + o.client_kib) / 1024.0);
        } else {
            std::printf("  %-8s FAILED (%s)\n", name, o.note.c_str());
        }
    };
    show("tmux:", t);
    show("hy-loom:", h);
    if (t.ok && h.ok) {
        double total_t = double(t.server_kib + t.client_kib), total_h = double(h.server_kib + h.client_kib);
        std::printf("  ratio (hy-loom / tmux): %.2f (goal: hy-loom under 32 MB: %s)\n", total_h / total_t,
                    total_h < 32 * 1024 ? "met" : "not met");
    }
    return t.ok && h.ok ? 0 : 1;
}
