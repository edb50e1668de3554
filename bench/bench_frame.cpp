// The fixed cost of a frame: an 800 x 600 room with one controller instance and nothing to draw,
// run by korvane-runner at 60 steps a second on OpenAL's null output and the software device,
// headless and with its window shown (SDL's offscreen driver). A frame's cost is the process CPU
// time of a long run less that of a short one, over the frames between them, so that start-up
// and shutdown drop out; it holds the step, the draw (clears, the application surface and its
// copy to the window), the present and whatever the process's other threads (the audio mixer)
// spend meanwhile. Runs of the two kinds alternate; every figure is the median of the rounds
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
           "    exit.i\n"
           + BenchGameEnd(steps);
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
    std::vector<double> perFrame[2];
    for (int round = 0; round < rounds; ++round) {
        for (int kind = 0; kind < 2; ++kind) {
            const bool headless = kind == 0;
            const double a = RunnerCpu(dir, withRoom(EmptyGame(shortSteps)), nullptr, headless);
            const double b = RunnerCpu(dir, withRoom(EmptyGame(longSteps)), nullptr, headless);
            if (a < 0 || b < 0) return 1;
            perFrame[kind].push_back((b - a) / (longSteps - shortSteps));
        }
    }
    std::printf("empty 800 x 600 frame at 60 steps a second, CPU ms per frame (median of %d)\n", rounds);
    std::printf("  headless      %.3f\n", Median(perFrame[0]) * 1e3);
    std::printf("  window shown  %.3f\n", Median(perFrame[1]) * 1e3);
    std::filesystem::remove_all(dir);
    return 0;
}
