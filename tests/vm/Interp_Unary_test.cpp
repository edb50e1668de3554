// conv, neg and not on reals, bools, int32 and strings run inline in the run loop in the shapes
// compiled code gives them. Each must give exactly what the general handler gives for the same
// word and operand (kind and bits of the result), and leave every other kind of value to the
// handler and its reports, in the plain loop and in the debug loop alike.
#include "Interp_Fixture.h"

#include "vm/VM_Internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
// Signs and zeros, fractions and halves, the int32 and int64 edges and beyond, infinities, NaN.
const double kValues[] = {0.0,  -0.0,          0.5,           -0.5,          2.5,   -2.5,  0.6, 7.0,
                          -7.9, 2147483647.0,  -2147483648.0, 2147483648.5,  -3e9,  1e19, -1e19,
                          9.3e18, kInf, -kInf, std::nan("")};

std::string Number(double d) {
    char text[64];
    if (std::isnan(d)) return "push.d 0\npush.d 0\ndiv.d.d\n";  // NaN has no spelling
    std::snprintf(text, sizeof text, "push.d %.17g\n", d);
    return text;
}

// The general handler's result for word w on the operand held in the bytes of in (a slot of
// the word's first type), as the value a ret of the result's type hands back.
RValue Reference(uint32_t w, const void* in, uint32_t outType) {
    alignas(16) uint8_t stack[64] = {};
    uint8_t* end = stack + sizeof stack;
    uint8_t* sp = end - VM_StackSlotSize(VM_Type1(w));
    std::memcpy(sp, in, static_cast<size_t>(VM_StackSlotSize(VM_Type1(w))));
    VMContext ctx{};
    ctx.stackStart = end;
    uint8_t* out = nullptr;
    switch (VM_Operation(w)) {
        case VMOP_CONV: out = DoConv(w, sp, nullptr, &ctx); break;
        case VMOP_NEG: out = DoNeg(w, sp, nullptr, &ctx); break;
        default: out = DoNot(w, sp, nullptr, &ctx); break;
    }
    RValue v = RValue_MakeUndefined();
    EXPECT_NE(out, nullptr);
    if (out != nullptr) VM_StackSlotToValue(&v, outType, out);
    return v;
}

double AsNumber(const RValue& r) {
    switch (RValue_Kind(&r)) {
        case VALUE_INT32: return r.v32;
        case VALUE_INT64: return static_cast<double>(r.v64);
        default: return r.val;
    }
}

bool SameValue(const RValue& a, const RValue& b) {
    if (RValue_Kind(&a) != RValue_Kind(&b)) return false;
    if (RValue_Kind(&a) == VALUE_STRING) return std::strcmp(RValue_GetString(&a), RValue_GetString(&b)) == 0;
    if (std::isnan(a.val) || std::isnan(b.val)) return std::isnan(a.val) && std::isnan(b.val);
    return std::memcmp(&a.val, &b.val, 8) == 0;
}

struct Form {
    const char* text;  // the instruction and the ret of its result
    uint32_t word;
    uint32_t outType;
};

class InterpUnary : public InterpTest {
protected:
    // Runs source (which pushes the operand) and form in both loops against the reference.
    void Check(const std::string& source, const Form& form, const void* in, const char* why) {
        RValue expected = Reference(form.word, in, form.outType);
        for (bool debugLoop : {false, true}) {
            g_VMDebuggerAttached = debugLoop;
            console.text.clear();
            Error_Reset();
            RValue r = Run(".code t\n" + source + form.text);
            EXPECT_EQ(console.text, "") << why << " " << form.text;
            EXPECT_TRUE(SameValue(r, expected)) << why << " " << form.text << (debugLoop ? " (debug loop)" : "") << ": "
                                                << r.val << " kind " << RValue_Kind(&r) << " against " << expected.val
                                                << " kind " << RValue_Kind(&expected);
            RValue_Release(&r);
        }
        g_VMDebuggerAttached = false;
        RValue_Release(&expected);
    }
};

TEST_F(InterpUnary, RealsAndBoolsComputeAsTheGeneralHandler) {
    const Form valueForms[] = {
        {"conv.v.i\nret.i\n", VM_Word(OP_CONV, VT_VARIABLE, VT_INT, 0), VT_INT},
        {"conv.v.d\nret.d\n", VM_Word(OP_CONV, VT_VARIABLE, VT_DOUBLE, 0), VT_DOUBLE},
        {"neg.v.v\nret.v\n", VM_Word(OP_NEG, VT_VARIABLE, VT_VARIABLE, 0), VT_VARIABLE},
        {"not.v.v\nret.v\n", VM_Word(OP_NOT, VT_VARIABLE, VT_VARIABLE, 0), VT_VARIABLE},
    };
    const Form doubleForm = {"conv.d.i\nret.i\n", VM_Word(OP_CONV, VT_DOUBLE, VT_INT, 0), VT_INT};
    char why[80];
    for (double x : kValues) {
        std::snprintf(why, sizeof why, "real %.17g", x);
        RValue real = RValue_MakeReal(x);
        for (const Form& f : valueForms) Check(Number(x) + "conv.d.v\n", f, &real, why);
        Check(Number(x), doubleForm, &x, why);
    }
    for (int b : {0, 1}) {
        std::snprintf(why, sizeof why, "bool value %d", b);
        RValue value = RValue_MakeReal(b);
        value.kind = VALUE_BOOL;
        for (const Form& f : valueForms) Check("push.d " + std::to_string(b) + "\nconv.d.v\ncall.i t_bool 1\n", f, &value, why);
    }
    // Bools as the comparisons leave them, and int32 constants.
    const Form boolForms[] = {
        {"conv.b.v\nret.v\n", VM_Word(OP_CONV, VT_BOOL, VT_VARIABLE, 0), VT_VARIABLE},
        {"not.b.b\nret.b\n", VM_Word(OP_NOT, VT_BOOL, VT_BOOL, 0), VT_BOOL},
    };
    for (int32_t b : {0, 1}) {
        const std::string source = "push.d 1\npush.d " + std::to_string(b ? 2 : 0) + "\nset.d.d lt\n";
        for (const Form& f : boolForms) Check(source, f, &b, "bool");
    }
    for (int32_t i : {0, 7, -7, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        Check("push.i " + std::to_string(i) + "\n", {"conv.i.d\nret.d\n", VM_Word(OP_CONV, VT_INT, VT_DOUBLE, 0), VT_DOUBLE},
              &i, "int32");
    }
}

TEST_F(InterpUnary, NotOfABoolBranchesAndStringsMoveIntoValues) {
    // not.b then bf: taken when the comparison was true.
    for (bool debugLoop : {false, true}) {
        g_VMDebuggerAttached = debugLoop;
        RValue r = Run(".code t\npush.d 1\npush.d 2\nset.d.d lt\nnot.b.b\nbf was_true\npush.d 1\nret.d\nwas_true:\npush.d 2\nret.d\n");
        EXPECT_EQ(r.val, 2.0);
        RValue_Release(&r);
        r = Run(".code t locals=1\npush.s \"ab\"\nconv.s.v\npop.v.v local.0\npush.l.v local.0\npush.s \"cd\"\nconv.s.v\nadd.v.v\nret.v\n");
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
        EXPECT_STREQ(RValue_GetString(&r), "abcd");
        RValue_Release(&r);
    }
    g_VMDebuggerAttached = false;
}

TEST_F(InterpUnary, OtherKindsKeepTheHandlersAnswersAndReports) {
    struct {
        const char* code;
        const char* message;  // the report, or null when the result is the number below
        double value;
    } cases[] = {
        {"push.d 4\nconv.d.v\ncall.i t_int32 1\nconv.v.d\nret.d", nullptr, 4},
        {"push.d 4\nconv.d.v\ncall.i t_int32 1\nneg.v.v\nret.v", nullptr, -4},
        {"push.d 4\nconv.d.v\ncall.i t_int32 1\nnot.v.v\nret.v", nullptr, -5},
        {"call.i t_undefined 0\nconv.v.i\nret.i", nullptr, 0},
        {"push.s \"12\"\nconv.s.v\nconv.v.i\nret.i", nullptr, 12},
        {"call.i t_string 0\nneg.v.v\nret.v", "DoNeg :1: Execution Engine - Cannot operate on string type", 0},
        {"call.i t_undefined 0\nneg.v.v\nret.v", "DoNeg :1: undefined value", 0},
        {"call.i t_undefined 0\nnot.v.v\nret.v", "DoNot :: Malformed variable", 0},
        {"push.d 1\nconv.d.v\ncall.i t_array 1\nconv.v.d\nret.d", "DoConv :1: illegal array use", 0},
    };
    for (const auto& c : cases) {
        for (bool debugLoop : {false, true}) {
            g_VMDebuggerAttached = debugLoop;
            console.text.clear();
            Error_Reset();
            RValue r = Run(std::string(".code t\n") + c.code);
            if (c.message) {
                EXPECT_NE(console.text.find(c.message), std::string::npos) << c.code << "\n-> " << console.text;
            } else {
                EXPECT_EQ(console.text, "") << c.code;
                EXPECT_EQ(AsNumber(r), c.value) << c.code;
            }
            RValue_Release(&r);
        }
    }
    g_VMDebuggerAttached = false;
}

}  // namespace
