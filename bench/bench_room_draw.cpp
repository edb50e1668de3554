// Room drawing on the software device: DrawRoom for a room of N instances of one 32 x 32
// sprite (one texture page), against the same quads drawn directly from memory in as many draw
// calls. The engine's cost per sprite is the room's drawing time, less the time of an empty
// room's frame (clears, the application surface and the GUI pass), less the direct drawing of
// the same vertices, divided by N (aim: at most 100 ns); all on the main thread's CPU clock.
// Also the draw calls of the instance pass, which stay at the number of pages used.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "GameBuilder.h"
#include "GameBuilder_Graphics.h"
#include "GameBuilder_Objects.h"
#include "drawing/Room_Draw.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "audio/Audio_Hooks.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/TPage.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kMaxInstances = 30000;
constexpr int kSide = 32;

int InstanceX(int k) { return (k * 7) % (640 - kSide); }
int InstanceY(int k) { return (k * 13) % (480 - kSide); }

// A game of one 32 x 32 sprite on a 64 x 64 page, one object drawn by default with it and a
// room holding kMaxInstances of them; written to a private folder.
std::string WriteGame() {
    CGameBuilder b;
    b.header.gameName = "BenchRoomDraw";
    b.header.lastInstanceId = 100000 + kMaxInstances;
    b.header.roomOrder = {0};
    TexturePageDesc page;
    page.width = page.height = 64;
    page.pixels.assign(64 * 64, 0xFF3080C0u);
    PageEntryDesc entry;
    entry.sourceWidth = entry.targetWidth = entry.boundWidth = kSide;
    entry.sourceHeight = entry.targetHeight = entry.boundHeight = kSide;
    SpriteDesc sprite;
    sprite.name = "spr_block";
    sprite.width = sprite.height = kSide;
    sprite.bboxRight = sprite.bboxBottom = kSide - 1;
    sprite.frames = {0};
    std::string why;
    if (!GameBuilder_AddGraphics(b, {page}, {entry}, {sprite}, &why)) std::fprintf(stderr, "builder: %s\n", why.c_str());
    ObjectDesc o;
    o.name = "obj_block";
    o.sprite = 0;
    GameBuilder_AddObjects(b, {o});
    RoomDesc r;
    r.name = "rm_blocks";
    for (int k = 0; k < kMaxInstances; ++k) {
        RoomInstanceDesc d;
        d.object = 0;
        d.id = 100001 + k;
        d.x = InstanceX(k);
        d.y = InstanceY(k);
        r.instances.push_back(d);
    }
    GameBuilder_AddRooms(b, {r});
    std::vector<uint8_t> bytes;
    if (!b.Build(bytes, &why)) std::fprintf(stderr, "builder: %s\n", why.c_str());
    return bench::WriteGameFolder("korvane-bench-room-draw", bytes);
}

std::vector<CInstance*> s_instances;
std::vector<Vertex24> s_vertices;

// Shows the first n instances and hides the rest.
void ShowFirst(int n) {
    for (size_t k = 0; k < s_instances.size(); ++k) s_instances[k]->visible = static_cast<int>(k) < n ? 1 : 0;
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
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) s_instances.push_back(i);
    // The same quads as the instances draw: 32 x 32 at their positions, the top-left quarter of
    // the page.
    s_vertices.resize(static_cast<size_t>(kMaxInstances) * 6);
    for (int k = 0; k < kMaxInstances; ++k) {
        const float x = static_cast<float>(InstanceX(k)), y = static_cast<float>(InstanceY(k)), s = kSide;
        const uint32_t c = 0xFFFFFFFFu;
        Batch_WriteQuad(&s_vertices[static_cast<size_t>(k) * 6], Vertex24{x, y, 0, c, 0, 0},
                        Vertex24{x + s, y, 0, c, 0.5f, 0}, Vertex24{x + s, y + s, 0, c, 0.5f, 0.5f},
                        Vertex24{x, y + s, 0, c, 0, 0.5f});
    }
    TextureObject* page = Texture_GetObject(TPage_PageTexture(0));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("room_draw/DrawRoom 10000 sprites", [](benchmark::State& state) {
        ShowFirst(10000);
        for (auto _ : state) DrawFrame();
        state.counters["ns_per_sprite"] =
            benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    // Side by side on the main thread's CPU clock (the software rasterizer's worker threads do
    // the same pixel work on both sides and are left out): the frame with N sprites, the frame
    // with none, and the N quads drawn directly in as many draws as the instance pass made. The
    // three run interleaved, round after round, so a change of load hits all three alike; the
    // figure is the median over the rounds of frame - empty - direct, per sprite, and beside it
    // the same from the fastest run of each.
    std::printf("%9s %6s %6s %12s %12s %12s %18s %18s\n", "sprites", "pages", "draws", "frame ms", "empty ms",
                "direct ms", "engine ns/sprite", "(from minimums)");
    for (const int n : {1000, 10000, kMaxInstances}) {
        ShowFirst(0);
        int32_t before = g_Batch.drawCalls;
        DrawFrame();
        const int32_t emptyDraws = g_Batch.drawCalls - before;
        ShowFirst(n);
        before = g_Batch.drawCalls;
        DrawFrame();
        const int32_t draws = g_Batch.drawCalls - before - emptyDraws;
        const int calls = std::max(draws, 1), perCall = (n + calls - 1) / calls;
        auto direct = [&] { bench::DrawQuadsDirect(page, s_vertices, n, perCall); };
        constexpr int kRounds = 41;
        std::vector<double> costs;
        double emptyBest = 1e300, frameBest = 1e300, directBest = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            ShowFirst(0);
            const double empty = bench::ThreadCpuSeconds(DrawFrame);
            ShowFirst(n);
            const double frame = bench::ThreadCpuSeconds(DrawFrame);
            const double drawn = bench::ThreadCpuSeconds(direct);
            costs.push_back(frame - empty - drawn);
            emptyBest = std::min(emptyBest, empty);
            frameBest = std::min(frameBest, frame);
            directBest = std::min(directBest, drawn);
        }
        std::nth_element(costs.begin(), costs.begin() + kRounds / 2, costs.end());
        std::printf("%9d %6d %6d %12.3f %12.3f %12.3f %18.1f %18.1f\n", n, 1, draws, frameBest * 1e3, emptyBest * 1e3,
                    directBest * 1e3, costs[kRounds / 2] * 1e9 / n, (frameBest - emptyBest - directBest) * 1e9 / n);
    }
    return 0;
}
