// Shared pieces of the benchmarks that set the engine beside Lua 5.4 on the same work: timing a
// piece of work, a Lua state with the benchmark's chunk loaded, calls of Lua globals, built-ins
// looked up by name as scripts call them, and the lines that print the time ratio of each pair
// (our time over Lua's) after a Google Benchmark run.
#pragma once

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "vm/Code_Function.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A console for the runner's log and the game's output while a benchmark runs: silent unless
// BENCH_VERBOSE is set, then on stderr.
class QuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override {
        if (!verbose) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
    bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
};

// Wall-clock seconds of one run of fn.
template <typename Fn>
double TimeSeconds(Fn&& fn) {
    const Clock::time_point t0 = Clock::now();
    fn();
    return Seconds(t0, Clock::now());
}

// CPU seconds of the calling thread during one run of fn: what other threads and processes do
// meanwhile is not counted.
template <typename Fn>
double ThreadCpuSeconds(Fn&& fn) {
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

// Seconds of the fastest of `runs` runs of fn: the run the machine disturbed least.
template <typename Fn>
double BestSeconds(int runs, Fn&& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, TimeSeconds(fn));
    return best;
}

// A Lua 5.4 state with the standard libraries that has run `chunk` with the integer arguments
// `args` (a null chunk runs nothing). On an error the Lua message goes to stderr, after
// "label: " when a label is given, the state is closed and the answer is null.
inline lua_State* LuaOpen(const char* chunk, std::initializer_list<lua_Integer> args = {},
                          const char* label = nullptr) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (chunk == nullptr) return L;
    bool ok = luaL_loadstring(L, chunk) == LUA_OK;
    if (ok) {
        for (lua_Integer a : args) lua_pushinteger(L, a);
        ok = lua_pcall(L, static_cast<int>(args.size()), 0, 0) == LUA_OK;
    }
    if (!ok) {
        if (label != nullptr) std::fprintf(stderr, "%s: ", label);
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
        return nullptr;
    }
    return L;
}

// Calls the Lua global function `fn` with up to one argument held in the registry (LUA_NOREF
// for none); leaves nresults on the stack. Errors are not caught: the benchmark's own chunk is
// known to work by the time it is timed.
inline void LuaCall(lua_State* L, const char* fn, int registryArg, int nresults) {
    lua_getglobal(L, fn);
    int nargs = 0;
    if (registryArg != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, registryArg);
        nargs = 1;
    }
    lua_call(L, nargs, nresults);
}

// Calls the Lua global function `fn` with the integer n and times the call alone; the result
// stays on the stack. False, with the message on stderr after "label: ", when the call fails.
inline bool LuaTimedCall(lua_State* L, const char* fn, lua_Integer n, double* seconds, const char* label) {
    lua_getglobal(L, fn);
    lua_pushinteger(L, n);
    const Clock::time_point t0 = Clock::now();
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "%s: %s\n", label, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    *seconds = Seconds(t0, Clock::now());
    return true;
}

// Runs the Lua global `run(n)` of `chunk` `repeats` times and answers the fastest call's
// seconds, or a negative number (message on stderr after "label: ") when the chunk or a call
// fails. After each call readResult(L) reads the result on top of the stack into *result.
template <typename Result, typename ReadResult>
double LuaBestRun(const char* chunk, const char* label, lua_Integer n, int repeats, Result* result,
                  ReadResult&& readResult) {
    lua_State* L = LuaOpen(chunk, {}, label);
    if (L == nullptr) return -1.0;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        double seconds = 0.0;
        if (!LuaTimedCall(L, "run", n, &seconds, label)) {
            lua_close(L);
            return -1.0;
        }
        best = std::min(best, seconds);
        *result = readResult(L);
        lua_pop(L, 1);
    }
    lua_close(L);
    return best;
}

// text with every `from` replaced by `to` (the placeholders of assembled benchmark programs).
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The routine of a registered built-in, found by name as a script's call finds it.
inline BuiltinRoutine BuiltinNamed(const char* name) {
    int32_t id = -1;
    Function_Find(name, &id);
    return Function_GetRecord(id)->fn;
}

// One benchmark of ours and the Lua benchmark doing the same work.
struct RatioPair {
    const char* ours;
    const char* lua;
};

// The console reporter that also keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    // "ours / lua = ratio (our time over Lua's; aim <= aim)" for every pair whose sides both ran.
    void PrintRatios(std::initializer_list<RatioPair> pairs, double aim) const {
        for (const RatioPair& p : pairs) {
            auto ours = times.find(p.ours);
            auto lua = times.find(p.lua);
            if (ours == times.end() || lua == times.end()) continue;
            std::printf("%s / %s = %.2f (our time over Lua's; aim <= %.2f)\n", p.ours, p.lua,
                        ours->second / lua->second, aim);
        }
    }
    std::map<std::string, double> times;
};

// Initializes Google Benchmark from the command line, runs the chosen benchmarks and prints
// the ratio of each pair. The caller frees what it holds, then calls benchmark::Shutdown().
inline void RunAndPrintRatios(int* argc, char** argv, std::initializer_list<RatioPair> pairs, double aim = 1.5) {
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs, aim);
}

}  // namespace bench
