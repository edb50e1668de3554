// Tiles on the software device: DrawRoom for a room of N 16 x 16 tiles of one background (one
// texture page), against the same quads drawn directly from memory in as many draw calls. The
// engine's cost per drawn tile is the room's drawing time, less the time of a tileless room's
// frame, less the direct drawing of the same vertices, divided by N (aim: at most 60 ns); the
// cost per culled tile is the frame with every tile outside the view less the tileless frame,
// divided by N (aim: at most 10 ns). Also the draw calls of the tile pass: one per page.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "GameBuilder.h"
#include "GameBuilder_Graphics.h"
#include "GameBuilder_Objects.h"
#include "audio/Audio_Hooks.h"
#include "drawing/Room_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "runner/Room.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTiles = 10000;
constexpr int kSide = 16;

int TileX(int k) { return (k * 7) % (640 - kSide); }
int TileY(int k) { return (k * 13) % (480 - kSide); }

// A game of one 64 x 64 background on one page and a room of kTiles tiles cut from its
// top-left 16 x 16; written to a private folder.
std::string WriteGame() {
    CGameBuilder b;
    b.header.gameName = "BenchTiles";
    b.header.roomOrder = {0};
    TexturePageDesc page;
    page.width = page.height = 64;
    page.pixels.assign(64 * 64, 0xFF3080C0u);
    PageEntryDesc entry;
    entry.sourceWidth = entry.targetWidth = entry.boundWidth = 64;
    entry.sourceHeight = entry.targetHeight = entry.boundHeight = 64;
    BackgroundDesc background;
    background.name = "bg_tiles";
    background.entry = 0;
    std::string why;
    if (!GameBuilder_AddGraphics(b, {page}, {entry}, {}, &why) || !GameBuilder_AddBackgrounds(b, 1, {background}, &why))
        std::fprintf(stderr, "builder: %s\n", why.c_str());
    RoomDesc r;
    r.name = "rm_tiles";
    for (int k = 0; k < kTiles; ++k)
        r.tiles.push_back(RoomTile_Fields(TileX(k), TileY(k), 0, 0, 0, kSide, kSide, 0, 10000001 + k));
    GameBuilder_AddRooms(b, {r});
    std::vector<uint8_t> bytes;
    if (!b.Build(bytes, &why)) std::fprintf(stderr, "builder: %s\n", why.c_str());
    return bench::WriteGameFolder("korvane-bench-tiles", bytes);
}

int32_t s_allTiles = 0;
std::vector<Vertex24> s_vertices;

// The room keeps its first n tiles (the rest stay in the array, unseen).
void UseTiles(int n) { Run_Room->tileCount = std::min(n, s_allTiles); }

// Moves every tile by dx (out of the view and back).
void ShiftTiles(float dx) {
    for (int32_t k = 0; k < s_allTiles; ++k) Run_Room->tiles[k].x += dx;
}

void DrawFrame() {
    DrawRoom();
    Host_DeviceFinish(g_pDevice);
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();  // as the runner's entry does
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    if (!bench::StartRunnerInProcess(WriteGame())) {
        std::fprintf(stderr, "the runner did not start the game\n");
        return 1;
    }
    s_allTiles = Run_Room->tileCount;
    // The same quads as the tiles draw: 16 x 16 at their positions, the top-left quarter of
    // the page.
    s_vertices.resize(static_cast<size_t>(kTiles) * 6);
    for (int k = 0; k < kTiles; ++k) {
        const float x = static_cast<float>(TileX(k)), y = static_cast<float>(TileY(k)), s = kSide;
        const uint32_t c = 0xFFFFFFFFu;
        Batch_WriteQuad(&s_vertices[static_cast<size_t>(k) * 6], Vertex24{x, y, 0, c, 0, 0},
                        Vertex24{x + s, y, 0, c, 0.25f, 0}, Vertex24{x + s, y + s, 0, c, 0.25f, 0.25f},
                        Vertex24{x, y + s, 0, c, 0, 0.25f});
    }
    TextureObject* page = Texture_GetObject(TPage_PageTexture(0));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("tiles/DrawRoom 10000 tiles", [](benchmark::State& state) {
        UseTiles(kTiles);
        for (auto _ : state) DrawFrame();
        state.counters["ns_per_tile"] =
            benchmark::Counter(kTiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    // Side by side on the main thread's CPU clock, interleaved round after round: the frame with
    // N tiles in view, the frame with N tiles outside it, the tileless frame, and the N quads
    // drawn directly in as many draws as the tile pass made. Medians over the rounds.
    std::printf("%7s %6s %10s %10s %10s %10s %14s %14s\n", "tiles", "draws", "frame ms", "culled ms", "empty ms",
                "direct ms", "ns/drawn tile", "ns/culled tile");
    for (const int n : {1000, 10000}) {
        UseTiles(0);
        int32_t before = g_Batch.drawCalls;
        DrawFrame();
        const int32_t emptyDraws = g_Batch.drawCalls - before;
        UseTiles(n);
        before = g_Batch.drawCalls;
        DrawFrame();
        const int32_t draws = g_Batch.drawCalls - before - emptyDraws;
        const int calls = std::max(draws, 1), perCall = (n + calls - 1) / calls;
        auto direct = [&] { bench::DrawQuadsDirect(page, s_vertices, n, perCall); };
        constexpr int kRounds = 41;
        std::vector<double> drawnCosts, culledCosts;
        double frameBest = 1e300, culledBest = 1e300, emptyBest = 1e300, directBest = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            UseTiles(0);
            const double empty = bench::ThreadCpuSeconds(DrawFrame);
            UseTiles(n);
            const double frame = bench::ThreadCpuSeconds(DrawFrame);
            ShiftTiles(100000.0f);
            const double culled = bench::ThreadCpuSeconds(DrawFrame);
            ShiftTiles(-100000.0f);
            const double drawn = bench::ThreadCpuSeconds(direct);
            drawnCosts.push_back(frame - empty - drawn);
            culledCosts.push_back(culled - empty);
            frameBest = std::min(frameBest, frame);
            culledBest = std::min(culledBest, culled);
            emptyBest = std::min(emptyBest, empty);
            directBest = std::min(directBest, drawn);
        }
        std::nth_element(drawnCosts.begin(), drawnCosts.begin() + kRounds / 2, drawnCosts.end());
        std::nth_element(culledCosts.begin(), culledCosts.begin() + kRounds / 2, culledCosts.end());
        std::printf("%7d %6d %10.3f %10.3f %10.3f %10.3f %14.1f %14.1f\n", n, draws, frameBest * 1e3, culledBest * 1e3,
                    emptyBest * 1e3, directBest * 1e3, drawnCosts[kRounds / 2] * 1e9 / n,
                    culledCosts[kRounds / 2] * 1e9 / n);
    }
    UseTiles(kTiles);
    return 0;
}
