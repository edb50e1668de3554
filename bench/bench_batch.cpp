// Vertex batching on the software device: 100,000 textured quads (six 24-byte vertices each)
// written through GraphicsAllocVerts and drawn by GraphicsFlush, against the same vertices
// drawn directly with as many draw calls. The difference is the engine's cost per quad. Both
// sides wait for the device to finish, so the drawing itself counts on both.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kQuads = 100000;
TextureObject* s_texture = nullptr;
std::vector<Vertex24> s_vertices;
int32_t s_drawCalls = 0;
double s_batched = 0, s_direct = 0;

void Quad(Vertex24* v, int i) {
    const float x = static_cast<float>(i % 200), y = static_cast<float>((i / 200) % 150);
    const uint32_t c = 0xFFFFFFFFu;
    Batch_WriteQuad(v, Vertex24{x, y, 0, c, 0, 0}, Vertex24{x + 8, y, 0, c, 0.5f, 0}, Vertex24{x + 8, y + 8, 0, c, 0.5f, 0.5f},
                    Vertex24{x, y + 8, 0, c, 0, 0.5f});
}

bool Setup() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!Host_WindowCreate(0, 0, 256, 256, "bench", kHostWindowHidden, &reason) || !GR_D3D_Init(256, 256, 0)) {
        std::fprintf(stderr, "no device: %s\n", reason.c_str());
        return false;
    }
    std::vector<uint32_t> pixels(64 * 64, 0xFF808080u);
    const int32_t index = Texture_CreateFromPixels(64, 64, pixels.data(), 64 * 64 * 4);
    s_texture = Texture_GetObject(index);
    s_vertices.resize(static_cast<size_t>(kQuads) * 6);
    for (int i = 0; i < kQuads; ++i) Quad(&s_vertices[static_cast<size_t>(i) * 6], i);
    Start_Frame();
    return true;
}

void BM_Batched(benchmark::State& state) {
    for (auto _ : state) {
        const int32_t before = g_Batch.drawCalls;
        for (int i = 0; i < kQuads; ++i) {
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, s_texture, 24, 6));
            Quad(v, i);
        }
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
        s_drawCalls = g_Batch.drawCalls - before;
    }
    state.counters["draw_calls"] = s_drawCalls;
    state.counters["ns_per_quad"] = benchmark::Counter(kQuads, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_Direct(benchmark::State& state) {
    // The same vertices in as many draws as the batcher made, straight from memory.
    const int calls = s_drawCalls > 0 ? s_drawCalls : 1;
    const int perCall = (kQuads + calls - 1) / calls;
    Graphics_SetTexture(0, s_texture);
    Host_DeviceSetVertexLayout(g_pDevice, kHostFVF_XYZ_Diffuse_Tex1, nullptr);
    for (auto _ : state) {
        for (int start = 0; start < kQuads; start += perCall) {
            const int n = start + perCall > kQuads ? kQuads - start : perCall;
            Host_DeviceDrawUP(g_pDevice, PR_TRIANGLELIST, n * 2, &s_vertices[static_cast<size_t>(start) * 6], 24);
        }
        Host_DeviceFinish(g_pDevice);
    }
    state.counters["ns_per_quad"] = benchmark::Counter(kQuads, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();  // as the runner's entry does
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    if (!Setup()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("batch/GraphicsAllocVerts+GraphicsFlush", BM_Batched)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("batch/direct draws", BM_Direct)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    // A last side-by-side of the best of several runs at three sizes, per quad: how the cost
    // grows with the number of quads a frame draws.
    std::printf("%9s %6s %12s %12s %18s\n", "quads", "draws", "batched ms", "direct ms", "engine ns/quad");
    for (const int quads : {1000, 10000, kQuads}) {
        int32_t draws = 0;
        auto batched = [&] {
            const int32_t before = g_Batch.drawCalls;
            for (int i = 0; i < quads; ++i)
                Quad(static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, s_texture, 24, 6)), i);
            GraphicsFlush();
            Host_DeviceFinish(g_pDevice);
            draws = g_Batch.drawCalls - before;
        };
        s_batched = bench::BestSeconds(10, batched);
        auto direct = [&] {
            const int calls = draws > 0 ? draws : 1, perCall = (quads + calls - 1) / calls;
            Graphics_SetTexture(0, s_texture);
            for (int start = 0; start < quads; start += perCall) {
                const int n = start + perCall > quads ? quads - start : perCall;
                Host_DeviceDrawUP(g_pDevice, PR_TRIANGLELIST, n * 2, &s_vertices[static_cast<size_t>(start) * 6], 24);
            }
            Host_DeviceFinish(g_pDevice);
        };
        s_direct = bench::BestSeconds(10, direct);
        std::printf("%9d %6d %12.2f %12.2f %18.1f\n", quads, draws, s_batched * 1e3, s_direct * 1e3,
                    (s_batched - s_direct) * 1e9 / quads);
    }
    // The engine's own share alone: 2,000 quads fit in the ring, and room for them is taken and
    // given back first (so the ring wraps, if it must, before the loop), so only GraphicsAllocVerts
    // and the writes are timed; the flush follows untimed.
    constexpr int kRingQuads = 2000;
    double writes = 1e300;
    for (int run = 0; run < 20; ++run) {
        GraphicsFlush();
        GraphicsAllocVerts(PR_TRIANGLELIST, s_texture, 24, kRingQuads * 6);
        GraphicsReleaseVerts(kRingQuads * 6);
        const double t = bench::TimeSeconds([] {
            for (int i = 0; i < kRingQuads; ++i)
                Quad(static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, s_texture, 24, 6)), i);
        });
        writes = std::min(writes, t);
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    }
    std::printf("engine writes alone: %.1f ns per quad (%d quads, no flush timed)\n", writes * 1e9 / kRingQuads, kRingQuads);
    End_Frame(false);
    Texture_Shutdown();
    Graphics_Shutdown();
    Host_WindowDestroy();
    return 0;
}
