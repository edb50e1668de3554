// Loops in the words a compiler writes without the quick local forms: constants pushed by
// push.e (the push opcode with the 16-bit type) run as those pushed by push.i.e and push.i,
// globals stepped by a constant and stored back, whole numbers pushed for the next word.
#include <string>

#include "VarAccess_Fixture.h"

namespace {

using VarAccessShapes = VarAccessTest;

// Replaces every "K(n)" in text with the push of n in the given form.
std::string WithConstants(std::string text, const std::string& form) {
    for (size_t at = text.find("K("); at != std::string::npos; at = text.find("K(", at)) {
        const size_t end = text.find(')', at);
        text.replace(at, end - at + 1, form + " " + text.substr(at + 2, end - at - 2));
    }
    return text;
}

TEST_F(VarAccessShapes, ImmediateConstantsRunAsEveryOtherConstant) {
    // Each loop returns one real; every constant form gives the same.
    const char* const loops[] = {
        // s = s + i mod 7 over i < 20, locals through the instance type local.
        ".code t locals=2\n K(0)\n pop.v.i local.0\n K(0)\n pop.v.i local.1\nl:\n push.v local.1\n K(20)\n"
        " set.i.v lt\n bf d\n push.v local.0\n push.v local.1\n K(7)\n mod.i.v\n add.v.v\n pop.v.v local.0\n"
        " push.v local.1\n K(1)\n add.i.v\n pop.v.v local.1\n b l\nd:\n push.v local.0\n ret.v\n",
        // A count down by 3 from 100 while above -5 (a negative immediate).
        ".code t locals=1\n K(100)\n pop.v.i local.0\nl:\n push.v local.0\n K(-5)\n set.i.v gt\n bf d\n"
        " push.v local.0\n K(3)\n sub.i.v\n pop.v.v local.0\n b l\nd:\n push.v local.0\n ret.v\n",
        // self.hp += 4 and global.score -= 2, ten times; hp * 100 + score.
        ".code t locals=1\n K(0)\n pop.v.i local.0\n K(50)\n pop.v.i global.0\nl:\n push.v local.0\n K(10)\n"
        " set.i.v lt\n bf d\n push.v self.0\n K(4)\n add.i.v\n pop.v.v self.0\n push.v global.0\n K(2)\n"
        " sub.i.v\n pop.v.v global.0\n push.v local.0\n K(1)\n add.i.v\n pop.v.v local.0\n b l\n"
        "d:\n push.v self.0\n K(100)\n mul.i.v\n push.v global.0\n add.v.v\n ret.v\n",
        // A constant made a value, and one as an array index and as an instance id's offset.
        ".code t\n K(2)\n K(9)\n conv.i.v\n pop.v.v self.1[]\n K(2)\n push.v self.1[]\n K(-1)\n conv.i.v\n add.v.v\n"
        " ret.v\n",
        // The last word of the entry a constant (its value returned by the end of the words).
        ".code t\n K(6)\n conv.i.v\n ret.v\n",
    };
    const double expected[] = {57, -5, 4130, 8, 6};
    int n = 0;
    for (const char* loop : loops) {
        for (const char* form : {"push.e", "push.i.e", "push.i"}) {
            SetHp(a[0], 1);
            EXPECT_EQ(RunReal(WithConstants(loop, form), a[0]), expected[n]) << form << " in\n" << loop;
        }
        ++n;
    }
}

TEST_F(VarAccessShapes, GlobalSteppedInPlaceKeepsItsFlagsAndLeavesOtherValuesToTheGeneralPath) {
    // score (slot 0) += 3, -= 1 and *= 2 at three sites, each run 5 times: ((((1 + 3 - 1) * 2) ...
    const std::string loop =
        ".code t locals=1\n push.i.e 0\n pop.v.i local.0\nl:\n push.v local.0\n push.e 5\n set.i.v lt\n bf d\n"
        " push.v global.0\n push.e 3\n add.i.v\n pop.v.v global.0\n push.g.v global.0\n push.e 1\n sub.i.v\n"
        " pop.v.v global.0\n push.v global.0\n push.e 2\n mul.i.v\n pop.v.v global.0\n push.v local.0\n push.e 1\n"
        " add.i.v\n pop.v.v local.0\n b l\nd:\n push.v global.0\n ret.v\n";
    RValue one = RValue_MakeReal(1);
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &one);
    GlobalObject->m_slots[0].flags = 0x15;
    double x = 1;
    for (int k = 0; k < 5; ++k) x = (x + 3 - 1) * 2;
    EXPECT_EQ(RunReal(loop, a[0]), x);
    EXPECT_EQ(GlobalObject->m_slots[0].flags, 0x15u);
    // A text in the global: the step leaves it to the words, which report the addition.
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "a");
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &text);
    RValue_Release(&text);
    const std::string out =
        RunErrorOn(".code t\n push.v global.0\n push.e 3\n add.i.v\n pop.v.v global.0\n exit.i\n", a[0]);
    EXPECT_FALSE(out.empty());
    RValue after = RValue_MakeUndefined();
    Variable_Global_GetValue(100000, ARRAY_INDEX_NONE, &after);
    EXPECT_EQ(RValue_Kind(&after), VALUE_STRING);
    RValue_Release(&after);
}

}  // namespace
