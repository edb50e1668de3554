// The motion-planning grid's search: mp_grid_path, called through the built-in table as a
// script calls it, corner to corner on 200 x 200 cells with 20 % of them blocked (the same
// cells every run), with and without diagonals, beside a plain breadth-first search over the
// same cells. Counters: the time per cell the search visits, and the ratio to the plain search
// (aim <= 1.5).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "BenchCompare.h"
#include "builtins/Function_Game.h"
#include "foundation/Random.h"
#include "runner/MotionGrid.h"
#include "runner/Path_Class.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int32_t kSide = 200, kCell = 16;

struct GridGame {
    bench::QuietConsole quiet;
    int32_t grid = -1, path = -1;
    std::vector<uint8_t> blocked;  // column by column, as the grid keeps them
    BuiltinRoutine mpGridPath = nullptr;

    GridGame() {
        g_pRunnerLog = &quiet;
        g_pUserConsole = &quiet;
        BuiltinVariable_Init();
        Function_Free();
        InitGameFunctions();
        mpGridPath = bench::BuiltinNamed("mp_grid_path");
        grid = MotionGrid_Create(0, 0, kSide, kSide, kCell, kCell);
        path = Path_Add();
        // The first seed whose blocked cells leave a route between the corners.
        std::vector<int32_t> dist(size_t(kSide) * kSide), queue(size_t(kSide) * kSide);
        for (int32_t seed = 20;; ++seed) {
            Random_SetSeed(seed);
            blocked.assign(size_t(kSide) * kSide, 0);
            for (int32_t cx = 0; cx < kSide; ++cx)
                for (int32_t cy = 0; cy < kSide; ++cy) {
                    const bool corner = (cx == 0 && cy == 0) || (cx == kSide - 1 && cy == kSide - 1);
                    if (!corner && Random_IRandom(5) == 0) blocked[size_t(cx) * kSide + cy] = 1;
                }
            if (PlainSearch(false, dist, queue) < 0) continue;
            std::fprintf(stderr, "blocked cells from seed %d\n", seed);
            break;
        }
        for (int32_t cx = 0; cx < kSide; ++cx)
            for (int32_t cy = 0; cy < kSide; ++cy)
                if (blocked[size_t(cx) * kSide + cy]) MotionGrid_AddCell(grid, cx, cy);
    }

    bool Search(bool diagonal) {
        RValue args[7], result;
        const double values[7] = {double(grid), double(path), 1, 1, kSide * kCell - 2, kSide * kCell - 2,
                                  diagonal ? 1.0 : 0.0};
        for (int k = 0; k < 7; ++k) RValue_InitReal(&args[k], values[k]);
        RValue_InitReal(&result, 0);
        mpGridPath(&result, nullptr, nullptr, 7, args);
        return result.val != 0;
    }

    // The plain search: the same cells, the same neighbours (diagonals never cut a blocked
    // corner), a separate distance array. Answers the cells visited, negative when the goal was
    // not reached.
    int32_t PlainSearch(bool diagonal, std::vector<int32_t>& dist, std::vector<int32_t>& queue) const {
        std::fill(dist.begin(), dist.end(), 0);
        size_t head = 0, tail = 0;
        const int32_t goal = (kSide - 1) * kSide + (kSide - 1);
        dist[0] = 1;
        queue[tail++] = 0;
        int32_t visited = 0;
        auto open = [&](int32_t cx, int32_t cy) {
            return cx >= 0 && cy >= 0 && cx < kSide && cy < kSide && !blocked[size_t(cx) * kSide + cy] &&
                   dist[size_t(cx) * kSide + cy] == 0;
        };
        static const int kStep[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        // The orthogonal neighbours a diagonal step needs open: left/down, left/up, right/down, right/up.
        static const int kNeeds[4][2] = {{0, 3}, {0, 2}, {1, 3}, {1, 2}};
        while (head < tail) {
            const int32_t cell = queue[head++];
            ++visited;
            if (cell == goal) return visited;
            const int32_t cx = cell / kSide, cy = cell % kSide, d = dist[cell] + 1;
            bool free[8];
            for (int k = 0; k < 8; ++k) free[k] = open(cx + kStep[k][0], cy + kStep[k][1]);
            for (int k = 0; k < (diagonal ? 8 : 4); ++k) {
                if (!free[k] || (k >= 4 && !(free[kNeeds[k - 4][0]] && free[kNeeds[k - 4][1]]))) continue;
                const int32_t nx = cx + kStep[k][0], ny = cy + kStep[k][1];
                dist[size_t(nx) * kSide + ny] = d;
                queue[tail++] = nx * kSide + ny;
            }
        }
        return -visited;
    }
};

GridGame& Game() {
    static GridGame game;
    return game;
}

void RunPair(benchmark::State& state, bool diagonal) {
    GridGame& g = Game();
    std::vector<int32_t> dist(size_t(kSide) * kSide), queue(size_t(kSide) * kSide);
    bool found = false;
    for (auto _ : state) found = g.Search(diagonal);
    const int32_t visited = std::abs(g.PlainSearch(diagonal, dist, queue));
    const double ours = bench::BestSeconds(20, [&] { g.Search(diagonal); });
    const double plain = bench::BestSeconds(20, [&] { g.PlainSearch(diagonal, dist, queue); });
    state.counters["found"] = found ? 1 : 0;
    state.counters["visited_cells"] = visited;
    state.counters["ns_per_visited_cell"] = ours * 1e9 / visited;
    state.counters["plain_ns_per_visited_cell"] = plain * 1e9 / visited;
    state.counters["ratio_to_plain"] = ours / plain;
}

void BM_GridPathOrthogonal(benchmark::State& state) { RunPair(state, false); }
void BM_GridPathDiagonal(benchmark::State& state) { RunPair(state, true); }
BENCHMARK(BM_GridPathOrthogonal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPathDiagonal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
