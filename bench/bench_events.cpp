// Per-frame event dispatch: the step of a room with 10,000 instances whose step event adds to x.
// The engine's cost per instance per event is the dispatch time less the time of running the
// same event code on the same instances directly (the event's own code); it is reported as the
// counter "dispatch_ns_per_instance" (aim: at most 100 ns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AsmProgram.h"
#include "BenchCompare.h"
#include "BenchGame.h"
#include "GameBuilder.h"
#include "GameBuilder_Objects.h"
#include "builtins/Function_Game.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int kInstances = 10000;

void AddX(RValue*, CInstance* self, CInstance*, int32_t, RValue*) { self->x += 1.0f; }

struct EventGame {
    bench::QuietConsole quiet;
    std::unique_ptr<AsmProgram> program;
    std::vector<CInstance*> instances;

    EventGame() {
        g_pRunnerLog = &quiet;
        g_pUserConsole = &quiet;
        BuiltinVariable_Init();
        Function_Free();
        InitGameFunctions();
        InitMiscFunctions();
        ObjectRoom_Init();
        // The step event: x += 1 through the built-in variable, or, while the interpreter cannot
        // reach instance variables yet, through a one-line built-in that does the same.
        const int32_t x = BuiltinVariable_Find("x");
        const std::string viaVariable = ".code step\n    push.v self.#" + std::to_string(x) +
                                        "\n    push.i 1\n    add.i.v\n    pop.v.v self.#" + std::to_string(x) +
                                        "\n    exit.i\n";
        const std::string viaBuiltin = ".code step\n    call.i b_add_x 0\n    popz.v\n    exit.i\n";
        Function_Add("b_add_x", AddX, 0, 0);
        program = std::make_unique<AsmProgram>(viaVariable);
        bool works = false;
        if (program->ok()) {
            program->Install();
            CInstance probe(0, 0, 1, -1, false);
            RValue result = RValue_MakeUndefined();
            Error_Suppressed = true;
            Code_ExecuteChecked(&probe, &probe, program->CodeAt(0), &result);
            Error_Suppressed = false;
            RValue_Release(&result);
            works = probe.x == 1.0f;
        }
        if (!works) program = std::make_unique<AsmProgram>(viaBuiltin);
        std::fprintf(stderr, "step event: x += 1 %s\n", works ? "through the variable x" : "through a built-in");
        if (!program->ok()) std::fprintf(stderr, "assembly failed: %s\n", program->error().c_str());
        program->Install();
        ObjectDesc o;
        o.name = "mover";
        o.events = {{EVENT_STEP, STEP_NORMAL, 0}};
        instances = bench::StartCrowdedGame(o, kInstances);
    }
};

EventGame& Game() {
    static EventGame game;
    return game;
}

// Nanoseconds per instance of one pass, the best of several.
template <typename Fn>
double BestNsPerInstance(Fn fn, int passes) {
    return bench::BestSeconds(passes, fn) * 1e9 / kInstances;
}

void BM_StepDispatch(benchmark::State& state) {
    EventGame& g = Game();
    CCode* code = g.program->CodeAt(0);
    for (auto _ : state) HandleStep(STEP_NORMAL);
    // The event's own code on the same instances, without the dispatcher.
    auto direct = [&] {
        RValue result = RValue_MakeUndefined();
        for (CInstance* i : g.instances) Code_ExecuteChecked(i, i, code, &result);
        RValue_Release(&result);
    };
    auto dispatch = [] { HandleStep(STEP_NORMAL); };
    // Passes alternate, so that both see the same machine load; the best of each is kept.
    double total = 1e30, own = 1e30;
    for (int pass = 0; pass < 40; ++pass) {
        total = std::min(total, BestNsPerInstance(dispatch, 1));
        own = std::min(own, BestNsPerInstance(direct, 1));
    }
    state.counters["total_ns_per_instance"] = total;
    state.counters["event_code_ns_per_instance"] = own;
    state.counters["dispatch_ns_per_instance"] = total - own;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}
BENCHMARK(BM_StepDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
