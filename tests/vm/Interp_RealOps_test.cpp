// div, rem, mod, the bitwise operations and the shifts on reals run inline in the run loop, in
// every shape compiled code gives them (a value with a constant, two values, a result handed
// on to the next operation, stored into a local or pushed). Each shape must give exactly what
// the general handler gives for the same instruction and operands, and leave a zero divisor to
// its error report, in the plain loop and in the debug loop alike.
#include "Interp_Fixture.h"

#include "vm/Argument_Convert.h"
#include "vm/VM_Internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

struct Op {
    const char* mnemonic;
    uint32_t op;
    bool logical;  // shr with the unsigned bit
};
const Op kOps[] = {
    {"div", VMOP_DIV, false}, {"rem", VMOP_REM, false}, {"mod", VMOP_MOD, false},
    {"and", VMOP_AND, false}, {"or", VMOP_OR, false},   {"xor", VMOP_XOR, false},
    {"shl", VMOP_SHL, false}, {"shr", VMOP_SHR, false}, {"shr", VMOP_SHR, true},
};

const double kInf = std::numeric_limits<double>::infinity();
// Signs, fractions below 1 (zero divisors of rem), a divisor below mod's 1e-10, shift counts
// around 32, 64 and 256, the int32 edges, reals beyond int32 and int64, infinities and NaN.
const double kValues[] = {0.0,  -0.0, 0.5,         -0.75,        1.0,          -1.0,  7.0,  -7.9, 2.2, 1e-11,
                          33.0, 64.0, 256.0,       2147483647.0, -2147483648.0, 4294967301.0,
                          1e19, -3e19, kInf, std::nan("")};

bool IsInt32(double d) { return d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0; }

std::string Number(double d) {
    char text[64];
    if (std::isnan(d)) return "push.d 0\npush.d 0\ndiv.d.d\n";  // NaN has no spelling
    std::snprintf(text, sizeof text, "push.d %.17g\n", d);
    return text;
}
std::string Int(double d) { return "push.i " + std::to_string(static_cast<int32_t>(d)) + "\n"; }

// A shape: the types of the instruction (right operand on top first) and the program around
// it. Local 0 holds the left operand, local 1 the right one, local 2 the real 1.
struct Shape {
    const char* name;
    uint32_t t1, t2;
    bool leftInt, rightInt;  // the operand is pushed as an int32 constant
    std::string (*code)(const std::string& op, double x, double y);
};

const Shape kShapes[] = {
    {"two locals", VT_VARIABLE, VT_VARIABLE, false, false,
     [](const std::string& op, double, double) { return "push.l.v local.0\npush.l.v local.1\n" + op + ".v.v\nret.v\n"; }},
    {"two locals, stored", VT_VARIABLE, VT_VARIABLE, false, false,
     [](const std::string& op, double, double) {
         return "push.l.v local.0\npush.l.v local.1\n" + op + ".v.v\npop.v.v local.2\npush.l.v local.2\nret.v\n";
     }},
    {"local and int constant", VT_INT, VT_VARIABLE, false, true,
     [](const std::string& op, double, double y) { return "push.l.v local.0\n" + Int(y) + op + ".i.v\nret.v\n"; }},
    {"local and int constant, stored", VT_INT, VT_VARIABLE, false, true,
     [](const std::string& op, double, double y) {
         return "push.l.v local.0\n" + Int(y) + op + ".i.v\npop.v.v local.2\npush.l.v local.2\nret.v\n";
     }},
    {"local and real constant", VT_DOUBLE, VT_VARIABLE, false, false,
     [](const std::string& op, double, double y) { return "push.l.v local.0\n" + Number(y) + op + ".d.v\nret.v\n"; }},
    {"int constant and local", VT_VARIABLE, VT_INT, true, false,
     [](const std::string& op, double x, double) { return Int(x) + "push.l.v local.1\n" + op + ".v.i\nret.v\n"; }},
    {"real constant and local", VT_VARIABLE, VT_DOUBLE, false, false,
     [](const std::string& op, double x, double) { return Number(x) + "push.l.v local.1\n" + op + ".v.d\nret.v\n"; }},
    {"two reals", VT_DOUBLE, VT_DOUBLE, false, false,
     [](const std::string& op, double x, double y) { return Number(x) + Number(y) + op + ".d.d\nret.d\n"; }},
    {"local and converted real", VT_DOUBLE, VT_VARIABLE, false, false,
     [](const std::string& op, double, double) { return "push.l.v local.0\npush.l.v local.1\nconv.v.d\n" + op + ".d.v\nret.v\n"; }},
    // The left operand is a result waiting to be placed (x * 1), the constant comes next.
    {"result and int constant", VT_INT, VT_VARIABLE, false, true,
     [](const std::string& op, double, double y) {
         return "push.l.v local.0\npush.l.v local.2\nmul.v.v\n" + Int(y) + op + ".i.v\nret.v\n";
     }},
    // The right operand is a waiting result (y * 1) with a real value beneath.
    {"value and result", VT_VARIABLE, VT_VARIABLE, false, false,
     [](const std::string& op, double x, double) {
         return Number(x) + "conv.d.v\npush.l.v local.1\npush.d 1\nmul.d.v\n" + op + ".v.v\nret.v\n";
     }},
    {"local and local times constant", VT_VARIABLE, VT_VARIABLE, false, false,
     [](const std::string& op, double, double) {
         return "push.l.v local.0\npush.l.v local.1\npush.d 1\nmul.d.v\n" + op + ".v.v\nret.v\n";
     }},
    // The operation inside a fused step: 1 * (local op constant).
    {"local times (local and int constant)", VT_INT, VT_VARIABLE, false, true,
     [](const std::string& op, double, double y) {
         return "push.l.v local.2\npush.l.v local.0\n" + Int(y) + op + ".i.v\nmul.v.v\nret.v\n";
     }},
};

// What the general handler makes of word w with the operands x (left) and y (right): the
// result as a double (a value result must be a real).
double Reference(uint32_t w, double x, double y) {
    alignas(16) uint8_t stack[64] = {};
    uint8_t* end = stack + sizeof stack;
    auto put = [](uint8_t* p, uint32_t type, double d) {
        if (type == VT_DOUBLE) std::memcpy(p, &d, 8);
        else if (type == VT_INT) {
            int32_t i = static_cast<int32_t>(d);
            std::memcpy(p, &i, 4);
        } else {
            RValue v = RValue_MakeReal(d);
            std::memcpy(static_cast<void*>(p), &v, 16);
        }
    };
    uint8_t* left = end - VM_StackSlotSize(VM_Type2(w));
    put(left, VM_Type2(w), x);
    uint8_t* right = left - VM_StackSlotSize(VM_Type1(w));
    put(right, VM_Type1(w), y);
    VMContext ctx{};
    ctx.stackStart = end;
    uint8_t* sp = VM_DoArithmetic(w, right, nullptr, &ctx);
    EXPECT_NE(sp, nullptr);
    if (sp == nullptr) return 0;
    double r;
    if (VM_Type1(w) == VT_VARIABLE || VM_Type2(w) == VT_VARIABLE) {
        RValue v;
        std::memcpy(static_cast<void*>(&v), sp, 16);
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
        r = v.val;
    } else {
        std::memcpy(&r, sp, 8);
    }
    return r;
}

// The error the general handler reports for a zero divisor, or null.
const char* ZeroDivisor(uint32_t op, double y) {
    if (op == VMOP_REM && VM_TruncInt32(y, std::numeric_limits<int32_t>::min()) == 0) return "DoRem :: Divide by zero";
    if (op == VMOP_MOD && std::fabs(y) < 1e-10) return "DoMod :: Divide by zero";
    return nullptr;
}

bool Same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 8) == 0;
}

class InterpRealOps : public InterpTest {};

TEST_F(InterpRealOps, EveryShapeComputesAsTheGeneralHandler) {
    for (bool debugLoop : {false, true}) {
        g_VMDebuggerAttached = debugLoop;
        for (const Shape& shape : kShapes) {
            for (const Op& op : kOps) {
                const std::string mnemonic = op.mnemonic;
                const uint32_t w = VM_Word(op.op, shape.t1, shape.t2, op.logical ? 0x8000 : 0);
                for (double x : kValues) {
                    if (shape.leftInt && !IsInt32(x)) continue;
                    for (double y : kValues) {
                        if (shape.rightInt && !IsInt32(y)) continue;
                        // A zero divisor's report does not depend on the dividend: one is enough.
                        if (ZeroDivisor(op.op, y) != nullptr && x != kValues[1]) continue;
                        std::string code = shape.code(mnemonic, x, y);
                        if (op.logical) {
                            // The unsigned bit goes on the shift's own line.
                            size_t at = code.find("shr.");
                            code.insert(code.find('\n', at), " unsigned");
                        }
                        const std::string program = ".code t locals=3\n" + Number(x) + "conv.d.v\npop.v.v local.0\n" +
                                                    Number(y) + "conv.d.v\npop.v.v local.1\npush.d 1\nconv.d.v\npop.v.v local.2\n" +
                                                    code;
                        char why[200];
                        std::snprintf(why, sizeof why, "%s, %s%s, %.17g and %.17g, %s loop", shape.name, op.mnemonic,
                                      op.logical ? " unsigned" : "", x, y, debugLoop ? "debug" : "plain");
                        console.text.clear();
                        Error_Reset();
                        RValue r = Run(program);
                        if (const char* error = ZeroDivisor(op.op, y)) {
                            EXPECT_NE(console.text.find(error), std::string::npos) << why << "\n" << console.text;
                        } else {
                            EXPECT_EQ(console.text, "") << why;
                            EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << why;
                            double expected = Reference(w, x, y);
                            EXPECT_TRUE(Same(r.val, expected)) << why << ": " << r.val << " against " << expected;
                        }
                        RValue_Release(&r);
                    }
                }
            }
        }
    }
    g_VMDebuggerAttached = false;
}

// The shapes' answers on a few operands, so that the handler and the loop cannot agree on a
// wrong rule: the sign rules of mod, rem's truncations, the counts of 32- and 64-bit shifts.
TEST_F(InterpRealOps, KnownAnswers) {
    struct {
        const char* code;
        double value;
    } cases[] = {
        {"push.d -5.5\nconv.d.v\npush.i 2\nmod.i.v\nret.v", -1.5},
        {"push.d 5.5\nconv.d.v\npush.i -2\nmod.i.v\nret.v", 1.5},
        {"push.d 7.9\nconv.d.v\npush.d 2.2\nrem.d.v\nret.v", 3},
        {"push.i 7\npush.d 2.9\nconv.d.v\nrem.v.i\nret.v", 3},
        {"push.i 1\npush.d 33\nconv.d.v\nshl.v.i\nret.v", 2},
        {"push.d 1\nconv.d.v\npush.i 64\nshl.i.v\nret.v", 0},
        {"push.d 1\nconv.d.v\npush.i 256\nshl.i.v\nret.v", 1},
        {"push.d -8\nconv.d.v\npush.i 1\nshr.i.v\nret.v", -4},
        {"push.i -8\npush.d 1\nconv.d.v\nshr.v.i unsigned\nret.v", 2147483644},
        {"push.d 6\nconv.d.v\npush.i 3\nand.i.v\nret.v", 2},
        {"push.d 6\nconv.d.v\npush.i 3\nor.i.v\nret.v", 7},
        {"push.d 6\nconv.d.v\npush.i 3\nxor.i.v\nret.v", 5},
        {"push.d 1\nconv.d.v\npush.i 0\ndiv.i.v\nret.v", kInf},
    };
    for (const auto& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << c.code;
        EXPECT_EQ(r.val, c.value) << c.code;
        RValue_Release(&r);
        EXPECT_EQ(console.text, "") << c.code;
    }
}

}  // namespace
