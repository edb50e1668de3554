// Game save and load at real sizes: a room of N instances with four instance variables each and
// 100 tiles, saved by game_save and loaded by game_load until the load is applied at the start of
// a step, beside writing and reading a file of the save's size with the same writer and reader.
// Prints, per N, the save and load times, the raw file times, the save's size, and the cost per
// instance beyond the raw file time (aim: at most 1 us to save and 3 us to load).
//   bench_save [largest N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchGame.h"
#include "data/Buffer.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Runner_Paths.h"
#include "runner/Game_Save.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Globals.h"

namespace {

class Quiet : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};
Quiet s_quiet;

const char kGame[] = R"(format 16
name "BenchSave"
variable global score2 slot=0
variable instance v1
variable instance v2
variable instance v3
variable instance v4
code
.code nothing
    exit.i
end
objects
object obj_a
end
rooms
room first width=4000 height=4000
end
room_order first
)";

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename Fn>
double Median(int runs, Fn fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        fn();
        t.push_back(Now() - start);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void Fill(int32_t n) {
    // The room holds exactly n instances of obj_a, four variables each, and 100 tiles.
    Run_Room->DeleteAllActive();
    for (int32_t i = 0; i < n; ++i) {
        CInstance* inst = Run_Room->CreateInstance(static_cast<float>(i % 4000), static_cast<float>(i / 4000), 0);
        for (int32_t s = 0; s < inst->m_slotCount; ++s) {
            RValue_Release(&inst->m_slots[s]);
            inst->m_slots[s] = RValue_MakeReal(i * 4 + s);
        }
    }
    // The live tiles are what a save holds.
    Run_Room->FreeTiles();
    for (int32_t t = 0; t < 100; ++t) {
        RoomTile tile{};
        tile.x = static_cast<float>(t * 16);
        tile.width = tile.height = 16;
        tile.depth = 1000.0f;
        tile.xscale = tile.yscale = 1.0f;
        tile.blend = 0xFFFFFF;
        tile.alpha = 1.0f;
        tile.visible = 1;
        Run_Room->AddTile(tile);
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_bHeadless = true;
    g_pRunnerLog = &s_quiet;
    g_pUserConsole = &s_quiet;
    const int32_t largest = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string root = std::filesystem::temp_directory_path() / "korvane-bench-save";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    Runner_SetGameFilePath((root + "/data.win").c_str());
    Runner_SetGameName("BenchSave");

    if (!bench::LoadGame(kGame)) return 1;
    StartGame();
    if (Run_Room == nullptr) {
        std::fprintf(stderr, "bench_save: the game did not start\n");
        return 1;
    }

    std::printf("%9s %11s %11s %11s %11s %11s %10s %10s\n", "instances", "save ms", "raw write", "load ms",
                "raw read", "bytes", "save us/i", "load us/i");
    for (int32_t n = largest / 100; n <= largest; n *= 10) {
        Fill(n);
        const int runs = 7;
        const double save = Median(runs, [] { Game_Save("bench.sav"); });
        int64_t size = 0;
        void* file = LoadSave_ReadSaveFile("bench.sav", &size);
        const double rawWrite = Median(runs, [&] { LoadSave_WriteSaveFile("raw.sav", file, static_cast<size_t>(size)); });
        const double rawRead = Median(runs, [] {
            int64_t s = 0;
            MEM_FREE(LoadSave_ReadSaveFile("raw.sav", &s));
        });
        MEM_FREE(file);
        const double load = Median(runs, [] {
            Game_Load("bench.sav");
            Game_ProcessQueuedLoad();
        });
        if (Run_Room == nullptr || Run_Room->active.count != n) {
            std::fprintf(stderr, "bench_save: the load gave %d instances, not %d\n",
                         Run_Room != nullptr ? Run_Room->active.count : -1, n);
            return 1;
        }
        std::printf("%9d %11.3f %11.3f %11.3f %11.3f %11lld %10.3f %10.3f\n", n, save * 1e3, rawWrite * 1e3, load * 1e3,
                    rawRead * 1e3, static_cast<long long>(size), (save - rawWrite) * 1e6 / n, (load - rawRead) * 1e6 / n);
    }
    Room_FreeRunState();
    std::filesystem::remove_all(root);
    return 0;
}
