// Control-plane read benchmarks over one synthetic home built at start-up.

#include <benchmark/benchmark.h>

#include <platform/temp_folder.hpp>

#include "reader/control_plane.hpp"
#include "stream/segments.hpp"
#include "stream/stream_read.hpp"
#include "synthetic_home.hpp"
#include "text/rfc3339.hpp"

namespace {

using namespace hy::control;

struct Home {
    hy::platform::TempFolder folder = hy::platform::TempFolder::create("bench-cp").value();
    Home() { bench::build_synthetic_home(folder.path(), bench::HomeShape{}); }
    reader::ControlPlane plane() const { return reader::ControlPlane::from_home(folder.path()); }
};

const Home& home() {
    static const Home h;
    return h;
}

void BM_DerivedRuns(benchmark::State& state) {
    auto plane = home().plane();
    std::size_t runs = 0;
    for (auto _ : state) {
        auto list = plane.derived_runs(text::now_utc());
        runs = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_DerivedRuns)->Unit(benchmark::kMillisecond);

void BM_CursorReadWholeLog(benchmark::State& state) {
    auto plane = home().plane();
    stream::EventStream log(plane.event_stream_path());
    std::uint64_t records = 0;
    for (auto _ : state) {
        records = 0;
        auto segments = log.v1_segments();
        if (!segments || segments->empty()) {
            state.SkipWithError("no segments");
            return;
        }
        const auto& first = segments->front();
        stream::CursorV2 cursor{first.epoch, first.generation, first.header_len};
        for (;;) {
            auto batch = stream::read_v2_stream(log, cursor.epoch, cursor.generation, cursor.offset);
            if (!batch) {
                state.SkipWithError(batch.error().message.c_str());
                return;
            }
            for (const auto& item : batch->items) records += std::holds_alternative<stream::StreamRecord>(item);
            auto next = std::get<stream::CursorV2>(batch->next);
            if (next == cursor) break;
            cursor = next;
        }
    }
    state.counters["events"] = static_cast<double>(records);
}
BENCHMARK(BM_CursorReadWholeLog)->Unit(benchmark::kMillisecond);

void BM_StateView(benchmark::State& state) {
    auto plane = home().plane();
    for (auto _ : state) benchmark::DoNotOptimize(plane.read_state_view());
}
BENCHMARK(BM_StateView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
