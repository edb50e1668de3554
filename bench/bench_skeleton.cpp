// Skeleton sprites on the software device: 1,000 instance states of a 30-bone, 20-slot skeleton
// (18 regions, a bounding box and a 100-vertex weighted mesh) posed anew each step, and drawn;
// beside the same triangles written straight into GraphicsAllocVerts. Also the cost of a pose
// that changes nothing.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "drawing/Skeleton_Sprite.h"
#include "foundation/PngWrite.h"
#include "foundation/Text_Scramble.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"
#include "runner/Instance_Skeleton.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The counts are tied together. Slot i hangs on bone i + 5, so kSlots + 5 must not exceed kBones,
// and the JSON names slots 18 and 19 outright, so kSlots has to stay 20. The mesh is a grid of 10
// columns, which gives 100 vertices 10 rows.
constexpr int kInstances = 1000, kBones = 30, kSlots = 20, kMeshVertices = 100;

// Bones in a tree (each the child of bone (i - 1) / 2), every one rotated and moved by "move".
std::string SkeletonJson() {
    // b0 has no parent. The loop starts at 1, so (i - 1) / 2 is below i and a parent is listed
    // before its children: b29 hangs on b14, turned by 29 * 7 % 40 = 3 degrees.
    std::string j = "{\"bones\": [{\"name\": \"b0\"}";
    for (int i = 1; i < kBones; ++i)
        j += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string((i - 1) / 2) +
             "\", \"x\": 10, \"y\": 2, \"rotation\": " + std::to_string(i * 7 % 40) + "}";
    j += "], \"slots\": [";
    for (int i = 0; i < kSlots; ++i)
        j += std::string(i ? ", " : "") + "{\"name\": \"s" + std::to_string(i) + "\", \"bone\": \"b" +
             std::to_string(i + 5) + "\", \"attachment\": \"a" + std::to_string(i) + "\"}";
    j += "], \"skins\": {\"default\": {";
    // The 18 regions leave a trailing comma because s18 and s19 follow them in the same skin.
    for (int i = 0; i < kSlots - 2; ++i)
        j += "\"s" + std::to_string(i) + "\": {\"a" + std::to_string(i) +
             "\": {\"path\": \"r\", \"width\": 16, \"height\": 16}}, ";
    j += "\"s18\": {\"a18\": {\"type\": \"boundingbox\", \"vertices\": [-20,-20, 20,-20, 20,20, -20,20]}}, ";
    std::string uvs, triangles, vertices;
    for (int v = 0; v < kMeshVertices; ++v) {
        const int column = v % 10, row = v / 10;
        uvs += std::string(v ? "," : "") + std::to_string(column / 10.0) + "," + std::to_string(row / 10.0);
        // A vertex is a bone count of 2, then bone, x, y and weight for both bones. Vertex 37 is
        // bone 7 at (7, 0) and bone 8 at (0, 3), each weighing 0.5, so the weights add up to 1 and
        // each mesh vertex costs two bone transforms.
        vertices += std::string(v ? "," : "") + "2," + std::to_string(v % kBones) + "," + std::to_string(v % 10) +
                    ",0,0.5," + std::to_string((v + 1) % kBones) + ",0," + std::to_string(v / 10) + ",0.5";
    }
    // Overlapping triangles (0,1,2), (1,2,3) up to (97,98,99): 98 triangles, so 294 indices.
    for (int t = 0; t + 2 < kMeshVertices; ++t)
        triangles +=
            std::string(t ? "," : "") + std::to_string(t) + "," + std::to_string(t + 1) + "," + std::to_string(t + 2);
    j += "\"s19\": {\"a19\": {\"type\": \"weightedmesh\", \"path\": \"r\", \"uvs\": [" + uvs + "], \"triangles\": [" +
         triangles + "], \"vertices\": [" + vertices + "]}}}}, \"animations\": {\"move\": {\"bones\": {";
    for (int i = 0; i < kBones; ++i)
        j += std::string(i ? ", " : "") + "\"b" + std::to_string(i) +
             "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": 30}, {\"time\": 1, \"angle\": "
             "0}],"
             " \"translate\": [{\"time\": 0, \"x\": 0, \"y\": 0}, {\"time\": 1, \"x\": 4, \"y\": 2}]}";
    // Closes the bones, "move", the animations and the root object, in that order.
    j += "}}}}";
    return j;
}

// One sprite is shared by the states, which are built from it and cleared before it in main.
std::shared_ptr<CSkeletonSprite> s_sprite;
std::vector<std::unique_ptr<CSkeletonInstance>> s_states;
// The step last posed. PoseAll moves it on, and the unchanged-pose runs read it as it stands.
int32_t s_frame = 0;

// The driver variable has to be set before the window is created, as SDL reads it when its video
// starts. The frame opened at the end is closed by End_Frame in main.
bool Setup() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!Host_WindowCreate(0, 0, 256, 256, "bench", kHostWindowHidden, &reason) || !GR_D3D_Init(256, 256, 0)) {
        std::fprintf(stderr, "no device: %s\n", reason.c_str());
        return false;
    }
    // The page is 64 x 64 with four bytes a pixel, the size that the atlas text and the
    // LoadFromChunk call both state. Its one region "r" is the path of the region attachments and
    // of the mesh, so they all draw from a single page.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xC0);
    std::vector<uint8_t> png = PngWrite_ToMemory(pixels.data(), 64, 64);
    std::string json = SkeletonJson(),
                atlas =
                    "\np.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr\n  rotate: false\n "
                    " xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";
    // LoadFromChunk gets both texts after Text_Scramble has changed them in place; the PNG bytes
    // go in as they are.
    Text_Scramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Text_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    s_sprite = std::make_shared<CSkeletonSprite>();
    if (!s_sprite->LoadFromChunk(reinterpret_cast<uint8_t*>(json.data()), json.size(),
                                 reinterpret_cast<uint8_t*>(atlas.data()), atlas.size(), png.data(), png.size(), 64,
                                 64)) {
        std::fprintf(stderr, "skeleton: %s\n", s_sprite->Error().c_str());
        return false;
    }
    for (int i = 0; i < kInstances; ++i) s_states.push_back(std::make_unique<CSkeletonInstance>(s_sprite));
    Start_Frame();
    return true;
}

// Lays the instances out 40 to a row, 6 apart, with rows 10 apart: instance 45 is at (30, 10) and
// the last, 999, at (234, 240). Adding i to the frame spreads them over the animation. The same i
// and frame give an equal pose, which the unchanged-pose runs rely on.
SkeletonPose PoseAt(int i, int frame) {
    SkeletonPose p;
    p.frame = frame + i;
    p.x = static_cast<float>(i % 40 * 6);
    const int row = i / 40;
    p.y = static_cast<float>(row * 10);
    return p;
}

void PoseAll() {
    // Without this step each state would get the pose it already has, and the run would time the
    // unchanged case.
    ++s_frame;
    for (int i = 0; i < kInstances; ++i) s_states[static_cast<size_t>(i)]->Pose(PoseAt(i, s_frame), nullptr);
}

void DrawAll() {
    for (auto& s : s_states) s->DrawSlots(0xFFFFFF, 1.0f);
}

// The vertices DrawAll writes, captured once for the direct writes.
std::vector<Vertex24> s_captured;
// A single pointer is enough because the atlas has one page; WriteDirect uses it for each request.
TextureObject* s_texture = nullptr;

// Has to run after PoseAll, since it takes the world vertices of the current pose. A state yields
// 18 * 6 + 294 = 402 vertices, 402,000 in all. Later poses move the skeletons but not these
// copies, and the number to write stays the same.
void Capture() {
    GraphicsFlush();
    s_captured.clear();
    for (auto& s : s_states) {
        const CSkeleton& sk = *s->skeleton;
        for (size_t i = 0; i < sk.slots.size(); ++i) {
            const SkelAttachment* a = sk.slots[i].attachment;
            // WriteDirect skips by the same test; if the two differed, its position in s_captured
            // would drift.
            if (a == nullptr || a->kind == SKEL_BOUNDING_BOX) continue;
            s_texture = Texture_GetObject(a->page->texture);
            if (a->kind == SKEL_REGION) {
                float w[8];
                sk.ComputeWorldVertices(static_cast<int32_t>(i), *a, w);
                // Two triangles over the four corners, 1-2-3 and 3-0-1, sharing the edge from 3 to
                // 1.
                static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
                for (int c : kOrder)
                    s_captured.push_back(
                        Vertex24{w[2 * c], w[2 * c + 1], 0, 0xFFFFFFFF, a->regionUVs[2 * c], a->regionUVs[2 * c + 1]});
            } else {
                // The vertices are computed once each, then repeated through the triangle indices,
                // which address positions and UVs alike.
                std::vector<float> w(static_cast<size_t>(a->vertexCount) * 2);
                sk.ComputeWorldVertices(static_cast<int32_t>(i), *a, w.data());
                for (uint16_t t : a->triangles)
                    s_captured.push_back(
                        Vertex24{w[2u * t], w[2u * t + 1], 0, 0xFFFFFFFF, a->uvs[2u * t], a->uvs[2u * t + 1]});
            }
        }
    }
}

// The captured vertices written as the skeletons write them: one request per attachment.
void WriteDirect() {
    size_t at = 0;
    for (auto& s : s_states) {
        for (const SkelSlot& slot : s->skeleton->slots) {
            const SkelAttachment* a = slot.attachment;
            if (a == nullptr || a->kind == SKEL_BOUNDING_BOX) continue;
            // Has to equal what Capture pushed for this attachment: 6 for a region, 294 for the
            // mesh. Then "at" ends exactly at the size of s_captured.
            const size_t n = a->kind == SKEL_REGION ? 6 : a->triangles.size();
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, s_texture, 24, int32_t(n)));
            std::copy_n(&s_captured[at], n, v);
            at += n;
        }
    }
}

void BM_Pose(benchmark::State& state) {
    for (auto _ : state) PoseAll();
    // The rate flag multiplies by the iterations and divides by the time, and the invert flag
    // turns that into seconds per bone: 1.5 ms for the 30,000 bones gives 50 ns.
    state.counters["ns_per_bone"] = benchmark::Counter(
        double(kInstances) * kBones, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Needs an earlier PoseAll: s_frame stays put, so each state is given the pose it took last.
void BM_PoseUnchanged(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kInstances; ++i) s_states[static_cast<size_t>(i)]->Pose(PoseAt(i, s_frame), nullptr);
    state.counters["ns_per_instance"] =
        benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Draw(benchmark::State& state) {
    for (auto _ : state) {
        DrawAll();
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    }
}

// Ends with the same flush and finish as BM_Draw, so the two differ only in how the vertices are
// produced.
void BM_DirectWrites(benchmark::State& state) {
    for (auto _ : state) {
        WriteDirect();
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    if (!Setup()) return 1;
    // Gives the states a pose for Capture to read, and for the unchanged run if a filter leaves
    // BM_Pose out.
    PoseAll();
    Capture();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("skeleton/pose 1000 x 30 bones", BM_Pose)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("skeleton/pose unchanged", BM_PoseUnchanged)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("skeleton/draw 1000", BM_Draw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("skeleton/direct writes", BM_DirectWrites)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    // The figures the issue asks for, best of several runs.
    const double pose = bench::BestSeconds(10, PoseAll);
    // The timing above ended with a PoseAll, so s_frame still matches what the states hold.
    const double same = bench::BestSeconds(10, [] {
        for (int i = 0; i < kInstances; ++i) s_states[static_cast<size_t>(i)]->Pose(PoseAt(i, s_frame), nullptr);
    });
    const double draw = bench::BestSeconds(10, [] {
        DrawAll();
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    });
    const double direct = bench::BestSeconds(10, [] {
        WriteDirect();
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    });
    // The writing alone (no flush timed): the skeletons' world vertices against copies.
    const double drawWrites = bench::BestSeconds(10, [] { DrawAll(); });
    // Clears out what DrawAll left in the batch, untimed, before the copies are measured.
    GraphicsFlush();
    const double copyWrites = bench::BestSeconds(10, [] { WriteDirect(); });
    GraphicsFlush();
    Host_DeviceFinish(g_pDevice);
    std::printf("pose: %.1f ns per bone (limit 60)\n", pose * 1e9 / (double(kInstances) * kBones));
    std::printf("unchanged pose: %.1f ns per instance\n", same * 1e9 / kInstances);
    std::printf("draw with flush: %.2f ms, direct writes with flush: %.2f ms, ratio %.2f (limit 1.3)\n", draw * 1e3,
                direct * 1e3, draw / direct);
    std::printf("writes alone: %.2f ms against %.2f ms copied, ratio %.2f\n", drawWrites * 1e3, copyWrites * 1e3,
                drawWrites / copyWrites);
    End_Frame(false);
    // The states and the sprite are globals, so they are released here by hand; left to program
    // exit, they would be destroyed after the textures, device and window had gone.
    s_states.clear();
    s_sprite.reset();
    Texture_Shutdown();
    Graphics_Shutdown();
    Host_WindowDestroy();
    return 0;
}
