// Collision events of a room with 10,000 instances: 100 of A, whose object has a collision
// event with B, and 9,900 of B; each A overlaps the 99 B of its row (1 % of the 990,000 pairs).
// The collision phase (HandleCollision) of the built game is timed as it runs in a step:
// - box level (imprecise sprites): "ns_per_pair", the phase over the number of pairs (aim <= 5);
// - precise 32 x 32 masks, the B masks empty so that every overlap is searched whole:
//   "ns_per_overlap_pixel", the extra time over the overlapping pixels (aim <= 2); the same with
//   every B mirrored (image_xscale -1), as games turn sprites to face left.
// The two sprites, their boxes and masks come from the game file's sprite chunk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AsmProgram.h"
#include "BenchCompare.h"
#include "GameBuilder.h"
#include "GameBuilder_Graphics.h"
#include "GameBuilder_Objects.h"
#include "builtins/Function_Game.h"
#include "drawing/Sprite_Class.h"
#include "foundation/GameFile_Reader.h"
#include "foundation/MemoryManager.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int kRows = 100, kPerRow = 99;
constexpr double kPairs = double(kRows) * kRows * kPerRow;  // 100 A x 9,900 B

// Boxes only: A spans its row (990 x 8), B is 8 x 8 every 10 pixels. Precise: A spans its row
// (3,960 x 32) fully solid, B is 32 x 32 with an empty mask every 40 pixels.
std::vector<SpriteDesc> Sprites(bool precise) {
    const int32_t side = precise ? 32 : 8, pitch = precise ? 40 : 10;
    SpriteDesc a, b;
    a.name = "spr_a";
    b.name = "spr_b";
    a.width = pitch * kPerRow;
    a.height = side;
    b.width = b.height = side;
    a.frames = b.frames = {-1};
    a.bboxRight = a.width - 1;
    a.bboxBottom = side - 1;
    b.bboxRight = b.bboxBottom = side - 1;
    a.bboxMode = b.bboxMode = 1;
    if (precise) {
        a.precise = b.precise = true;
        a.masks = {std::vector<uint8_t>(size_t(a.width) * a.height, 1)};
        b.masks = {std::vector<uint8_t>(size_t(side) * side, 0)};
    }
    return {a, b};
}

struct CollisionGame {
    bench::QuietConsole quiet;
    std::unique_ptr<AsmProgram> program;

    CollisionGame() {
        g_pRunnerLog = &quiet;
        g_pUserConsole = &quiet;
        BuiltinVariable_Init();
        Function_Free();
        InitGameFunctions();
        InitMiscFunctions();
        ObjectRoom_Init();
        program = std::make_unique<AsmProgram>(".code hit\n    exit.i\n");
        program->Install();
    }
    // The room: rows 10 (or 40) pixels apart, an A at the start of each.
    // `bScale`: the x scale of every B (mirrored B are placed one frame further right, so that
    // each still overlaps A by 32 x 32 pixels).
    void Load(bool precise, float bScale = 1.0f) {
        const int32_t pitch = precise ? 40 : 10;
        CGameBuilder builder;
        builder.header.lastInstanceId = 100000 + kRows * (kPerRow + 1);
        builder.header.roomOrder = {0};
        ObjectDesc a, b;
        a.name = "a";
        a.sprite = 0;
        a.events = {{EVENT_COLLISION, 1, 0}};
        b.name = "b";
        b.sprite = 1;
        GameBuilder_AddObjects(builder, {a, b});
        RoomDesc r;
        r.name = "field";
        r.width = pitch * kPerRow;
        r.height = pitch * kRows;
        int32_t id = 100001;
        for (int row = 0; row < kRows; ++row) {
            r.instances.push_back({0, row * pitch, 0, id++});
            for (int k = 0; k < kPerRow; ++k) {
                RoomInstanceDesc b{k * pitch + (bScale < 0 ? 32 : 0), row * pitch, 1, id++};
                b.xscale = bScale;
                r.instances.push_back(b);
            }
        }
        GameBuilder_AddRooms(builder, {r});
        std::string why;
        if (!GameBuilder_AddGraphics(builder, {}, {}, Sprites(precise), &why)) std::fprintf(stderr, "%s\n", why.c_str());
        std::vector<uint8_t> bytes;
        builder.Build(bytes);
        if (Run_Room != nullptr) Game_End();
        Room_FreeRunState();
        uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
        GameFile_Adopt(data, bytes.size());
        if (!GameFile_LoadChunks()) {
            std::fprintf(stderr, "the game does not load: %s\n", GameFile_LastError().c_str());
            std::abort();
        }
        StartGame();
        const CSprite* sprite = Sprite_Get(1);
        if (sprite == nullptr || sprite->precise != precise || sprite->masksBuilt != precise) {
            std::fprintf(stderr, "the sprites do not load as built\n");
            std::abort();
        }
    }
};

CollisionGame& Game() {
    static CollisionGame game;
    return game;
}

double s_boxNsPerPair = 0;

void BM_CollisionBoxes(benchmark::State& state) {
    Game().Load(false);
    for (auto _ : state) HandleCollision();
    s_boxNsPerPair = bench::BestSeconds(20, [] { HandleCollision(); }) * 1e9 / kPairs;
    state.counters["ns_per_pair"] = s_boxNsPerPair;
}
BENCHMARK(BM_CollisionBoxes)->Unit(benchmark::kMillisecond);

void RunPrecise(benchmark::State& state, float bScale) {
    Game().Load(true, bScale);
    for (auto _ : state) HandleCollision();
    const double seconds = bench::BestSeconds(5, [] { HandleCollision(); });
    const double overlapPixels = double(kRows) * kPerRow * 32 * 32;
    state.counters["ns_per_overlap_pixel"] = (seconds * 1e9 - s_boxNsPerPair * kPairs) / overlapPixels;
    state.counters["precise_over_box"] = seconds * 1e9 / (s_boxNsPerPair * kPairs);
}

void BM_CollisionPreciseMasks(benchmark::State& state) { RunPrecise(state, 1.0f); }
void BM_CollisionPreciseMirrored(benchmark::State& state) { RunPrecise(state, -1.0f); }
BENCHMARK(BM_CollisionPreciseMasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollisionPreciseMirrored)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
