// The fixed cost of a frame: an 800 x 600 room with one controller instance and nothing to draw,
// run by korvane-runner at 60 steps a second on OpenAL's null output and the software device,
// headless and with its window shown (SDL's offscreen driver). A frame's cost is the process CPU
// time of a long run less that of a short one, over the frames between them, so that start-up
// and shutdown drop out; it holds the step, the draw (clears, the application surface and its
// copy to the window), the present and whatever the process's other threads (the audio mixer)
// spend meanwhile. Then the same room drawing 2,000 lines of text a frame (headless). Runs of
// the kinds alternate; every figure is the median of the rounds
// (BENCH_ROUNDS, 5 by default). KORVANE_RUNNER names the runner.
#include "BenchRunner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace bench_runner;

namespace {

std::string EmptyGame(int steps) {
    return "format 16\nname \"FrameBench\"\nwindow 800 600\nvariable global t\n"
           "code\n"
           ".code ctl_create\n"
           "    push.i 0\n    pop.v.i global.$t\n"
           "    exit.i\n" +
           BenchGameEnd(steps);
}

// The same room with a draw event writing 2,000 lines of 54 characters in the built-in font with
// draw_text, 60 lines down the window and again.
std::string TextGame(int steps) {
    std::string g =
        "format 16\nname \"FrameBench\"\nwindow 800 600\nvariable global t\nvariable local i\n"
        "code\n"
        ".code ctl_create\n"
        "    push.i 0\n    pop.v.i global.$t\n"
        "    exit.i\n"
        ".code ctl_draw locals=1\n"
        "    push.i 0\n    pop.v.i local.$i\n"
        "loop:\n"
        "    push.v local.$i\n    push.i 2000\n    set.i.v lt\n    bf done\n"
        "    push.s \"The quick brown fox jumps over the lazy dog 0123456789\"\n    conv.s.v\n"
        "    push.v local.$i\n    push.i 60\n    mod.i.v\n    push.i 10\n    mul.i.v\n"
        "    push.i 0\n    conv.i.v\n"
        "    call.i draw_text 3\n    popz.v\n"
        "    push.v local.$i\n    push.i 1\n    add.i.v\n    pop.v.v local.$i\n"
        "    b loop\n"
        "done:\n"
        "    exit.i\n" +
        BenchGameEnd(steps);
    const std::string step = "event step code=ctl_step\n";
    g.insert(g.find(step) + step.size(), "  event draw code=ctl_draw\n");
    return g;
}

}  // namespace

int main() {
    const char* r = std::getenv("BENCH_ROUNDS");
    const int rounds = r != nullptr && std::atoi(r) > 0 ? std::atoi(r) : 5;
    char dirName[] = "/tmp/korvane-bench-frame-XXXXXX";
    if (mkdtemp(dirName) == nullptr) return 1;
    const std::string dir = dirName;
    const int shortSteps = 60, longSteps = 300;
    // The room of the description is made 800 x 600.
    auto withRoom = [](std::string g) {
        const size_t p = g.find("room bench_room speed=60");
        if (p != std::string::npos) g.insert(p + std::string("room bench_room").size(), " width=800 height=600");
        return g;
    };
    // The text frames take longer than a step: fewer of them.
    const int textShort = 20, textLong = 80;
    std::vector<double> perFrame[2], text;
    for (int round = 0; round < rounds; ++round) {
        for (int kind = 0; kind < 2; ++kind) {
            const bool headless = kind == 0;
            const double a = RunnerCpu(dir, withRoom(EmptyGame(shortSteps)), nullptr, headless);
            const double b = RunnerCpu(dir, withRoom(EmptyGame(longSteps)), nullptr, headless);
            if (a < 0 || b < 0) return 1;
            perFrame[kind].push_back((b - a) / (longSteps - shortSteps));
        }
        const double a = RunnerCpu(dir, withRoom(TextGame(textShort)), nullptr, true);
        const double b = RunnerCpu(dir, withRoom(TextGame(textLong)), nullptr, true);
        if (a < 0 || b < 0) return 1;
        text.push_back((b - a) / (textLong - textShort));
    }
    std::printf("800 x 600 frame at 60 steps a second, CPU ms per frame (median of %d)\n", rounds);
    std::printf("  empty, headless          %8.3f\n", Median(perFrame[0]) * 1e3);
    std::printf("  empty, window shown      %8.3f\n", Median(perFrame[1]) * 1e3);
    std::printf("  2,000 text lines, headless %6.3f\n", Median(text) * 1e3);
    std::filesystem::remove_all(dir);
    return 0;
}
