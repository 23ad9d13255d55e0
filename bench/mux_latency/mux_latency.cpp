// Keystroke-to-echo round trip through client, server and pane: one key is
// written to the client's terminal and timed until the screen shows it;
// median and 99th percentile over 1,000 keys, hy-loom against tmux.
//   mux_latency [--keys N] [--hy-loom PATH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mux_peer.hpp"

using namespace hy::e2e;
using Clock = std::chrono::steady_clock;

namespace {

struct Outcome {
    bool ok = false;
    double median_ms = 0, p99_ms = 0;
    std::string note;
};

Outcome measure(MuxPeer& peer, std::size_t keys) {
    std::string why;
    if (!peer.available(&why)) return {false, 0, 0, why};
    // `cat` in the pane: the pane's terminal echoes each key as it comes.
    auto term = peer.start({"cat"}, 50, 200);
    if (!term) return {false, 0, 0, "cannot start"};
    term->settle(std::chrono::milliseconds(500), std::chrono::seconds(20));
    std::vector<double> samples;
    std::string line;
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < keys; ++i) {
        // Lines start with their number so that each one is unique on screen.
        if (line.empty()) {
            std::string head = "L" + std::to_string(i) + ":";
            term->type(head);
            line = head;
            if (!term->wait_for_text(line, std::chrono::seconds(10))) return {false, 0, 0, "echo never arrived"};
        }
        char key = alphabet[i % alphabet.size()];
        line += key;
        auto sent = Clock::now();
        term->type(std::string(1, key));
        if (!term->wait_for_text(line, std::chrono::seconds(10))) return {false, 0, 0, "echo never arrived"};
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        if (line.size() >= 60) {
            term->type("\r");
            line.clear();
            term->settle(std::chrono::milliseconds(30), std::chrono::seconds(5));
        }
    }
    std::sort(samples.begin(), samples.end());
    Outcome o{true, samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)], ""};
    term->type("\x04");  // end of input: cat exits, and with it the session
    term->wait_exit(std::chrono::seconds(10));
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t keys = 1000;
    std::string loom = HY_LOOM_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--keys") == 0) keys = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--hy-loom") == 0) loom = argv[i + 1];
    }
    auto tmux = make_tmux_peer();
    auto hy = make_loom_peer(loom);
    Outcome t = measure(*tmux, keys);
    Outcome h = measure(*hy, keys);
    std::printf("mux_latency: keystroke to echo over %zu keys (attached 200x50 client, cat in the pane)\n", keys);
    auto show = [](const char* name, const Outcome& o) {
        if (o.ok) {
            std::printf("  %-8s median %.3f ms, p99 %.3f ms\n", name, o.median_ms, o.p99_ms);
        } else {
            std::printf("  %-8s FAILED (%s)\n", name, o.note.c_str());
        }
    };
    show("tmux:", t);
    show("hy-loom:", h);
    if (t.ok && h.ok && h.median_ms > 0 && h.p99_ms > 0) {
        std::printf("  ratio (tmux / hy-loom): median %.2f, p99 %.2f (goal: at least 1.0)\n", t.median_ms / h.median_ms,
                    t.p99_ms / h.p99_ms);
    }
    return t.ok && h.ok ? 0 : 1;
}
