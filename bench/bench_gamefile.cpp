// Loading a generated game file of about 50 MB: the whole load (read, header pass, chunk walk)
// against reading the same file from disk in the same run. The "ratio" counter of the load is
// its time over the plain read's.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "GameBuilder.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
std::string s_path;

const std::string& GameFilePath() {
    if (!s_path.empty()) return s_path;
    std::string dir = (std::filesystem::temp_directory_path() / "korvane-bench-gamefile-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    s_path = dir + "/data.win";
    CGameBuilder b;
    b.header.gameName = "Bench";
    // About 40 MB of strings (each checked by the header pass) and a 10 MB opaque chunk.
    std::string text(72, 'x');
    for (int i = 0; i < 500000; ++i) {
        text.replace(0, 8, std::to_string(10000000 + i));
        b.AddString(text);
    }
    b.AddChunk("AUDO").Zeros(10 << 20);
    std::string error;
    if (!b.WriteFile(s_path, &error)) std::abort();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(s_path).parent_path()); });
    return s_path;
}

// The plain read the load is measured against: the whole file into a tracked buffer, freed.
void ReadWholeFile(const std::string& path, size_t size) {
    int fd = ::open(path.c_str(), O_RDONLY);
    uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(size + 1));
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(data[size / 2]);
    MEM_FREE(data);
}

void BM_ReadFileOnly(benchmark::State& state) {
    const std::string& path = GameFilePath();
    const size_t size = std::filesystem::file_size(path);
    for (auto _ : state) state.SetIterationTime(bench::TimeSeconds([&] { ReadWholeFile(path, size); }));
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_LoadGameFile(benchmark::State& state) {
    const std::string& path = GameFilePath();
    g_bHeadless = true;
    double total = 0, readTotal = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // The plain read of the same file in the same iteration, for the ratio.
        readTotal += bench::TimeSeconds([&] { ReadWholeFile(path, std::filesystem::file_size(path)); });
        bool ok = false;
        const double seconds = bench::TimeSeconds([&] {
            g_RunnerOptions.gameFile = path;
            ok = RunnerLoadGame() && Code_Load() && GameFile_LoadChunks();
        });
        if (!ok) state.SkipWithError("the load failed");
        GameFile_Free();
        total += seconds;
        ++n;
        state.SetIterationTime(seconds);
    }
    if (n > 0 && readTotal > 0) state.counters["ratio"] = total / readTotal;
}
}  // namespace

BENCHMARK(BM_ReadFileOnly)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGameFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
