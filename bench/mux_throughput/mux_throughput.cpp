// Wall time for an attached 200×50 client to take a 64 MB file of mixed text
// (colours, CJK, long and short lines) through one pane, from start until
// the pane's cat exits and the session ends; hy-loom against tmux.
//   mux_throughput [--mb N] [--hy-loom PATH]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "mux_peer.hpp"

using namespace hy::e2e;
using Clock = std::chrono::steady_clock;

namespace {

void write_mixed_text(const std::filesystem::path& file, std::size_t bytes) {
    std::mt19937 rng(42);
    std::ofstream out(file, std::ios::binary);
    const char* words[] = {"alpha", "beta", "gamma", "delta", "渲染", "終端", "多重化", "테스트", "ok", "x"};
    std::size_t written = 0;
    std::string line;
    while (written < bytes) {
        line.clear();
        std::size_t len = rng() % 8 == 0 ? 300 + rng() % 400 : rng() % 90;  // some lines wrap
        while (line.size() < len) {
            if (rng() % 6 == 0) line += "\x1b[" + std::to_string(31 + rng() % 7) + (rng() % 2 ? ";1m" : "m");
            line += words[rng() % 10];
            line += ' ';
            if (rng() % 9 == 0) line += "\x1b[0m";
        }
        line += "\x1b[0m\n";
        out << line;
        written += line.size();
    }
}

struct Outcome {
    bool ok = false;
    double seconds = 0;
    std::string note;
};

Outcome measure(MuxPeer& peer, const std::filesystem::path& file) {
    std::string why;
    if (!peer.available(&why)) return {false, 0, why};
    auto started = Clock::now();
    auto term = peer.start({"cat", file.string()}, 50, 200);
    if (!term) return {false, 0, "cannot start"};
    // Drain without emulating: the client's output is read and dropped, as a
    // terminal that keeps up would.
    auto& p = term->process();
    while (!p.closed()) {
        p.read_some(std::chrono::milliseconds(50), 1 << 20);
        if (p.try_wait()) break;
        if (Clock::now() - started > std::chrono::minutes(10)) return {false, 0, "did not finish within 10 minutes"};
    }
    auto status = p.wait_exit(std::chrono::seconds(30));
    double secs = std::chrono::duration<double>(Clock::now() - started).count();
    if (!status) return {false, secs, "client did not exit"};
    return {true, secs, "exit " + std::to_string(*status)};
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 64;
    std::string loom = HY_LOOM_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) mb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--hy-loom") == 0) loom = argv[i + 1];
    }
    LoomSandbox scratch("/bin/false");
    auto file = scratch.root() / "mixed.txt";
    write_mixed_text(file, mb << 20);

    auto tmux = make_tmux_peer();
    auto hy = make_loom_peer(loom);
    Outcome t = measure(*tmux, file);
    Outcome h = measure(*hy, file);
    std::printf("mux_throughput: %zu MB of mixed text through one pane of an attached 200x50 client\n", mb);
    std::printf("  tmux:    %s %.3f s (%s)\n", t.ok ? "" : "FAILED", t.seconds, t.note.c_str());
    std::printf("  hy-loom: %s %.3f s (%s)\n", h.ok ? "" : "FAILED", h.seconds, h.note.c_str());
    if (t.ok && h.ok && h.seconds > 0) {
        std::printf("  ratio: hy-loom is %.2fx as fast as tmux (goal: at least 1.5x)\n", t.seconds / h.seconds);
    }
    return t.ok && h.ok ? 0 : 1;
}
