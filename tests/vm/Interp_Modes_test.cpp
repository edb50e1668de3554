// The object-runtime forms of the arithmetic and comparison instructions (mode field not 0),
// and the debugger's run loop.
#include "Interp_Fixture.h"
#include "vm/VM_Internal.h"

#include <cmath>

namespace {

// Assembles short programs, runs them with the fixture's Run and checks the returned value itself,
// where Both would compare two loops. Two tests walk tables of snippets, adding the .code header
// to each row and, for comparisons, the closing ret.b. The last drives the debug loop through
// globals that TearDown does not restore, so it sets them before Run and resets them after.
class InterpModes : public InterpTest {};

TEST_F(InterpModes, ScriptRulesArithmetic) {
    // In the unsigned shift row, the 32 bits of -8 read as 4294967288, which shifted right by 1
    // gives 2147483644.
    struct {
        const char* code;
        uint32_t kind;
        double value;
        const char* text;
    } cases[] = {
        {"push.d 1\npush.s \"2\"\nadd.s.d mode=1\nret.v", VALUE_STRING, 0, "12"},
        {"push.d 1\npush.b 1\nadd.b.d mode=1\nret.v", VALUE_REAL, 2, nullptr},
        {"push.d 5\npush.d inf\nmod.d.d mode=1\nret.v", VALUE_REAL, 5, nullptr},
        {"push.d -0.0\npush.d 5\nmod.d.d mode=1\nret.v", VALUE_REAL, -0.0, nullptr},
        {"push.s \"3\"\nneg.s.s mode=1\nret.v", VALUE_REAL, -3, nullptr},
        {"push.s \"3\"\nneg.s.s mode=2\nret.v", VALUE_REAL, 3, nullptr},
        {"push.d 6\npush.d 3\nand.d.d mode=1\nret.v", VALUE_REAL, 2, nullptr},
        {"push.d -8\npush.d 1\nshr.d.d mode=1 unsigned\nret.v", VALUE_REAL, 2147483644, nullptr},
        {"push.d 5\nnot.d.d mode=2\nret.v", VALUE_REAL, -6, nullptr},
    };
    for (const auto& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code);
        EXPECT_EQ(RValue_Kind(&r), c.kind) << c.code;
        if (c.text) {
            EXPECT_STREQ(RValue_GetString(&r), c.text) << c.code;
        } else {
            EXPECT_EQ(r.val, c.value) << c.code;
            // -0.0 == 0.0 holds, so without this check the -0.0 mod 5 row would also pass on +0.
            EXPECT_EQ(std::signbit(r.val), std::signbit(c.value)) << c.code;
        }
        RValue_Release(&r);
    }
    // NaN compares unequal even to itself, so inf mod 5 can't be a row of the table.
    RValue nan = Run(".code t\npush.d inf\npush.d 5\nmod.d.d mode=1\nret.v");
    EXPECT_TRUE(std::isnan(nan.val));
}

TEST_F(InterpModes, ScriptRulesComparisons) {
    // The first push is the left operand. "10" lt "9" gives 1 because two strings compare as text,
    // and NaN gives 0 for both lt and ge, so ge is not simply the negation of lt.
    struct {
        const char* code;
        int expected;
    } cases[] = {
        {"push.d 1\npush.d 2\nset.d.d js_lt", 1},
        {"push.s \"10\"\npush.s \"9\"\nset.s.s js_lt", 1},
        {"push.d nan\npush.d 1\nset.d.d js_lt", 0},
        {"push.d nan\npush.d 1\nset.d.d js_ge", 0},
        {"push.d nan\npush.d nan\nset.d.d js_eq", 0},
        {"push.d 2\npush.d 1\nset.d.d js_gt", 1},
        {"push.d 1\npush.s \"1\"\nset.s.d js_eq", 1},
        {"push.d 1\npush.s \"1\"\nset.s.d js_seq", 0},
        {"push.d 1\npush.s \"1\"\nset.s.d js_sne", 1},
    };
    for (const auto& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code + "\nret.b");
        EXPECT_EQ(r.val, c.expected) << c.code;
        RValue_Release(&r);
    }
}

int s_breaks = 0;
void CountBreak(VMContext*) { ++s_breaks; }

TEST_F(InterpModes, DebugLoopRunsTheSameCode) {
    g_VMDebuggerAttached = true;
    g_VMHooks.debugBreak = CountBreak;
    s_breaks = 0;
    g_VMBreakRequest = true;  // the debugger asked to pause: before the first instruction
    RValue r = Run(R"(
.code t locals=1
    push.i.e 0
    conv.i.v
    pop.v.v local.0
loop:
    push.l.v local.0
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
    b loop
done:
    break 0
    push.l.v local.0
    ret.v
)");
    g_VMDebuggerAttached = false;
    g_VMHooks.debugBreak = nullptr;
    EXPECT_EQ(r.val, 1000);
    EXPECT_EQ(s_breaks, 2);  // the pause request, then the trap word
    // The run clears the request when it pauses, so one request gives one break, not one per
    // instruction.
    EXPECT_FALSE(g_VMBreakRequest);
}

}  // namespace
