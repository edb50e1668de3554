// Drag-and-drop actions against the code they stand for: 10,000 instances each run
// action_set_relative, a relative action_move_to, action_set_hspeed and action_if_variable (its
// answer taken by a branch, as an if of the action compiles), and beside them the same work as
// plain code: x += 1, y += 1, hspeed += 1 and if (x == 5). Both sides move both coordinates and
// branch on the test; the plain side has no flag to set, its code says "relative" by adding.
// The counter "actions_over_plain" is the ratio of the two per instance (aim: at most 1.2).
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "drawing/Function_Action.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int kInstances = 10000;

std::string Slot(const char* name) { return "self.#" + std::to_string(BuiltinVariable_Find(name)); }

struct ActionGame {
    bench::QuietConsole quiet;
    std::unique_ptr<AsmProgram> program;
    std::vector<CInstance*> instances;

    ActionGame() {
        g_pRunnerLog = &quiet;
        g_pUserConsole = &quiet;
        BuiltinVariable_Init();
        Function_Free();
        InitGameFunctions();
        InitActionFunctions();
        ObjectRoom_Init();
        const std::string x = Slot("x"), y = Slot("y"), hspeed = Slot("hspeed");
        const std::string text =
            ".code actions\n"
            "    push.i 1\n    conv.i.v\n    call.i action_set_relative 1\n    popz.v\n"
            "    push.i 1\n    conv.i.v\n    push.i 1\n    conv.i.v\n    call.i action_move_to 2\n    popz.v\n"
            "    push.i 1\n    conv.i.v\n    call.i action_set_hspeed 1\n    popz.v\n"
            "    push.i 0\n    conv.i.v\n    push.d 5\n    conv.d.v\n    push.v " +
            x +
            "\n    call.i action_if_variable 3\n    conv.v.b\n    bf done\ndone:\n    exit.i\n"
            ".code plain\n"
            "    push.v " +
            x + "\n    push.i 1\n    add.i.v\n    pop.v.v " + x +
            "\n"
            "    push.v " +
            y + "\n    push.i 1\n    add.i.v\n    pop.v.v " + y +
            "\n"
            "    push.v " +
            hspeed + "\n    push.i 1\n    add.i.v\n    pop.v.v " + hspeed +
            "\n"
            "    push.v " +
            x + "\n    push.i 5\n    set.i.v eq\n    bf done\ndone:\n    exit.i\n";
        program = std::make_unique<AsmProgram>(text);
        if (!program->ok()) std::fprintf(stderr, "assembly failed: %s\n", program->error().c_str());
        program->Install();
        ObjectDesc o;
        o.name = "actor";
        instances = bench::StartCrowdedGame(o, kInstances);
    }

    // Nanoseconds per instance of one pass of the entry over every instance.
    double NsPerInstance(CCode* code) {
        RValue result = RValue_MakeUndefined();
        const double s = bench::BestSeconds(1, [&] {
            for (CInstance* i : instances) Code_ExecuteChecked(i, i, code, &result);
        });
        RValue_Release(&result);
        return s * 1e9 / kInstances;
    }
};

ActionGame& Game() {
    static ActionGame game;
    return game;
}

void BM_ActionsAgainstPlainCode(benchmark::State& state) {
    ActionGame& g = Game();
    CCode* actions = g.program->Code("actions");
    CCode* plain = g.program->Code("plain");
    for (auto _ : state) g.NsPerInstance(actions);
    // Passes alternate, so that both see the same machine load; the best of each is kept.
    double a = 1e30, p = 1e30;
    for (int pass = 0; pass < 40; ++pass) {
        a = std::min(a, g.NsPerInstance(actions));
        p = std::min(p, g.NsPerInstance(plain));
    }
    state.counters["actions_ns_per_instance"] = a;
    state.counters["plain_ns_per_instance"] = p;
    state.counters["actions_over_plain"] = a / p;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}
BENCHMARK(BM_ActionsAgainstPlainCode)->Unit(benchmark::kMillisecond);

// One side alone (0: the actions, 1: the plain code), for counting each under callgrind.
void BM_OneSide(benchmark::State& state) {
    ActionGame& g = Game();
    CCode* code = g.program->Code(state.range(0) == 0 ? "actions" : "plain");
    for (auto _ : state) g.NsPerInstance(code);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}
BENCHMARK(BM_OneSide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
