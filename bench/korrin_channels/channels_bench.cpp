// Messages per second through the three channel kinds, one producer and one
// consumer, with the error context attached as every thread sends it.
#include <benchmark/benchmark.h>

#include <thread>

#include "channels.hpp"

namespace {

struct Instruction {
    std::uint64_t value = 0;
};

void run(benchmark::State& state, korrin::ChannelKind kind, std::size_t capacity) {
    const auto per_round = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        auto [tx, rx] = korrin::make_channel<korrin::ContextItem<Instruction>>(kind, capacity);
        std::thread consumer([r = rx] {
            std::uint64_t sum = 0;
            while (auto item = r.recv()) sum += item->first.value;
            benchmark::DoNotOptimize(sum);
        });
        {
            korrin::SenderWithContext<Instruction> sender(tx);
            auto drop = std::move(tx);
            for (std::uint64_t i = 0; i < per_round; ++i) (void)sender.send(Instruction{i});
        }
        { auto drop = std::move(rx); }
        consumer.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_round));
}

void BM_Bounded50(benchmark::State& s) { run(s, korrin::ChannelKind::Bounded, 50); }
void BM_Unbounded(benchmark::State& s) { run(s, korrin::ChannelKind::Unbounded, 0); }
void BM_Rendezvous(benchmark::State& s) { run(s, korrin::ChannelKind::Rendezvous, 0); }

BENCHMARK(BM_Bounded50)->Arg(100000)->UseRealTime();
BENCHMARK(BM_Unbounded)->Arg(100000)->UseRealTime();
BENCHMARK(BM_Rendezvous)->Arg(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
