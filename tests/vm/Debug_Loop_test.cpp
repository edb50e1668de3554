// The debug loop's stops: it runs the pre-decoded steps of the plain loop, which join several
// instructions into one, yet a breakpoint stops before its own instruction wherever it lies inside
// such a step, whether it was set before the run, while paused, during a built-in call in the
// middle of a step, or in another block that a step calls into.
#include "Interp_Fixture.h"

#include <map>
#include <utility>
#include <vector>

#include "vm/Debug_Address.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/VM_Bytecode.h"
#include "vm/Script_Main.h"
#include "vm/VM_Internal.h"

namespace {

// Script index -> entry of the program under test.
const AsmProgram* s_scripts = nullptr;
CCode* ScriptByIndex(int32_t index, const char** name) {
    CCode* c = s_scripts ? s_scripts->CodeAt(static_cast<size_t>(index)) : nullptr;
    if (c && name) *name = c->name;
    return c;
}

// Every stop: the block and the instruction's offset; and what a stop (or the built-in t_arm)
// does besides, once.
std::vector<std::pair<const VMBuffer*, int32_t>> s_stops;
uint32_t s_armAt = 0;  // a breakpoint address to set at the next stop or t_arm call (0: none)
void RecordStop(VMContext* ctx) {
    s_stops.emplace_back(ctx->code, ctx->pc);
    if (s_armAt != 0) {
        Breakpoint_Set(s_armAt);
        s_armAt = 0;
    }
}
// A built-in without a quick form whose call sets the breakpoint waiting in s_armAt (as a
// debugger's request served during a long call would); answers its argument.
void Arm(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (s_armAt != 0) {
        Breakpoint_Set(s_armAt);
        s_armAt = 0;
    }
    RValue_SetReal(r, a[0].val);
}

// The instruction starts of an entry's words, in order.
std::vector<uint32_t> Starts(const CCode* entry) {
    std::vector<uint32_t> starts;
    const VMBuffer* block = entry->code;
    for (uint32_t at = 0; at < static_cast<uint32_t>(block->size);
         at += static_cast<uint32_t>(VM_InstructionLength(block->words[at / 4])))
        starts.push_back(at);
    return starts;
}
uint32_t AddressOf(const CCode* entry, uint32_t offset) { return DebugAddress_Of(entry->code, offset); }

class DebugLoop : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        int32_t id;
        if (!Function_Find("t_arm", &id)) Function_Add("t_arm", Arm, 1, 0);
        g_VMHooks.scriptCode = ScriptByIndex;
        g_VMHooks.debugBreak = RecordStop;
        Breakpoint_Reset();
        s_stops.clear();
        s_armAt = 0;
    }
    void TearDown() override {
        Breakpoint_Reset();
        g_VMBreakRequest = false;
        g_VMHooks.debugBreak = nullptr;
        g_VMHooks.scriptCode = Script_CodeOf;
        s_scripts = nullptr;
        InterpTest::TearDown();
    }
    // Runs the entry named main in the debug loop; answers its real result.
    double RunMain(const AsmProgram& p) {
        s_scripts = &p;
        g_VMDebuggerAttached = true;
        RValue r = RValue_MakeUndefined();
        Code_Execute(nullptr, nullptr, p.Code("main"), &r);
        g_VMDebuggerAttached = false;
        s_scripts = nullptr;
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        const double v = r.val;
        RValue_Release(&r);
        return v;
    }
    // The stops at offset of entry.
    static int Stops(const CCode* entry, uint32_t offset) {
        int n = 0;
        for (const auto& s : s_stops) n += s.first == entry->code && s.second == static_cast<int32_t>(offset);
        return n;
    }
};

// A loop whose every shape the pre-decoder joins: constant stores, a local compared with a
// constant and the branch, s += f(i) of a built-in (pushes, call, add and store in one step),
// i = i + 1 with the jump back and the test, a call of a script with a local plus a constant, a
// value stored from a chain of operations. Each line is one instruction with the times it runs
// (5 rounds).
constexpr int kRounds = 5;
const std::vector<std::pair<const char*, int>> kLoop = {
    {"push.i.e 0", 1},
    {"conv.i.v", 1},
    {"pop.v.v local.0", 1},
    {"push.i.e 0", 1},
    {"conv.i.v", 1},
    {"pop.v.v local.1", 1},
    {"loop:\n    push.l.v local.0", kRounds + 1},
    {"push.i 5", kRounds + 1},
    {"set.i.v lt", kRounds + 1},
    {"bf done", kRounds + 1},
    {"push.l.v local.1", kRounds},
    {"push.l.v local.0", kRounds},
    {"call.i t_arm 1", kRounds},
    {"add.v.v", kRounds},
    {"pop.v.v local.1", kRounds},
    {"push.l.v local.0", kRounds},
    {"push.i 1", kRounds},
    {"add.i.v", kRounds},
    {"call.i 100000 1", kRounds},
    {"popz.v", kRounds},
    {"push.l.v local.1", kRounds},
    {"push.l.v local.0", kRounds},
    {"push.i 3", kRounds},
    {"mul.i.v", kRounds},
    {"add.v.v", kRounds},
    {"pop.v.v local.1", kRounds},
    {"push.l.v local.0", kRounds},
    {"push.i.e 1", kRounds},
    {"add.i.v", kRounds},
    {"pop.v.v local.0", kRounds},
    {"b loop", kRounds},
    {"done:\n    push.l.v local.1", 1},
    {"ret.v", 1},
};
// The script it calls: its one argument, plus one.
constexpr const char* kCallee = R"(
.code callee locals=1 args=1
    push.i.e 0
    conv.i.v
    call.i t_arm 1
    pop.v.v local.0
    push.l.v local.0
    push.i 1
    add.i.v
    ret.v
)";
// s = sum over i < 5 of (i + 3i) = 40.
constexpr double kLoopResult = 40;

std::string LoopProgram() {
    std::string text = kCallee;
    text += ".code main locals=2\n";
    for (const auto& line : kLoop) text += "    " + std::string(line.first) + "\n";
    return text;
}

TEST_F(DebugLoop, ABreakpointAtEveryInstructionStopsThereEachTimeItRuns) {
    AsmProgram p(LoopProgram());
    ASSERT_TRUE(p.ok()) << p.error();
    const CCode* main = p.Code("main");
    const std::vector<uint32_t> starts = Starts(main);
    ASSERT_EQ(starts.size(), kLoop.size());
    // All of them at once, then each alone (the block's other words then run as joined steps).
    for (uint32_t at : starts) ASSERT_NE(Breakpoint_Set(AddressOf(main, at)), kBreakpointNone);
    EXPECT_EQ(RunMain(p), kLoopResult);
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(Stops(main, starts[i]), kLoop[i].second) << kLoop[i].first;
    size_t total = 0;
    for (const auto& line : kLoop) total += static_cast<size_t>(line.second);
    EXPECT_EQ(s_stops.size(), total) << "only the entry's own instructions stop, once each time they run";
    for (size_t i = 0; i < starts.size(); ++i) {
        Breakpoint_Reset();
        s_stops.clear();
        ASSERT_NE(Breakpoint_Set(AddressOf(main, starts[i])), kBreakpointNone);
        EXPECT_EQ(RunMain(p), kLoopResult);
        EXPECT_EQ(s_stops.size(), static_cast<size_t>(kLoop[i].second)) << kLoop[i].first;
        EXPECT_EQ(Stops(main, starts[i]), kLoop[i].second) << kLoop[i].first;
    }
}

TEST_F(DebugLoop, ABreakpointSetWhileTheBlockRunsJoinedStepsStopsAtItsInstruction) {
    AsmProgram p(LoopProgram());
    ASSERT_TRUE(p.ok()) << p.error();
    const CCode* main = p.Code("main");
    const std::vector<uint32_t> starts = Starts(main);
    // Instructions inside joined steps: the add and store after the built-in call, the constant
    // and add of i + 1 before the script call, and the add of i = i + 1 before the jump back.
    for (size_t i : {13u, 14u, 17u, 18u, 28u, 29u}) {
        const uint32_t address = AddressOf(main, starts[i]);
        // Set at a pause before the first instruction (nothing else set: the block runs joined).
        Breakpoint_Reset();
        s_stops.clear();
        s_armAt = address;
        g_VMBreakRequest = true;
        EXPECT_EQ(RunMain(p), kLoopResult);
        EXPECT_EQ(Stops(main, starts[i]), kLoop[i].second) << "set while paused: " << kLoop[i].first;
        // Set by the built-in called in the first round's s += f(i) step: every round from
        // there on stops (the first round's add and store come after the call).
        Breakpoint_Reset();
        s_stops.clear();
        s_armAt = address;
        EXPECT_EQ(RunMain(p), kLoopResult);
        EXPECT_EQ(Stops(main, starts[i]), kLoop[i].second) << "set during a call: " << kLoop[i].first;
        EXPECT_EQ(s_stops.size(), static_cast<size_t>(kLoop[i].second)) << kLoop[i].first;
    }
}

TEST_F(DebugLoop, ABreakpointInACalledScriptStopsEveryCallFromJoinedSteps) {
    AsmProgram p(LoopProgram());
    ASSERT_TRUE(p.ok()) << p.error();
    const CCode* callee = p.Code("callee");
    const std::vector<uint32_t> starts = Starts(callee);
    // The callee's first instruction, and the add of its local + 1 (a joined step).
    for (size_t i : {0u, 6u}) {
        Breakpoint_Reset();
        s_stops.clear();
        ASSERT_NE(Breakpoint_Set(AddressOf(callee, starts[i])), kBreakpointNone);
        EXPECT_EQ(RunMain(p), kLoopResult);
        EXPECT_EQ(Stops(callee, starts[i]), kRounds) << i;
        EXPECT_EQ(s_stops.size(), static_cast<size_t>(kRounds)) << i;
    }
    // Nothing set: no stop, and the same result as the plain loop.
    Breakpoint_Reset();
    s_stops.clear();
    EXPECT_EQ(RunMain(p), kLoopResult);
    EXPECT_TRUE(s_stops.empty());
    s_scripts = &p;
    RValue r = RValue_MakeUndefined();
    Code_Execute(nullptr, nullptr, p.Code("main"), &r);
    s_scripts = nullptr;
    EXPECT_EQ(r.val, kLoopResult);
}

}  // namespace
