// The debugger's dump of the game's structures on a big game file: building the reply against
// copying what it carries. Two files: one of much code (2000 scripts of 16 KiB of words, 32 MiB in
// all), and the start-up benchmark's file of 500000 strings (40 MB) with a script. The "ratio"
// counter is the dump's time over the plain copy's (of the code words, and for the string file of
// the code words and the strings).
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "GameBuilder.h"
#include "GameBuilder_Code.h"
#include "foundation/MemoryManager.h"
#include "net/RemoteDebug_Dump.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/Script_Main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string MakeGame(const std::string& name, int scripts, int wordsPerScript, int strings) {
    std::string dir = (std::filesystem::temp_directory_path() / "korvane-bench-dump-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    std::string path = dir + "/" + name + ".win";
    CGameBuilder b;
    b.header.gameName = "BenchDump";
    std::string text(72, 'x');
    for (int i = 0; i < strings; ++i) {
        text.replace(0, 8, std::to_string(10000000 + i));
        b.AddString(text);
    }
    GameCodeDesc code;
    std::string word;
    for (int s = 0; s < scripts; ++s) {
        const std::string entry = "code_" + std::to_string(s);
        code.assembly += ".code " + entry + "\n";
        for (int w = 0; w < wordsPerScript - 1; ++w) code.assembly += ".word " + std::to_string(w * 7 + s) + "\n";
        code.assembly += "    exit.i\n";
        code.scripts.push_back({"script_" + std::to_string(s), entry});
    }
    std::string error;
    if (!GameBuilder_AddCode(b, code, &error) || !b.WriteFile(path, &error)) {
        std::fprintf(stderr, "bench_debug_dump: %s\n", error.c_str());
        std::abort();
    }
    return path;
}

bool Load(const std::string& path) {
    g_bHeadless = true;
    g_RunnerOptions.gameFile = path;
    return RunnerLoadGame() && Code_Load() && GameFile_LoadChunks() && Script_Prepare();
}

// The plain copy: every code entry's words (and, when asked, every string of the table) into one
// growing block, as the reply would hold them.
void CopyContent(std::vector<uint8_t>& out, bool strings) {
    out.clear();
    for (const CCode* c = g_pFirstCode; c != nullptr; c = c->next)
        if (c->code != nullptr && c->code->words != nullptr && c->code->size > 0) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(c->code->words);
            out.insert(out.end(), p, p + c->code->size);
        }
    if (!strings) return;
    for (int32_t i = 0; i < g_CodeGameData.stringCount; ++i) {
        int32_t length = 0;
        const char* t = Code_GetString(i, &length);
        if (t != nullptr && length > 0) out.insert(out.end(), t, t + length);
    }
}

void Run(benchmark::State& state, const std::string& path, bool strings) {
    if (!Load(path)) {
        state.SkipWithError("the load failed");
        return;
    }
    std::vector<uint8_t> reply, copy;
    reply.reserve(64 << 20);
    copy.reserve(64 << 20);
    double dumpTotal = 0, copyTotal = 0;
    for (auto _ : state) {
        copyTotal += bench::TimeSeconds([&] { CopyContent(copy, strings); });
        const double seconds = bench::TimeSeconds([&] { Debug_WriteGameStructure(reply); });
        dumpTotal += seconds;
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    state.counters["copied_bytes"] = static_cast<double>(copy.size());
    if (copyTotal > 0) state.counters["ratio"] = dumpTotal / copyTotal;
    GameFile_Free();
}

void BM_DumpCodeHeavy(benchmark::State& state) {
    static const std::string path = MakeGame("code", 2000, 4096, 0);
    Run(state, path, false);
}

void BM_DumpStartupFile(benchmark::State& state) {
    static const std::string path = MakeGame("strings", 1, 16, 500000);
    Run(state, path, true);
}

}  // namespace

BENCHMARK(BM_DumpCodeHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DumpStartupFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
