// Interface cost with a busy screen: 300 widgets in nested panels (more than any of the
// game's screens). The draw list is built once per rendered frame; the pointer test runs
// on each tap and each press or release of a button.
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Hud {
    std::unique_ptr<pb::World> world = std::make_unique<pb::World>();
    pb::UiSystem& ui = world->system<pb::UiSystem>();
    size_t widgets = 0;

    Hud() {
        pb::GameObject* canvas = world->createObject("Canvas");
        canvas->addComponent<pb::Canvas>();
        for (int p = 0; p < 20; ++p) {
            pb::GameObject* panel = world->createObject("Panel" + std::to_string(p), canvas);
            auto* rt = panel->addComponent<pb::RectTransform>();
            rt->anchoredPosition = {float(p % 4) * 200 - 300, float(p / 4) * 300 - 600};
            rt->sizeDelta = {180, 280};
            panel->addComponent<pb::Image>()->cornerRadius = 12;
            ++widgets;
            for (int c = 0; c < 14; ++c) {
                pb::GameObject* item = world->createObject("Item", panel);
                auto* irt = item->addComponent<pb::RectTransform>();
                irt->anchoredPosition = {0, float(c) * 18 - 120};
                irt->sizeDelta = {160, 16};
                if (c % 3 == 0) {
                    item->addComponent<pb::Text>()->text = "Location 12";
                } else {
                    item->addComponent<pb::Image>();
                    if (c % 3 == 1) item->addComponent<pb::Button>();
                }
                ++widgets;
            }
        }
        world->frame(1.0 / 60.0);
    }
};

void BM_UiDrawList(benchmark::State& state) {
    Hud hud;
    size_t n = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        n = hud.ui.drawList().size();
        benchmark::DoNotOptimize(n);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("ui_draw_list_300_us", us, "us");
    state.counters["widgets"] = double(n);
}
BENCHMARK(BM_UiDrawList);

void BM_UiPointerOver(benchmark::State& state) {
    Hud hud;
    float x = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        x = x > 540 ? 0 : x + 7;
        bool over = hud.ui.isOverWidget({x, 480});
        benchmark::DoNotOptimize(over);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("ui_pointer_over_300_us", us, "us");
}
BENCHMARK(BM_UiPointerOver);

// Whole frames with a tap on a button every other frame (a tap takes two: press, then
// release and click): input latch, hit tests and the click, with the trace on (it counts
// the clicks) as in a --trace run.
void BM_UiFrameWithTap(benchmark::State& state) {
    Hud hud;
    pb::Input& in = hud.world->system<pb::Input>();
    size_t clicks = 0;
    hud.world->trace().setSink([&](const std::string& line) { clicks += line.find("\"click\"") != std::string::npos; });
    bool even = true;
    auto t0 = Clock::now();
    for (auto _ : state) {
        // On the first button of the bottom-left panel.
        if (even) in.pushTap({120, 129});
        even = !even;
        hud.world->frame(1.0 / 60.0);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("ui_frame_with_tap_us", us, "us");
    state.counters["clicks"] = double(clicks);
}
BENCHMARK(BM_UiFrameWithTap);

}  // namespace

PB_BENCH_MAIN()
