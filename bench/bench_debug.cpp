// The interpreter's debug loop beside its plain loop, on the games of bench/games (recursive
// script calls, fib.txt; integer arithmetic on locals, arith.txt) and a loop of built-in calls:
// each game is built and loaded by the runner's loader and its room's creation code run in
// process, once with nothing attached (the plain loop) and once as a connected debugger with no
// breakpoint makes it run (the debug loop), then with the profiler recording inside a profiled
// frame (and no debugger). The debug loop runs again with a breakpoint set in the code it runs
// (where it is not reached: its block is looked at before every instruction). The runs are taken
// in rounds, one run of each way a round, so that a busy machine weighs on every way alike; each
// ratio is the median of the rounds' own ratios (a run over the plain run of its round). Prints
// the median times, the ratios debug / plain (aim: at most 3; with the breakpoint, no aim),
// recording / plain (what recording costs the run) and the time the profiler reports for the
// recorded run (its own time taken off) over the plain run (aim: 0.9 to 1.1), and the aims each
// game met. A mode (plain, debug,
// breakpoint or recording) runs that one alone, for a profile of one loop (recording with the
// plain runs it is measured against).
//   bench_debug [iterations [name filter [mode [rounds]]]]
#include "BenchCompare.h"
#include "BenchGame.h"
#include "foundation/Console.h"
#include "runner/Instance.h"
#include "vm/Code_Entry.h"
#include "vm/Debug_Address.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/Profiler.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A loop of built-in calls, written as the other games of bench/games are:
//   var s = 0; for (var i = 0; i < @N; i++) s = s + abs(i); show_debug_message(s)
constexpr const char* kBuiltinLoop = R"(format 16
name "BenchBuiltinLoop"
variable local s slot=0
variable local i slot=1
code
.code ztl_Room_bench_Create locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.$s
    push.i.e 0
    conv.i.v
    pop.v.v local.$i
loop:
    push.l.v local.$i
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.$s
    push.l.v local.$i
    call.i abs 1
    add.v.v
    pop.v.v local.$s
    push.l.v local.$i
    push.i.e 1
    add.i.v
    pop.v.v local.$i
    b loop
done:
    push.l.v local.$s
    call.i show_debug_message 1
    popz.v
    exit.i
end
rooms
room bench creation=0
end
room_order 0
)";

std::string ReadGameText(const char* file) {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/bench/games/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Substitute(std::string text, const char* key, int64_t value) {
    const std::string with = std::to_string(value);
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + with.size()))
        text.replace(at, std::strlen(key), with);
    return text;
}

CCode* CodeNamed(const char* name) {
    for (CCode* code = g_pFirstCode; code != nullptr; code = code->next)
        if (code->name != nullptr && std::strcmp(code->name, name) == 0) return code;
    return nullptr;
}

// The address of the last instruction of the entry's words (the end of the run: reached once).
uint32_t LastInstruction(const CCode* entry) {
    const VMBuffer* block = entry->code;
    uint32_t at = 0, last = 0;
    while (at < static_cast<uint32_t>(block->size)) {
        last = at;
        at += static_cast<uint32_t>(VM_InstructionLength(block->words[at / 4]));
    }
    return DebugAddress_Of(block, last);
}

// The median of the values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the profiler has reported so far for the entry (its own time taken off): its marker's
// total, in seconds.
double ReportedTotal(CCode* entry) {
    for (const ProfilerRecord& r : Profiler::Records())
        if (r.id == (kProfilerCode << 28 | static_cast<uint32_t>(entry->index)))
            return static_cast<double>(r.totalNs) * 1e-9;
    return 0;
}

// The ways a run is made, and the medians of their times and of their ratios to the plain run of
// the same round.
enum Way { kPlain, kDebug, kBreakpoint, kRecording, kReported, kWays };
struct Figures {
    double seconds[kWays] = {};
    double ratio[kWays] = {};
};

// rounds rounds of the ways asked for, in turns: the plain run (nothing attached), the debug loop,
// the debug loop with a breakpoint where it is not reached, and a run inside a profiled frame,
// for which the profiler's report of the run is noted too.
Figures Measure(CCode* entry, CInstance* self, const bool (&asked)[kWays], int rounds) {
    std::vector<double> seconds[kWays], ratios[kWays];
    const auto time = [&] { return bench::TimeSeconds([&] { Code_Execute(self, self, entry, nullptr); }); };
    if (asked[kRecording]) Profiler::Init("/dev/null", 0);
    for (int round = 0; round < rounds; ++round) {
        double t[kWays] = {};
        if (asked[kPlain]) t[kPlain] = time();
        if (asked[kDebug] || asked[kBreakpoint]) {
            g_VMDebuggerAttached = true;
            if (asked[kDebug]) t[kDebug] = time();
            if (asked[kBreakpoint]) {
                if (Breakpoint_Set(LastInstruction(entry)) == kBreakpointNone) std::abort();
                t[kBreakpoint] = time();
                Breakpoint_Reset();
            }
            g_VMDebuggerAttached = false;
        }
        if (asked[kRecording]) {
            const double before = ReportedTotal(entry);
            Profiler::StartFrame();
            t[kRecording] = time();
            Profiler::EndFrame();
            t[kReported] = ReportedTotal(entry) - before;
        }
        for (int way = 0; way < kWays; ++way) {
            seconds[way].push_back(t[way]);
            if (t[kPlain] > 0) ratios[way].push_back(t[way] / t[kPlain]);
        }
    }
    if (asked[kRecording]) {
        const auto costs = Profiler::Costs();
        std::fprintf(stderr, "profiler costs: marker %.1f ns, quick form %.1f ns (%.1f inside)\n", costs.markerNs,
                     costs.quickNs, costs.quickInnerNs);
        Profiler::Shutdown();
    }
    Figures figures;
    for (int way = 0; way < kWays; ++way) {
        figures.seconds[way] = Median(seconds[way]);
        figures.ratio[way] = Median(ratios[way]);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t iterations = std::max<int64_t>(argc > 1 ? std::atoll(argv[1]) : 10000000, 1000);
    const char* filter = argc > 2 ? argv[2] : nullptr;
    const char* only = argc > 3 ? argv[3] : nullptr;
    const int rounds = std::max(argc > 4 ? std::atoi(argv[4]) : 11, 1);
    const auto runs = [only](const char* mode) { return only == nullptr || std::strcmp(only, mode) == 0; };
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;

    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"recursive script call (fib.txt)",
         Substitute(Substitute(ReadGameText("fib.txt"), "@N", 25 + (iterations >= 100000000 ? 5 : 0)), "@S", 1)},
        {"arithmetic on locals (arith.txt)", Substitute(ReadGameText("arith.txt"), "@N", iterations / 4)},
        {"built-in call loop", Substitute(kBuiltinLoop, "@N", iterations / 10)},
    };
    CInstance self(0, 0, 1, 0, false);
    std::printf("%-34s %10s %10s %6s %10s %6s %10s %6s %13s %6s %s\n", "game", "plain (ms)", "debug (ms)", "ratio",
                "breakpoint", "ratio", "recording", "ratio", "reported (ms)", "ratio", "aims");
    for (const Case& c : cases) {
        if (filter != nullptr && std::strstr(c.name, filter) == nullptr) continue;
        if (c.text.find('@') != std::string::npos || !bench::LoadGame(c.text) || !Script_Prepare()) {
            std::fprintf(stderr, "%s: the game does not load\n", c.name);
            return 1;
        }
        CCode* entry = CodeNamed("ztl_Room_bench_Create");
        if (entry == nullptr) {
            std::fprintf(stderr, "%s: no creation code\n", c.name);
            return 1;
        }
        const bool asked[kWays] = {runs("plain") || runs("recording"), runs("debug"), runs("breakpoint"),
                                   runs("recording"), runs("recording")};
        const Figures f = Measure(entry, &self, asked, rounds);
        std::string aims;
        if (asked[kPlain] && asked[kDebug]) aims += f.ratio[kDebug] <= 3 ? " debug: met" : " debug: MISSED";
        if (asked[kRecording])
            aims += f.ratio[kReported] >= 0.9 && f.ratio[kReported] <= 1.1 ? " reported: met" : " reported: MISSED";
        std::printf("%-34s %10.2f %10.2f %6.2f %10.2f %6.2f %10.2f %6.2f %13.2f %6.2f %s\n", c.name,
                    f.seconds[kPlain] * 1e3, f.seconds[kDebug] * 1e3, f.ratio[kDebug], f.seconds[kBreakpoint] * 1e3,
                    f.ratio[kBreakpoint], f.seconds[kRecording] * 1e3, f.ratio[kRecording], f.seconds[kReported] * 1e3,
                    f.ratio[kReported], aims.c_str());
    }
    return 0;
}
