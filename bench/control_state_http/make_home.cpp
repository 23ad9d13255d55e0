// Writes a synthetic control-plane home of 1,000 runs into the given folder.
#include <cstdio>
#include <filesystem>

#include "synthetic_home.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_control_state_home <empty folder>\n");
        return 2;
    }
    bench::HomeShape shape;
    shape.runs = 1000;
    shape.event_lines = 20000;
    bench::build_synthetic_home(argv[1], shape);
    return 0;
}
