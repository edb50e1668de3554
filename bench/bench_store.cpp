// The store service with the tests' stand-in client library loaded in-process. Three figures:
//  - an idle step with the service up: the service's update beside the stand-in's own pump,
//    which it calls (the update may cost at most 0.5 us more);
//  - 100 downloaded entries of 64 details each made into their event map and entries text (at
//    most 100 us);
//  - a built-in while the service is down beside a trivial built-in, each called from a game's
//    loop in the runner (at most 1.2 times as long).
// Prints each figure (median of 5 runs) and whether it keeps its bound; exit status 1 when one
// does not.
//   bench_store [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRunner.h"
#include "data/DS_Functions.h"
#include "data/DS_Table.h"
#include "foundation/Console.h"
#include "host/Host_Library.h"
#include "services/Store_Library.h"
#include "services/Store_Stats.h"

namespace {

class QuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

using Clock = std::chrono::steady_clock;

template <typename F>
double NsPer(int n, F&& f) {
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) f();
        runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

const char* FriendName(void*, uint64_t user) {
    StoreFriends* f = g_SteamInterfaces.friends;
    return f->GetFriendPersonaName(f, user);
}

// A game whose room creation code calls the built-in (none: nothing) n times.
std::string LoopGame(const std::string& builtin, int n) {
    const std::string body = builtin.empty() ? "" : "    call.i " + builtin + " 0\n    popz.v\n";
    return "format 16\nname \"BenchStore\"\ncode\n.code room_create locals=1\n"
           "    push.i 0\n    conv.i.v\n    pop.v.v local.0\n"
           "loop:\n    push.l.v local.0\n    push.i " +
           std::to_string(n) + "\n    set.i.v lt\n    bf done\n" + body +
           "    push.l.v local.0\n    push.i 1\n    add.i.v\n    pop.v.v local.0\n    b loop\n"
           "done:\n    call.i game_end 0\n    popz.v\n    exit.i\nend\n"
           "objects\nend\nrooms\nroom first creation=room_create\nend\nroom_order first\n";
}

// The runner's CPU seconds for the game (median of 3 runs), or -1.
double Measure(const std::string& dir, const std::string& description) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double cpu = bench_runner::RunnerCpu(dir, description);
        if (cpu < 0) return -1;
        runs.push_back(cpu);
    }
    return bench_runner::Median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000000;
    static QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    bool ok = true;

    // A built-in while the service is down (the game has no app id) beside a trivial built-in,
    // each called by a game's loop in the runner; the empty loop is taken off both.
    const std::string gameDir = (std::filesystem::temp_directory_path() / "korvane-bench-store-calls").string();
    std::filesystem::create_directories(gameDir);
    const int calls = n * 10;
    const double empty = Measure(gameDir, LoopGame("", calls));
    const double downCpu = Measure(gameDir, LoopGame("steam_get_quota_total", calls));
    const double trivialCpu = Measure(gameDir, LoopGame("code_is_compiled", calls));
    if (empty < 0 || downCpu < 0 || trivialCpu < 0) return 2;
    const double downNs = (downCpu - empty) * 1e9 / calls, trivialNs = (trivialCpu - empty) * 1e9 / calls;
    const double ratio = downNs / trivialNs;
    std::printf("built-in, service down: %.2f ns a call; trivial built-in: %.2f ns; ratio %.2f (at most 1.2) %s\n",
                downNs, trivialNs, ratio, ratio <= 1.2 ? "ok" : "OVER");
    ok &= ratio <= 1.2;

    // The stand-in, with a persona name for each of 100 users.
    const std::string dir = (std::filesystem::temp_directory_path() / "korvane-bench-store").string();
    std::filesystem::create_directories(dir);
    std::string personas;
    for (int i = 0; i < 100; ++i)
        personas += (i ? ", " : "") + ("\"" + std::to_string(i) + "\": \"Player \\\"" + std::to_string(i) + "\\\"\"");
    std::ofstream(dir + "/fixture.json") << "{\"personas\": {" << personas << "}}";
    setenv("KORVANE_STORE_FIXTURE", (dir + "/fixture.json").c_str(), 1);
    unsetenv("KORVANE_STORE_LOG");
    int code = 0;
    void* library = Host_LibraryOpenPath(KORVANE_BENCH_STORELIB, &code);
    if (library == nullptr || !Steam_StartWithLibrary(library)) {
        std::fprintf(stderr, "bench_store: the stand-in did not start (%d)\n", code);
        return 2;
    }
    auto pump = reinterpret_cast<StoreFn_RunCallbacks>(g_HostLibraryLookup(library, "SteamAPI_RunCallbacks"));
    // The stats arrive on the first pump.
    Steam_Update();
    const double updateNs = NsPer(n, [] { Steam_Update(); });
    const double pumpNs = NsPer(n, [&] { pump(); });
    const double beyondUs = (updateNs - pumpNs) / 1000.0;
    std::printf(
        "idle step, service up: %.1f ns; the stand-in's pump alone: %.1f ns; beyond it %.3f us (at most 0.5) %s\n",
        updateNs, pumpNs, beyondUs, beyondUs <= 0.5 ? "ok" : "OVER");
    ok &= beyondUs <= 0.5;

    // 100 entries of 64 details into their map and text.
    LeaderboardDownload* d = new LeaderboardDownload();
    d->name = "bench";
    d->entryCount = 100;
    for (int i = 0; i < 100; ++i) {
        d->entries[i] = StoreLeaderboardEntry{static_cast<uint64_t>(i), i + 1, 1000 - i, 64, 0};
        d->details[i][0] = 64;
        for (int k = 0; k < 64; ++k) d->details[i][1 + k] = i * 64 + k;
    }
    const double entriesUs =
        NsPer(std::max(1, n / 2000),
              [&] {
                  const int32_t map = DsMap_Create();
                  DsMap_AddString(map, "event_type", "leaderboard_download");
                  DsMap_AddReal(map, "id", 1);
                  DsMap_AddReal(map, "status", 0);
                  DsMap_AddString(map, "lb_name", d->name.c_str());
                  DsMap_AddReal(map, "num_entries", d->entryCount);
                  DsMap_AddString(map, "entries", Leaderboard_EntriesText(*d, FriendName, nullptr).c_str());
                  DsMap_Destroy(map);
              }) /
        1000.0;
    std::printf("100 entries of 64 details into map and text: %.1f us (at most 100) %s\n", entriesUs,
                entriesUs <= 100 ? "ok" : "OVER");
    ok &= entriesUs <= 100;
    delete d;
    Steam_Shutdown();
    Ds_DestroyAll();
    Host_LibraryClose(library);
    return ok ? 0 : 1;
}
