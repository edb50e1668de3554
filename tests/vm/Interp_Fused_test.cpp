// The plain loop runs common sequences (a local with a constant and an operation, stores into
// locals, compare and branch, a following jump) as single pre-decoded steps. The debug loop
// runs every instruction on its own, so each program here must give the same result and the
// same error report in both, whatever the locals hold.
#include "Interp_Fixture.h"

#include <cmath>
#include <cstdio>

namespace {

class InterpFused : public InterpTest {};

// Locals 0 and 1 set from the given pushes, then body; local 2 starts as the real 0.
std::string Program(const std::string& first, const std::string& second, const std::string& body) {
    return Interp_LocalsProgram(first, second, "push.i.e 0\nconv.i.v", body);
}

const char* const kReal = "push.d 7.5\nconv.d.v";
const char* const kNegative = "push.d -3.25\nconv.d.v";
const char* const kHuge = "push.d 1e300\nconv.d.v";
const char* const kNaN = "push.d 0\npush.d 0\ndiv.d.d\nconv.d.v";
const char* const kString = "push.s \"ab\"\nconv.s.v";
const char* const kInt32 = "push.d 6\nconv.d.v\ncall.i t_int32 1";

const char* const kValues[] = {kReal, kNegative, kHuge, kNaN, kString, kInt32};

// Bodies that the plain loop fuses: each leaves its answer in local 2 or returns it.
const char* const kBodies[] = {
    // local op constant, stored (i = i + 1 and friends)
    "push.l.v local.0\npush.i.e 1\nadd.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.i 100000\nsub.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.d 1.5\nmul.d.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.d 0\ndiv.d.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.i 255\nand.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    // ... stored over a string (the slot's reference is dropped by the usual pop)
    "push.s \"old\"\nconv.s.v\npop.v.v local.2\npush.l.v local.0\npush.i.e 2\nmul.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    // ... left on the stack
    "push.l.v local.0\npush.i.e 3\nsub.i.v\nret.v",
    // a + b * k, a - b & k, then a constant operation and a store
    "push.l.v local.0\npush.l.v local.1\npush.i.e 3\nmul.i.v\nadd.v.v\npush.i 65535\nand.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i 12\nand.i.v\nsub.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d 0.5\ndiv.d.v\nmul.v.v\npush.d 2\nsub.d.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d 0.25\nadd.d.v\ndiv.v.v\npush.l.v local.0\npush.d 0.001\nmul.d.v\nsub.v.v\nret.v",
    // a OP2 (b OP1 k) for the pairs that have steps of their own, and a zero divisor of mod
    "push.l.v local.0\npush.l.v local.1\npush.i.e 7\nmod.i.v\nadd.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d -2.5\nmod.d.v\nsub.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i.e 0\nmod.i.v\nadd.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i.e 1\nadd.i.v\nadd.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d 0.5\nadd.d.v\nsub.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i.e 1\nsub.i.v\nadd.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i.e 3\nsub.i.v\nsub.v.v\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.i.e 4\nmul.i.v\nsub.v.v\nret.v",
    // comparisons with a constant, with and without a branch after them
    "push.l.v local.0\npush.i 7\nset.i.v lt\nbf no\npush.d 1\nret.d\nno:\npush.d 2\nret.d",
    "push.l.v local.0\npush.d 7.5\nset.d.v eq\nbt yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d",
    "push.l.v local.0\npush.i.e -4\nset.i.v ge\nret.b",
    "push.l.v local.0\npush.i.e 0\nset.i.v ne\nret.b",
    "push.l.v local.0\npush.i.e 0\nset.i.v le\nret.b",
    "push.l.v local.0\npush.i.e 0\nset.i.v gt\nret.b",
    // a comparison of a computed real with a constant and with a value beneath
    "push.l.v local.0\npush.i.e 2\nmul.i.v\npush.i.e 10\nset.i.v gt\nret.b",
    "push.l.v local.1\npush.l.v local.0\npush.i.e 1\nadd.i.v\nset.v.v lt\nret.b",
    // a store followed by a jump
    "push.l.v local.0\npush.i.e 1\nadd.i.v\npop.v.v local.2\nb out\npush.d 99\nret.d\nout:\npush.l.v local.2\nret.v",
    // loops whose increment jumps back to their test (bf and bt forms), with a OP2 (b OP1 k)
    // stored in the body; a counter that starts as any kind of value; a test of another local
    "top:\npush.l.v local.2\npush.i.e 5\nset.i.v lt\nbf done\npush.l.v local.0\npush.l.v local.2\npush.i.e 3\nmod.i.v\n"
    "add.v.v\npop.v.v local.0\npush.l.v local.2\npush.i.e 1\nadd.i.v\npop.v.v local.2\nb top\ndone:\npush.l.v local.0\nret.v",
    "top:\npush.l.v local.2\npush.d 4.5\nset.d.v ge\nbt done\npush.l.v local.1\npush.l.v local.2\npush.d -4\nmod.d.v\n"
    "sub.v.v\npop.v.v local.1\npush.l.v local.2\npush.d 0.5\nadd.d.v\npop.v.v local.2\nb top\ndone:\npush.l.v local.1\nret.v",
    "top:\npush.l.v local.1\npush.i.e 3\nset.i.v lt\nbf done\npush.l.v local.2\npush.l.v local.1\npush.i.e 2\nmod.i.v\n"
    "add.v.v\npop.v.v local.2\npush.l.v local.1\npush.d 0.75\nadd.d.v\npop.v.v local.1\nb top\ndone:\npush.l.v local.2\nret.v",
    "top:\npush.l.v local.0\npush.i.e 9\nset.i.v lt\nbf done\npush.l.v local.2\npush.i.e 1\nadd.i.v\npop.v.v local.2\n"
    "push.l.v local.2\npush.i.e 4\nadd.i.v\npop.v.v local.0\nb top\ndone:\npush.l.v local.2\nret.v",
    // a mod by a whole constant stored over a string, and by a constant too small to divide by
    "push.s \"old\"\nconv.s.v\npop.v.v local.2\npush.l.v local.0\npush.l.v local.1\npush.i.e -7\nmod.i.v\nadd.v.v\n"
    "pop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d 1e-11\nmod.d.v\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    // a counting-down loop whose body subtracts a mod by a large divisor from the first local
    "top:\npush.l.v local.2\npush.i.e -3\nset.i.v gt\nbf done\npush.l.v local.0\npush.l.v local.2\npush.i 2147483647\n"
    "mod.i.v\nsub.v.v\npop.v.v local.0\npush.l.v local.2\npush.i.e 1\nsub.i.v\npop.v.v local.2\nb top\ndone:\n"
    "push.l.v local.0\nret.v",
    // a OP2 (b OP1 k) stored back into a, for the pairs and the mods by a multiply, by 1 and by a
    // fraction
    "push.l.v local.0\npush.l.v local.1\npush.i.e 2\nadd.i.v\nadd.v.v\npop.v.v local.0\npush.l.v local.0\nret.v",
    "push.l.v local.0\npush.l.v local.1\npush.d 1.5\nmul.d.v\nsub.v.v\npop.v.v local.0\npush.l.v local.0\nret.v",
    "push.l.v local.1\npush.l.v local.0\npush.i.e 10\nmod.i.v\nadd.v.v\npop.v.v local.1\npush.l.v local.1\nret.v",
    "push.l.v local.1\npush.l.v local.0\npush.i.e -1\nmod.i.v\nsub.v.v\npop.v.v local.1\npush.l.v local.1\nret.v",
    "push.l.v local.1\npush.l.v local.0\npush.d 2.5\nmod.d.v\nadd.v.v\npop.v.v local.1\npush.l.v local.1\nret.v",
    // loops by other comparisons, and one whose way out is the end of the words
    "top:\npush.l.v local.2\npush.i.e 4\nset.i.v le\nbf done\npush.l.v local.0\npush.l.v local.2\npush.i.e 3\nmod.i.v\n"
    "add.v.v\npop.v.v local.0\npush.l.v local.2\npush.i.e 1\nadd.i.v\npop.v.v local.2\nb top\ndone:\npush.l.v local.0\nret.v",
    "top:\npush.l.v local.2\npush.i.e 6\nset.i.v ne\nbf done\npush.l.v local.1\npush.l.v local.2\npush.i.e 4\nmod.i.v\n"
    "sub.v.v\npop.v.v local.1\npush.l.v local.2\npush.i.e 2\nadd.i.v\npop.v.v local.2\nb top\ndone:\npush.l.v local.1\nret.v",
    "top:\npush.l.v local.2\npush.i.e 3\nset.i.v lt\nbf done\npush.l.v local.0\npush.l.v local.2\npush.i.e 5\nmod.i.v\n"
    "add.v.v\npop.v.v local.0\npush.l.v local.2\npush.i.e 1\nadd.i.v\npop.v.v local.2\nb top\ndone:",
    // a local mod and rem by constants that divide by a multiply, stored or left on the stack
    "push.l.v local.0\npush.i.e 7\nmod.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.i.e -4\nmod.i.v\nret.v",
    "push.l.v local.0\npush.i.e 3\nrem.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.d 2.5\nrem.d.v\nret.v",
    // a loop counting up by a fraction while less than 1: its last steps end within the
    // comparison's epsilon of the bound
    "top:\npush.l.v local.2\npush.i.e 1\nset.i.v lt\nbf done\npush.l.v local.0\npush.l.v local.2\npush.i.e 7\nmod.i.v\n"
    "add.v.v\npop.v.v local.0\npush.l.v local.2\npush.d 0.1\nadd.d.v\npop.v.v local.2\nb top\ndone:\npush.l.v local.2\nret.v",
    // a local mod by constants that no multiply takes: fractions, 1, a large whole number, a
    // huge one, stored or left on the stack, and one too small to divide by
    "push.l.v local.0\npush.d 2.5\nmod.d.v\nret.v",
    "push.l.v local.0\npush.d -0.1\nmod.d.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.i.e 1\nmod.i.v\nret.v",
    "push.l.v local.0\npush.d 1099511627776\nmod.d.v\nret.v",
    "push.l.v local.0\npush.d 1e300\nmod.d.v\nret.v",
    "push.l.v local.0\npush.d 1e-11\nmod.d.v\nret.v",
};

}  // namespace

TEST_F(InterpFused, SameOutcomeInBothLoopsForEveryKindOfLocal) {
    for (const char* body : kBodies)
        for (const char* a : kValues)
            for (const char* b : kValues) Both(Program(a, b, body));
}

TEST_F(InterpFused, KnownResults) {
    struct Case {
        const char* a;
        const char* b;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {kReal, kReal, kBodies[0], "real 8.5 | "},
        {kReal, kReal, kBodies[4], "real 7 | "},
        {kNegative, kReal, kBodies[4], "real 253 | "},  // -3 & 255
        {kReal, kReal, kBodies[5], "real 15 | "},
        {kReal, kNegative, kBodies[7], "real 65534 | "},  // 7.5 + (-9.75) truncated, then & 65535
        {kReal, kReal, kBodies[19], "real 2 | "},
        {kReal, kReal, kBodies[20], "real 2 | "},
        {kReal, kReal, kBodies[27], "real 8.5 | "},
        {kNaN, kReal, kBodies[21], "kind 13 | "},
        {kReal, kNegative, kBodies[11], "real 4.25 | "},      // 7.5 + fmod(-3.25, 7)
        {kReal, kNegative, kBodies[12], "real 8.25 | "},      // 7.5 - fmod(-3.25, -2.5)
        {kNegative, kHuge, kBodies[11], "real -2.25 | "},     // -3.25 + fmod(1e300, 7), which is 1
        {kReal, kReal, kBodies[14], "real 16 | "},
        {kReal, kNegative, kBodies[15], "real 10.25 | "},
        {kReal, kReal, kBodies[16], "real 14 | "},
        {kReal, kNegative, kBodies[17], "real 13.75 | "},
        {kReal, kReal, kBodies[18], "real -22.5 | "},
        {kReal, kReal, kBodies[28], "real 11.5 | "},     // 7.5 + 0 + 1 + 2 + 0 + 1
        {kReal, kNegative, kBodies[28], "real 11.5 | "},
        {kReal, kReal, kBodies[29], "real -6.5 | "},     // 7.5 minus the fmods of 0, 0.5 ... 4 by -4
        {kReal, kNegative, kBodies[30], "real -2.25 | "},  // the fmods by 2 of -3.25, -2.5 ... 2.75
        {kNegative, kReal, kBodies[31], "real 5 | "},    // local 0: -3.25, then 5, 6, 7, 8, 9
        {kReal, kNegative, kBodies[32], "real 4.25 | "},  // 7.5 + fmod(-3.25, -7)
        {kNegative, kNegative, kBodies[32], "real -6.5 | "},
        {kReal, kReal, kBodies[34], "real 10.5 | "},      // 7.5 - 0 - (-1) - (-2)
        {kReal, kNegative, kBodies[35], "real 6.25 | "},  // 7.5 + (-3.25 + 2)
        {kReal, kNegative, kBodies[36], "real 12.375 | "},  // 7.5 - (-3.25 * 1.5)
        {kNegative, kReal, kBodies[37], "real 4.25 | "},  // 7.5 + fmod(-3.25, 10)
        {kHuge, kReal, kBodies[37], "real 7.5 | "},       // 7.5 + fmod(1e300, 10), which is 0
        {kReal, kReal, kBodies[38], "real 7 | "},         // 7.5 - fmod(7.5, -1)
        {kReal, kReal, kBodies[40], "real 11.5 | "},      // 7.5 + 0 + 1 + 2 + 0 + 1
        {kReal, kReal, kBodies[41], "real 5.5 | "},       // 7.5 - 0 - 2 - 0
        {kNegative, kReal, kBodies[43], "real -3.25 | "},  // fmod(-3.25, 7)
        {kReal, kReal, kBodies[44], "real 3.5 | "},        // fmod(7.5, -4)
        {kNegative, kReal, kBodies[45], "real -1 | "},     // -3 div 3
        {kReal, kReal, kBodies[46], "real 3 | "},          // 7 div 2
        {kReal, kReal, kBodies[47], "real 0.99999999999999989 | "},  // ten steps of 0.1
        {kReal, kReal, kBodies[48], "real 0 | "},                    // fmod(7.5, 2.5)
        {kNegative, kReal, kBodies[48], "real -0.75 | "},
        {kNegative, kReal, kBodies[49], "real -0.049999999999999822 | "},  // fmod(-3.25, -0.1)
        {kReal, kReal, kBodies[49], "real 0.099999999999999589 | "},
        {kReal, kReal, kBodies[50], "real 0.5 | "},
        {kNegative, kReal, kBodies[51], "real -3.25 | "},
        {kHuge, kReal, kBodies[52], "real 0 | "},
    };
    for (const Case& c : cases) {
        std::string out = Both(Program(c.a, c.b, c.body));
        // Booleans come back as their own kind; compare the text up to the report.
        if (std::string(c.expected).rfind("kind", 0) == 0) {
            EXPECT_EQ(out.substr(0, 4), "kind") << c.body;
        } else {
            EXPECT_EQ(out, c.expected) << c.body;
        }
    }
}

TEST_F(InterpFused, ZeroDivisorOfAFusedModIsTheUsualError) {
    for (const char* body : {kBodies[13], kBodies[33], kBodies[53]}) {
        std::string out = Both(Program(kReal, kReal, body));
        EXPECT_NE(out.find("DoMod :: Divide by zero"), std::string::npos) << out;
    }
}

TEST_F(InterpFused, WholeModKeepsTheSignOfAZeroRemainder) {
    // -0 + (-6 mod 3) is -0 and +0 + (6 mod -3) is +0, as fmod gives them.
    const char* const kMinusZero = "push.d 0\nneg.d.d\nconv.d.v";
    const char* const kZero = "push.d 0\nconv.d.v";
    const char* const body = "push.l.v local.0\npush.l.v local.1\npush.i.e 3\nmod.i.v\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v";
    EXPECT_EQ(Both(Program(kMinusZero, "push.d -6\nconv.d.v", body)), "real -0 | ");
    EXPECT_EQ(Both(Program(kZero, "push.d -6\nconv.d.v", body)), "real 0 | ");
    EXPECT_EQ(Both(Program(kMinusZero, "push.d 9007199254740994\nconv.d.v", body)), "real 1 | ");
    // A fractional divisor: -7.5 mod 2.5 and -0 mod 2.5 are -0.
    EXPECT_EQ(Both(Program("push.d -7.5\nconv.d.v", kReal, kBodies[48])), "real -0 | ");
    EXPECT_EQ(Both(Program(kMinusZero, kReal, kBodies[48])), "real -0 | ");
}

TEST_F(InterpFused, LoopsPastTheMessagePumpAndSlotsOutsideTheLocals) {
    // 5000 jumps after fused stores: the branch counter still pumps the messages on the way.
    std::string loop = R"(
.code t locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
top:
    push.l.v local.1
    push.i 5000
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    push.i.e 3
    mul.i.v
    add.v.v
    push.i 255
    and.i.v
    pop.v.v local.0
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b top
done:
    push.l.v local.0
    ret.v
)";
    int64_t s = 0;
    for (int64_t i = 0; i < 5000; ++i) s = (s + i * 3) & 255;
    char expected[64];
    std::snprintf(expected, sizeof expected, "real %lld | ", static_cast<long long>(s));
    EXPECT_EQ(Both(loop), expected);
    // A local slot beyond the locals is the usual error in both loops.
    std::string out = Both(".code t locals=1\npush.d 1\nconv.d.v\npop.v.v local.0\npush.l.v local.4\npush.i.e 1\nadd.i.v\nret.v");
    EXPECT_NE(out.find("not set before reading it"), std::string::npos) << out;
    out = Both(".code t locals=1\npush.d 1\nconv.d.v\npop.v.v local.0\npush.l.v local.0\npush.i.e 1\nadd.i.v\npop.v.v local.4\npush.d 5\nret.d");
    EXPECT_NE(out.find("Variable set failed"), std::string::npos) << out;
}
