// The profiler's costs: a marker pair (push and pop) while it records, against the aim of at
// most 100 ns; and the interpreter's recursive script calls (fib) and a loop of built-in calls
// with the profiler off, and recording inside a profiled frame (every call then opens and closes
// a marker), with the ratio recording / off, and the time the
// profiler reports for the run (its own time taken off) against the run without it. The cost of the
// profiler being off is that of the interpreter's own benchmarks (bench_vm, bench_calls) beside a
// build without it.
//   bench_profiler [iterations]
#include "AsmProgram.h"
#include "foundation/Timing.h"
#include "runner/Instance.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Access.h"
#include "vm/Profiler.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_State.h"

#include "BenchCode.h"
#include "BenchCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kFib = bench::code::kFibProgram;

constexpr const char* kBuiltins = R"(
.code run locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
loop:
    push.l.v local.0
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.0
    call.i abs 1
    push.l.v local.1
    add.v.v
    pop.v.v local.1
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
    b loop
done:
    push.l.v local.1
    ret.v
)";

AsmProgram* s_program = nullptr;
CCode* ScriptCode(int32_t index, const char** name) {
    CCode* c = s_program ? s_program->CodeAt(static_cast<size_t>(index) + 1) : nullptr;
    if (c && name) *name = c->name;
    return c;
}

// What the profiler has reported so far for the entry (its own time taken off): its marker's
// total, in seconds (as bench_debug reads it).
double ReportedTotal(const CCode* entry) {
    for (const ProfilerRecord& r : Profiler::Records())
        if (r.id == (kProfilerCode << 28 | static_cast<uint32_t>(entry->index)))
            return static_cast<double>(r.totalNs) * 1e-9;
    return 0;
}

// The best of five runs of the program's first entry, inside a profiled frame when `profiled`;
// then *reported is the least of what the profiler reported for each run.
double Run(AsmProgram& program, CInstance* self, bool profiled, double* value, double* reported) {
    double best = 1e30;
    *reported = 1e30;
    for (int r = 0; r < 5; ++r) {
        const double before = profiled ? ReportedTotal(program.CodeAt(0)) : 0;
        if (profiled) Profiler::StartFrame();
        RValue result = RValue_MakeUndefined();
        best = std::min(best, bench::TimeSeconds([&] { Code_Execute(self, self, program.CodeAt(0), &result); }));
        if (profiled) {
            Profiler::EndFrame();
            *reported = std::min(*reported, ReportedTotal(program.CodeAt(0)) - before);
        }
        *value = RValue_IsReal(&result) ? result.val : -1;
        RValue_Release(&result);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t iterations = std::max<int64_t>(argc > 1 ? std::atoll(argv[1]) : 10000000, 1000);

    // A marker pair while recording: the same built-in under one phase, as a loop of calls makes it.
    Profiler::Init("/dev/null", 0);
    Profiler::StartFrame();
    Profiler::Push(kProfilerPhase, PHASE_HandleStep);
    const double pairs = bench::BestSeconds(5, [&] {
        for (int64_t i = 0; i < iterations; ++i) {
            Profiler::Push(kProfilerBuiltin, static_cast<uint32_t>(i & 7));
            Profiler::Pop();
        }
    });
    Profiler::Pop();
    Profiler::EndFrame();
    std::printf("%-36s %10.1f ns   (aim: at most 100)\n", "marker pair while recording",
                pairs * 1e9 / double(iterations));
    // What the profiler measured its own work to cost, and takes off the times around it.
    const auto costs = Profiler::Costs();
    std::printf("%-36s %10.1f ns   (%.2f ns untimed)\n%-36s %10.1f ns   (%.1f ns of it inside the built-in's time)\n",
                "measured cost of a push or a pop", costs.markerNs, costs.untimedNs,
                "measured cost of a quick form's marking", costs.quickNs, costs.quickInnerNs);
    Profiler::Shutdown();

    BuiltinVariable_Init();
    Variable_InitGlobalFlags();
    Variable_InitNameTables(2, 2, 0);
    Variable_CreateGlobalObject(2);
    Function_Add(
        "abs",
        [](RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
            RValue_SetReal(r, a[0].val < 0 ? -a[0].val : a[0].val);
        },
        1, 0);
    CInstance self(0, 0, 1, 0, false);
    g_VMHooks.scriptCode = ScriptCode;
    struct Case {
        const char* name;
        const char* text;
        int64_t n;
        const char* per;
    } cases[] = {{"recursive script call (fib)", kFib,
                  25 + (iterations >= 100000000  ? 5
                        : iterations >= 10000000 ? 2
                                                 : 0),
                  "call"},
                 {"built-in call loop", kBuiltins, iterations / 10, "call"}};
    std::printf("%-36s %12s %14s %8s %14s %8s\n", "interpreter", "off (ms)", "recording (ms)", "ratio", "reported (ms)",
                "ratio");
    for (const Case& c : cases) {
        const std::string text = bench::ReplaceAll(bench::ReplaceAll(c.text, "@N", std::to_string(c.n)), "@A0",
                                                   std::to_string(BuiltinVariable_Find("argument0")));
        AsmProgram program(text);
        if (!program.ok()) {
            std::fprintf(stderr, "%s: %s\n", c.name, program.error().c_str());
            return 1;
        }
        s_program = &program;
        double off = 0, on = 0, reported = 0;
        const double plain = Run(program, &self, false, &off, &reported);
        Profiler::Init("/dev/null", 0);
        // What the profiler reports for a run (its own time taken off): the code entry's marker.
        const double profiled = Run(program, &self, true, &on, &reported);
        Profiler::Shutdown();
        s_program = nullptr;
        std::printf("%-36s %12.2f %14.2f %8.2f %14.2f %8.2f   %.0f%s%.0f\n", c.name, plain * 1e3, profiled * 1e3,
                    profiled / plain, reported * 1e3, reported / plain, off, off == on ? " = " : " != ", on);
    }
    Variable_FreeGlobalObject();
    return 0;
}
