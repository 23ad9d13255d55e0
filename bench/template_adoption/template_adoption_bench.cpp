// A session-sized layout (tabs of split trees with commands, floating panes
// and swap layouts) carried through the adoption's three operations.
#include <benchmark/benchmark.h>

#include "input/template_adoption.hpp"

namespace {

korrin::TiledPaneLayout pane(std::size_t i) {
    korrin::TiledPaneLayout p;
    p.name = "pane " + std::to_string(i);
    korrin::RunCommand c;
    c.command = "/usr/bin/env";
    c.args = {"bash", "-lc", "echo \"pane\" " + std::to_string(i)};
    c.cwd = "/home/user/project";
    p.run = korrin::Run{c};
    p.split_size = korrin::SplitSize::Percent(50);
    return p;
}

korrin::TiledPaneLayout tree(std::size_t panes) {
    korrin::TiledPaneLayout root;
    root.children_split_direction = korrin::SplitDirection::Vertical;
    for (std::size_t i = 0; i < panes; ++i) root.children.push_back(pane(i));
    return root;
}

korrin::TemplateAdoption adoption(std::size_t tabs) {
    korrin::Layout layout;
    for (std::size_t t = 0; t < tabs; ++t) {
        korrin::FloatingPaneLayout f;
        f.name = "float";
        f.width = korrin::PercentOrFixed::Percent(40);
        layout.tabs.push_back(korrin::TabEntry{"tab " + std::to_string(t), tree(8), {f}});
    }
    korrin::SwapTiledLayout swap;
    for (std::size_t n = 1; n <= 4; ++n) swap.layouts[korrin::LayoutConstraint::MaxPanes(n)] = tree(n);
    layout.swap_tiled_layouts = {swap};
    return korrin::TemplateAdoption{"42", "7", std::move(layout)};
}

void encode(benchmark::State& state) {
    auto a = adoption(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = korrin::TemplateAdoption::encode(a);
        bytes += text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void decode(benchmark::State& state) {
    auto text = korrin::TemplateAdoption::encode(adoption(static_cast<std::size_t>(state.range(0)))).value();
    for (auto _ : state) {
        auto back = korrin::TemplateAdoption::decode(text);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void same_payload(benchmark::State& state) {
    auto a = adoption(static_cast<std::size_t>(state.range(0)));
    auto b = a;
    for (auto _ : state) benchmark::DoNotOptimize(korrin::TemplateAdoption::same_payload(a, b));
}

BENCHMARK(encode)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(decode)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(same_payload)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
