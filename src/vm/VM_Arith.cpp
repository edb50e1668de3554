// The typed and object-runtime forms of conv, mul, div, rem, mod, add, sub, and, or, xor, neg,
// not, shl and shr, for every operand pair the run loop does not handle inline.
#include "vm/VM_Internal.h"

#include "vm/JS_Conversion.h"
#include "vm/JS_Exception.h"
#include "vm/Argument_Convert.h"
#include "vm/VM_ArithReal.h"
#include "vm/Code_Error.h"
#include "foundation/MemoryManager.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// C_F is kept apart from C_D although both use Operand::d: PairResult accepts no float, so a float
// operand ends in an execution error.
enum Cls { C_D, C_I, C_L, C_B, C_S, C_F, C_BAD };
// R_NONE marks a pair the instruction does not accept.
enum ResultType { R_D, R_I, R_L, R_B, R_S, R_NONE };

// One decoded operand. cls tells which field holds it: d for C_D and C_F, i for C_I and C_B, l for
// C_L, s for C_S.
struct Operand {
    Cls cls = C_BAD;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    // Stands for the reference the stack slot held; ReadOperand adds none of its own.
    RefString* s = nullptr;
    // When either operand is a value, the result is written as a 16-byte value too.
    bool isValue = false;
    uint32_t kind = 0;  // kind word of a value operand
    int32_t size = 0;   // stack bytes
};

const char* OpName(uint32_t op) {
    switch (op) {
        case VMOP_CONV: return "DoConv";
        case VMOP_MUL: return "DoMul";
        case VMOP_DIV: return "DoDiv";
        case VMOP_REM: return "DoRem";
        case VMOP_MOD: return "DoMod";
        case VMOP_ADD: return "DoAdd";
        case VMOP_SUB: return "DoSub";
        case VMOP_AND: return "DoAnd";
        case VMOP_OR: return "DoOr";
        case VMOP_XOR: return "DoXor";
        case VMOP_NEG: return "DoNeg";
        case VMOP_NOT: return "DoNot";
        case VMOP_SHL: return "DoShl";
        case VMOP_SHR: return "DoShr";
        default: return "Do";
    }
}

// The order is the index into kText in ClassError, so both must change together.
enum Problem { P_ARRAY, P_PTR, P_UNDEF, P_MALFORMED };

// The message for a value operand of an unusable kind (side 1: right or only operand, 2: left).
uint8_t* ClassError(VMContext* ctx, uint32_t op, int side, Problem p) {
    static const char* const kText[] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
    // Multiply has its own wording: an array on the left reads "Variable is malformed", the same
    // array on the right "illegal array use".
    if (op == VMOP_MUL) {
        if (p == P_MALFORMED || (side == 2 && p == P_ARRAY)) return VM_Fail(ctx, "Variable is malformed");
        return VM_Fail(ctx, "%s", kText[p]);
    }
    if (op == VMOP_NOT) return VM_Fail(ctx, "DoNot :: %s", p == P_ARRAY ? "illegal array use" : "Malformed variable");
    if (op == VMOP_SHL && side == 1) return VM_Fail(ctx, "DoShl :: %s", kText[p]);
    // The general form, such as "DoAdd :1: undefined value" for an undefined right operand.
    return VM_Fail(ctx, "%s :%d: %s", OpName(op), side, kText[p]);
}

// A string where the instruction takes none: the mark depends on the instruction, the side and
// whether the string came in a value or as a string operand.
uint8_t* StringError(VMContext* ctx, uint32_t op, int side, bool inValue) {
    const char* mark = "::";
    switch (op) {
        case VMOP_SUB: mark = "::"; break;
        case VMOP_REM:
        case VMOP_DIV:
        case VMOP_MOD: mark = (side == 1 && inValue) ? ":1:" : "::"; break;
        case VMOP_AND: mark = side == 1 ? (inValue ? ":1:" : "::") : (inValue ? ":2:" : "::"); break;
        case VMOP_OR: mark = side == 1 ? (inValue ? ":1:" : "::") : ":2:"; break;
        case VMOP_XOR:
        case VMOP_SHR: mark = side == 1 ? ":1:" : ":2:"; break;
        case VMOP_SHL: mark = side == 1 ? "::" : ":2:"; break;
        case VMOP_NEG: mark = inValue ? ":1:" : "::"; break;
        case VMOP_NOT: mark = "::"; break;
        default: break;
    }
    // A string value on the left of an and, for example, reads "DoAnd :2: Execution Engine -
    // Cannot operate on string type".
    return VM_Fail(ctx, "%s %s Execution Engine - Cannot operate on string type", OpName(op), mark);
}

// Reads one operand at p by its stack type. Answers false after reporting an error.
bool ReadOperand(uint32_t type, const uint8_t* p, uint32_t op, int side, VMContext* ctx, Operand& o) {
    // Every other instruction refuses a string here, before the pair is looked at.
    // VM_ArithResultSlot repeats this rule and has to stay in step with it.
    bool stringsOk = op == VMOP_ADD || op == VMOP_MUL;
    o.size = VM_StackSlotSize(type);
    switch (type) {
        case VT_DOUBLE: o.cls = C_D; o.d = VM_Load<double>(p); return true;
        case VT_FLOAT: o.cls = C_F; o.d = VM_Load<float>(p); return true;
        case VT_INT: o.cls = C_I; o.i = VM_Load<int32_t>(p); return true;
        case VT_LONG: o.cls = C_L; o.l = VM_Load<int64_t>(p); return true;
        case VT_BOOL: o.cls = C_B; o.i = VM_Load<int32_t>(p); return true;
        case VT_STRING:
            o.s = VM_SlotString(p);
            if (!stringsOk) {
                StringError(ctx, op, side, false);
                return false;
            }
            o.cls = C_S;
            return true;
        case VT_VARIABLE: {
            RValue v = VM_Load<RValue>(p);
            o.isValue = true;
            o.kind = v.kind;
            switch (v.kind & VALUE_KIND_MASK) {
                case VALUE_REAL:
                // A bool inside a value is read as a double, so only a bool stack slot gives C_B
                // and takes part in the bool rules of PairResult.
                case VALUE_BOOL: o.cls = C_D; o.d = v.val; return true;
                case VALUE_INT32: o.cls = C_I; o.i = v.v32; return true;
                case VALUE_INT64: o.cls = C_L; o.l = v.v64; return true;
                case VALUE_STRING:
                    o.s = v.pRefString;
                    if (!stringsOk) {
                        StringError(ctx, op, side, true);
                        return false;
                    }
                    o.cls = C_S;
                    return true;
                case VALUE_ARRAY: ClassError(ctx, op, side, P_ARRAY); return false;
                case VALUE_PTR: ClassError(ctx, op, side, P_PTR); return false;
                case VALUE_UNDEFINED: ClassError(ctx, op, side, P_UNDEF); return false;
                // Object and unset values end here as well: the typed forms do not work on them,
                // the object-runtime forms do.
                default: ClassError(ctx, op, side, P_MALFORMED); return false;
            }
        }
        // An unknown slot type is not reported here. C_BAD makes PairResult answer R_NONE, and
        // Compute then raises the error.
        default: o.cls = C_BAD; return true;
    }
}

// An int64 beyond 2^53 in size can be rounded here, which happens when it is paired with a double.
double AsDouble(const Operand& o) {
    switch (o.cls) {
        case C_D:
        case C_F: return o.d;
        case C_I:
        case C_B: return o.i;
        case C_L: return static_cast<double>(o.l);
        default: return 0;
    }
}

// Doubles are range-checked before they become integers: out of range gives INT64_MIN, as the
// hardware conversion the design relied on did, but without undefined behaviour.
int64_t AsInt64(const Operand& o) {
    switch (o.cls) {
        case C_D:
        case C_F: return VM_TruncInt64(o.d, std::numeric_limits<int64_t>::min());
        case C_I:
        case C_B: return o.i;
        case C_L: return o.l;
        default: return 0;
    }
}

// Decides which pairs an instruction accepts and the type they give. Compute and
// VM_ArithResultSlot both ask it, so the computed type and the predicted one agree. Strings and
// bools are settled first, because the numeric rules at the end assume neither is present.
ResultType PairResult(uint32_t op, const Operand& l, const Operand& r) {
    Cls a = l.cls, b = r.cls;
    if (a == C_S || b == C_S) {
        if (op == VMOP_ADD && a == C_S && b == C_S) return R_S;
        // The count stands on the left: 3 * "ab" is accepted, "ab" * 3 is not, and neither is an
        // int64 count.
        if (op == VMOP_MUL && (a == C_D || a == C_I) && b == C_S) return R_S;
        return R_NONE;
    }
    if (a == C_B || b == C_B) {
        if (a == C_B && b == C_B && (op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR)) return R_B;
        // A bool slot mixes only with a double, and only for and and or; bool with int32 or int64
        // has no result.
        if ((op == VMOP_AND || op == VMOP_OR) && ((a == C_D && b == C_B) || (a == C_B && b == C_D))) return R_D;
        return R_NONE;
    }
    bool numA = a == C_D || a == C_I || a == C_L, numB = b == C_D || b == C_I || b == C_L;
    if (!numA || !numB) return R_NONE;
    // A double on either side wins. Two int32 stay int32, and what remains has an int64 on at
    // least one side and gives int64.
    if (a == C_D || b == C_D) return R_D;
    if (a == C_I && b == C_I) return R_I;
    return R_L;
}

// Keeps the low 32 bits: 2147483648 becomes -2147483648. Going through unsigned types makes the
// wrap explicit.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// type selects the field that WriteResult reads. A string in s carries a reference that passes to
// the stack slot.
struct Result {
    ResultType type = R_NONE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

// Text repeated count times; null and an error when the result could not be held.
RefString* Repeat(RefString* text, int32_t count, VMContext* ctx) {
    int64_t len = text ? text->m_Size : 0;
    // A null text, an empty text and a count of zero or less all give the empty string, not an
    // error.
    if (count <= 0 || len == 0) return RefString_Create("");
    // The product is formed at 64 bits, where two 31-bit sizes cannot overflow, so the limit is
    // tested on the true length.
    if (len * count > 0x3FFFFFFF) {
        VM_Fail(ctx, "DoMul :: Execution Error - string repetition of %d is too long", count);
        return nullptr;
    }
    RefString* r = RefString_CreateUninit(static_cast<int32_t>(len * count));
    if (r->m_pText == nullptr) return r;  // refused by the memory budget (reported)
    for (int32_t k = 0; k < count; ++k) std::memcpy(r->m_pText + k * len, text->m_pText, static_cast<size_t>(len));
    return r;
}

// Works out a typed result from two decoded operands. It releases neither operand; VM_DoArithmetic
// does that whether this succeeds or fails.
bool Compute(uint32_t op, uint32_t w, const Operand& a, const Operand& b, Result& res, VMContext* ctx) {
    ResultType rt = PairResult(op, a, b);
    res.type = rt;
    if (rt == R_NONE) {
        if (op == VMOP_SUB) VM_Fail(ctx, "DoSub:: Execution Error");
        else VM_Fail(ctx, "%s :: Execution Error", OpName(op));
        return false;
    }
    if (rt == R_S) {
        if (op == VMOP_ADD) {
            // The concatenation consumes one reference of each string, and VM_DoArithmetic
            // releases the operands' own afterwards. Without the extra references each string
            // would be released twice.
            if (a.s) a.s->AddRef();
            if (b.s) b.s->AddRef();
            res.s = RefString_ConcatConsume(a.s, b.s);
        } else {
            // A double count out of int32 range falls back to INT32_MIN, which Repeat answers with
            // the empty string.
            int32_t count = a.cls == C_D ? VM_TruncInt32(a.d, std::numeric_limits<int32_t>::min()) : a.i;
            res.s = Repeat(b.s, count, ctx);
            if (res.s == nullptr) return false;
        }
        return true;
    }
    if (rt == R_B) {
        int32_t x = a.i, y = b.i;
        // and and or take exactly 1 as true, while xor takes any nonzero value: with x = 2 and y =
        // 1, and gives 0, or gives 1 and xor gives 0.
        if (op == VMOP_AND) res.i = (x == 1 && y == 1);
        else if (op == VMOP_OR) res.i = (x == 1 || y == 1);
        else res.i = ((x != 0) != (y != 0));
        return true;
    }
    switch (op) {
        case VMOP_ADD:
        case VMOP_SUB:
        case VMOP_MUL:
            if (rt == R_D) {
                double x = AsDouble(a), y = AsDouble(b);
                res.d = op == VMOP_ADD ? x + y : op == VMOP_SUB ? x - y : x * y;
            } else {
                // Unsigned arithmetic wraps where signed overflow would be undefined. Both widths
                // are filled and the result type picks one: for int32 2147483647 + 1, l is
                // 2147483648 and i is -2147483648.
                uint64_t x = static_cast<uint64_t>(AsInt64(a)), y = static_cast<uint64_t>(AsInt64(b));
                uint64_t r = op == VMOP_ADD ? x + y : op == VMOP_SUB ? x - y : x * y;
                res.l = static_cast<int64_t>(r);
                res.i = Wrap32(res.l);
            }
            return true;
        case VMOP_DIV:
            if (rt == R_D) {
                // With a double on either side, dividing by zero is no error and gives an infinity
                // or NaN; integer pairs fail below.
                res.d = AsDouble(a) / AsDouble(b);
                return true;
            } else {
                int64_t x = AsInt64(a), y = AsInt64(b);
                if (y == 0) {
                    VM_Fail(ctx, "DoDiv :: Divide by zero");
                    return false;
                }
                if (rt == R_I) {
                    int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
                    // INT32_MIN / -1 does not fit int32, and the division would be undefined.
                    // Negating at 64 bits and wrapping gives INT32_MIN again.
                    res.i = yi == -1 ? Wrap32(-static_cast<int64_t>(xi)) : xi / yi;
                } else {
                    // The same case at 64 bits, where unsigned subtraction does the wrapping.
                    res.l = y == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x / y;
                }
            }
            return true;
        // Gives the whole quotient, not the remainder, which VMOP_MOD gives: 7 and 2 yield 3 here
        // and 1 there.
        case VMOP_REM: {
            // A double divisor counts as zero once its fraction is dropped, so 0.5 is reported as
            // a division by zero.
            bool zero = b.cls == C_D ? VM_TruncInt32(b.d, std::numeric_limits<int32_t>::min()) == 0 : AsInt64(b) == 0;
            if (zero) {
                VM_Fail(ctx, "DoRem :: Divide by zero");
                return false;
            }
            int64_t x, y;
            // An int32 divided by a double truncates the divisor at 32 bits; the other pairs work
            // at 64.
            if (a.cls == C_I && b.cls == C_D) {
                x = a.i;
                y = VM_TruncInt32(b.d, std::numeric_limits<int32_t>::min());
            } else {
                x = AsInt64(a);
                y = AsInt64(b);
            }
            if (y == 0) {  // a divisor that truncates to 0 only at 64 bits cannot occur, but stay safe
                VM_Fail(ctx, "DoRem :: Divide by zero");
                return false;
            }
            int64_t q = y == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x / y;
            // The quotient is taken on integers even for a double result: 7.5 and 2 become 7 and
            // 2, giving 3.0.
            if (rt == R_D) res.d = static_cast<double>(q);
            else if (rt == R_I) {
                int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
                res.i = yi == -1 ? Wrap32(-static_cast<int64_t>(xi)) : xi / yi;
            } else res.l = q;
            return true;
        }
        case VMOP_MOD: {
            // A double divisor closer to zero than 1e-10 is treated as zero; an integer divisor
            // has to be exactly 0.
            bool zero = b.cls == C_D ? std::fabs(b.d) < 1e-10 : AsInt64(b) == 0;
            if (zero) {
                VM_Fail(ctx, "DoMod :: Divide by zero");
                return false;
            }
            if (rt == R_D) {
                res.d = VM_RealMod(AsDouble(a), AsDouble(b));
            } else if (rt == R_I) {
                // INT32_MIN % -1 is undefined in C++, and any number modulo -1 is 0, so the
                // division is skipped. Otherwise the result takes the sign of the left operand: -7
                // and 3 give -1.
                res.i = b.i == -1 ? 0 : a.i % b.i;
            } else {
                int64_t x = AsInt64(a), y = AsInt64(b);
                res.l = y == -1 ? 0 : x % y;
            }
            return true;
        }
        case VMOP_AND:
        case VMOP_OR:
        case VMOP_XOR: {
            int64_t x, y;
            // A bool meeting a double: its integer value for and, 1 only when it is 1 for or.
            auto boolPart = [&](const Operand& o) -> int64_t {
                if (o.cls != C_B) return AsInt64(o);
                // With a bool slot holding 2, and uses 2 itself, while or uses 0 because the bool
                // is not 1.
                return op == VMOP_AND ? o.i : (o.i == 1 ? 1 : 0);
            };
            x = boolPart(a);
            y = boolPart(b);
            // The operation runs at 64 bits for all pairs. A double operand is turned into an
            // integer first and the result back into a double, so 6.0 and 3 give 2.0 for and.
            int64_t r = op == VMOP_AND ? (x & y) : op == VMOP_OR ? (x | y) : (x ^ y);
            if (rt == R_D) res.d = static_cast<double>(r);
            else {
                res.l = r;
                res.i = Wrap32(r);
            }
            return true;
        }
        case VMOP_SHL:
        case VMOP_SHR: {
            bool left = op == VMOP_SHL;
            bool logical = op == VMOP_SHR && VM_IsUnsignedShift(w);
            int64_t count = AsInt64(b);
            // The left operand chooses the width: an int32 shifted by an int32 or a double count
            // stays at 32 bits. An int32 with an int64 count takes the 64-bit path below.
            if (a.cls == C_I && (b.cls == C_I || b.cls == C_D)) {
                // 32-bit shift: the count modulo 32. The unsigned shift is logical at 32 bits.
                uint32_t c = static_cast<uint32_t>(count) & 31;
                uint32_t v = static_cast<uint32_t>(a.i);
                int32_t r32;
                double rd;
                if (left) {
                    // Shifting the unsigned copy keeps negative left operands defined. A count of
                    // 33 becomes 1, so 1 shifted left by 33 gives 2.
                    r32 = static_cast<int32_t>(v << c);
                    rd = r32;
                } else if (logical) {
                    r32 = static_cast<int32_t>(v >> c);
                    // A double result keeps the unsigned value, and an int32 result holds the same
                    // bits as signed: -1 shifted by 0 gives 4294967295.0 or -1.
                    rd = static_cast<double>(v >> c);
                } else {
                    r32 = a.i >> c;
                    rd = r32;
                }
                if (rt == R_D) res.d = rd;
                else res.i = r32;
                return true;
            }
            // 64-bit shift: the count's low 8 bits; 64 and above shift everything out.
            uint32_t c = static_cast<uint32_t>(count) & 0xFF;
            int64_t v = AsInt64(a);
            int64_t r;
            double rd;
            if (left) {
                r = c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << c);
                rd = static_cast<double>(r);
            } else if (logical) {
                uint64_t u = c >= 64 ? 0 : static_cast<uint64_t>(v) >> c;
                r = static_cast<int64_t>(u);
                // Taken from the unsigned value, so a double result does not turn negative when
                // the top bit is set.
                rd = static_cast<double>(u);
            } else {
                // An arithmetic shift fills with the sign, so shifting everything out leaves -1
                // for a negative number and 0 otherwise.
                r = c >= 64 ? (v < 0 ? -1 : 0) : v >> c;
                rd = static_cast<double>(r);
            }
            if (rt == R_D) res.d = rd;
            else {
                res.l = r;
                res.i = Wrap32(r);
            }
            return true;
        }
        default: return false;
    }
}

// Gives up the reference the popped slot held. Numbers hold none, and a null string has nothing to
// release.
void ReleaseOperandString(const Operand& o) {
    if (o.cls == C_S && o.s != nullptr) o.s->Release();
}

// Writes a result ending at end; answers the new stack pointer.
uint8_t* WriteResult(uint8_t* end, const Result& r, bool asValue, uint32_t lastValueKind) {
    if (asValue) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        uint32_t k = lastValueKind & VALUE_KIND_MASK;
        switch (r.type) {
            // A double result takes the kind of the operand that lastValueKind came from when that
            // is real or bool, and is real otherwise. A bool value holding 1 plus a double 1 is
            // therefore stored as 2.0 with kind VALUE_BOOL.
            case R_D: v.val = r.d; v.kind = (k == VALUE_REAL || k == VALUE_BOOL) ? k : VALUE_REAL; break;
            case R_I: v.v32 = r.i; v.kind = VALUE_INT32; break;
            case R_L: v.v64 = r.l; v.kind = VALUE_INT64; break;
            case R_B: v.val = r.i; v.kind = VALUE_BOOL; break;
            case R_S: v.pRefString = r.s; v.kind = VALUE_STRING; break;
            default: v.kind = VALUE_UNDEFINED; break;
        }
        // The stack grows downwards. end lies just past the popped operands, so the result is
        // placed below it and its start is the new stack pointer.
        end -= 16;
        VM_Store(end, v);
        return end;
    }
    switch (r.type) {
        case R_D: end -= 8; VM_Store(end, r.d); break;
        case R_L: end -= 8; VM_Store(end, r.l); break;
        case R_I:
        case R_B: end -= 4; VM_Store(end, r.i); break;
        // A string slot is 4 bytes and holds a handle, not a pointer; the result's reference goes
        // with it.
        case R_S: end -= 4; VM_Store<uint32_t>(end, RefString_Handle(r.s)); break;
        default: break;
    }
    return end;
}

// ---------------------------------------------------------------------------------------------
// Object-runtime forms.

struct JSOperands {
    // After ReadJS both members own what they hold, so every way out of JSBinary past the stack
    // check has to release them through finish.
    RValue left;
    RValue right;
};

// Reads the right and then the left operand as values (numbers real, bools VALUE_BOOL, string
// slots string values taking over the slot's reference). Answers the end of both.
uint8_t* ReadJS(uint32_t w, uint8_t* sp, JSOperands& o) {
    // The right operand was pushed last and so lies at sp. The left one starts where the right one
    // ends.
    uint8_t* p = VM_StackSlotToValue(&o.right, VM_Type1(w), sp);
    return VM_StackSlotToValue(&o.left, VM_Type2(w), p);
}

// The object-runtime path: both operands become values, unset ones raise a reference error, the
// rest are converted left before right, and the result is stored as a 16-byte value. On failure
// the exception is raised first, then the temporaries are released, and VM_FailException supplies
// the answer.
uint8_t* JSBinary(uint32_t op, uint32_t w, uint8_t* sp, VMContext* ctx) {
    JSOperands o;
    uint8_t* end = ReadJS(w, sp, o);
    if (end > ctx->stackStart) return VM_Fail(ctx, "%s :: Execution Error - value stack underflow", OpName(op));
    // For add, mode 1 may concatenate strings while mode 2 converts both sides to numbers.
    uint32_t mode = VM_Mode(w);
    struct Texts {
        const char *unsetL, *unsetR, *convL, *convR;
    } t{};
    switch (op) {
        case VMOP_ADD:
            if (mode == 1) t = {"could not find variable before '+' operator", "could not find variable after '+' operator",
                                "Could not convert left-hand-side of add operator to a number",
                                "Could not convert right-hand-side of add operator to a number"};
            else t = {"could not find variable before '+'", "could not find variable after '+'",
                      "Could not convert left-hand-side of add operator to a number # 2",
                      "Could not convert right-hand-side of add operator to a number # 2"};
            break;
        case VMOP_SUB: t = {"could not find variable before '-'", "could not find variable after '-'",
                            "Could not convert left-hand-side of subtraction operator to a number",
                            "Could not convert right-hand-side of subtraction operator to a number"}; break;
        case VMOP_MUL: t = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                            "Could not convert left-hand-side of '*' operator to a number",
                            "Could not convert right-hand-side of '*' operator to a number"}; break;
        case VMOP_DIV: t = {"could not find lhs variable on div", "could not find lhs variable on div",
                            "Could not convert left-hand-side of '*' operator to a number",
                            "Could not convert right-hand-side of '*' operator to a number"}; break;
        case VMOP_MOD: t = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                            "Could not convert left-hand-side of '%' operator to a number",
                            "Could not convert right-hand-side of '%' operator to a number"}; break;
        case VMOP_AND: t = {"could not find variable before '&'", "could not find variable after '&'",
                            "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"}; break;
        case VMOP_OR: t = {"could not find variable before '|'", "could not find variable after '|'",
                           "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"}; break;
        case VMOP_XOR: t = {"could not find variable before '^'", "could not find variable after '^'",
                            "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"}; break;
        case VMOP_SHL: t = {"could not find variable before '<<'", "could not find variable after '<<'",
                            "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"}; break;
        // JSMode lets only the right shifts reach this case; the instruction word tells the signed
        // from the unsigned one.
        default:
            if (VM_IsUnsignedShift(w)) t = {"could not find variable before '>>'", "could not find variable after '>>'",
                                 "DoOr - could not convert lhs expr to a number #1", "DoOr - could not convert rhs expr to a number #1"};
            else t = {"could not find variable before '>>'", "could not find variable after '>>'",
                      "DoOr - could not convert lhs expr to a number #2", "DoOr - could not convert rhs expr to a number #2"};
            break;
    }
    auto finish = [&](uint8_t* result) {
        RValue_Release(&o.left);
        RValue_Release(&o.right);
        return result;
    };
    auto throwRef = [&](const char* m) {
        JS_ThrowReferenceError(m);
        finish(nullptr);
        return VM_FailException(ctx);
    };
    // The left side is tested first, so its message is the one raised when both are unset.
    if (RValue_Kind(&o.left) == VALUE_UNSET) return throwRef(t.unsetL);
    if (RValue_Kind(&o.right) == VALUE_UNSET) return throwRef(t.unsetR);
    RValue result = RValue_MakeReal(0.0);
    // Both start undefined so that cleanup can release them even when the conversion stopped at
    // the left operand.
    RValue a = RValue_MakeUndefined(), b = RValue_MakeUndefined();
    auto cleanup = [&]() {
        RValue_Release(&a);
        RValue_Release(&b);
    };
    auto convert = [&](int (*fn)(RValue*, const RValue*), const char* ml, const char* mr) -> int {
        int s = fn(&a, &o.left);
        // JS_NO_RESULT means no exception has been raised yet, so one is raised here. Any other
        // failure is passed on without a second throw. Stopping here also keeps the right operand
        // from being converted.
        if (s == JS_NO_RESULT) { JS_ThrowTypeError(ml); return JS_EXCEPTION; }
        if (s != JS_DONE) return JS_EXCEPTION;
        s = fn(&b, &o.right);
        if (s == JS_NO_RESULT) { JS_ThrowTypeError(mr); return JS_EXCEPTION; }
        return s;
    };
    // A string must already be present on one side: "1" and 2 give "12". Without one, both
    // operands are converted to numbers, objects included.
    if (op == VMOP_ADD && mode == 1 && (RValue_IsString(&o.left) || RValue_IsString(&o.right))) {
        // Primitives other than strings convert to numbers; a string on either side concatenates.
        if (convert(F_JS_ToString, "Could not convert left-hand-side of add operator to a primitive",
                    "Could not convert right-hand-side of add operator to a primitive") != JS_DONE) {
            cleanup();
            finish(nullptr);
            return VM_FailException(ctx);
        }
        // The concatenation consumes a reference of each string, and cleanup releases the ones a
        // and b hold, so each needs one more.
        if (a.pRefString) a.pRefString->AddRef();
        if (b.pRefString) b.pRefString->AddRef();
        RefString* s = RefString_ConcatConsume(a.pRefString, b.pRefString);
        cleanup();
        finish(nullptr);
        // The result takes 16 bytes whatever the operands took, so two int slots of 8 bytes
        // together leave the stack 8 bytes deeper.
        end -= 16;
        RValue v;
        v.v64 = 0;
        v.pRefString = s;
        v.flags = 0;
        v.kind = VALUE_STRING;
        VM_Store(end, v);
        return end;
    }
    bool integer = op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR || op == VMOP_SHL || op == VMOP_SHR;
    int status;
    if (!integer) status = convert(F_JS_ToNumber, t.convL, t.convR);
    else if (op == VMOP_SHR && VM_IsUnsignedShift(w)) status = convert(JS_ToUint32, t.convL, t.convR);
    else if (op == VMOP_SHR) {
        // A signed right shift converts its sides differently, the value to a signed and the count
        // to an unsigned number, so it cannot use convert, which applies one function to both.
        status = JS_ToInt32(&a, &o.left);
        if (status == JS_NO_RESULT) { JS_ThrowTypeError(t.convL); status = JS_EXCEPTION; }
        if (status == JS_DONE) {
            status = JS_ToUint32(&b, &o.right);
            if (status == JS_NO_RESULT) { JS_ThrowTypeError(t.convR); status = JS_EXCEPTION; }
        }
    } else status = convert(JS_ToInt32, t.convL, t.convR);
    if (status != JS_DONE) {
        cleanup();
        finish(nullptr);
        return VM_FailException(ctx);
    }
    double x = a.val, y = b.val;
    double r = 0;
    switch (op) {
        case VMOP_ADD: r = x + y; break;
        case VMOP_SUB: r = x - y; break;
        case VMOP_MUL: r = x * y; break;
        // Dividing by zero gives an infinity or NaN here, also for two integers, unlike the typed
        // form.
        case VMOP_DIV: r = x / y; break;
        case VMOP_MOD:
            // An infinite dividend or a zero divisor gives NaN, while an infinite divisor returns
            // x unchanged: 5 modulo infinity is 5. Returning x for zero keeps the sign of -0.
            if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) r = JS_NaN();
            else if (std::isinf(y) || x == 0) r = x;
            else r = std::fmod(x, y);
            break;
        case VMOP_AND: r = static_cast<int32_t>(static_cast<int64_t>(x) & static_cast<int64_t>(y)); break;
        case VMOP_OR: r = static_cast<int32_t>(static_cast<int64_t>(x) | static_cast<int64_t>(y)); break;
        case VMOP_XOR: r = static_cast<int32_t>(static_cast<int64_t>(x) ^ static_cast<int64_t>(y)); break;
        // The shift is done on unsigned 32 bits with the count modulo 32, then read as signed: 1
        // shifted by 31 gives -2147483648, and by 33 gives 2.
        case VMOP_SHL: r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)) << (static_cast<uint32_t>(static_cast<int64_t>(y)) & 31)); break;
        default:
            // The result stays unsigned: -1 converts to 4294967295, and a shift by 0 stores that
            // number.
            if (VM_IsUnsignedShift(w)) r = static_cast<uint32_t>(static_cast<int64_t>(x)) >> (static_cast<uint32_t>(static_cast<int64_t>(y)) & 31);
            else r = static_cast<int32_t>(static_cast<int64_t>(x)) >> (static_cast<uint32_t>(static_cast<int64_t>(y)) & 31);
            break;
    }
    cleanup();
    finish(nullptr);
    result.val = r;
    end -= 16;
    VM_Store(end, result);
    return end;
}

// Tells which instructions take the object-runtime form in a given mode. VM_DoArithmetic and
// VM_ArithResultSlot both use it, so the predicted slot matches the path taken. VMOP_REM has no
// object form and stays typed in every mode.
bool JSMode(uint32_t op, uint32_t mode) {
    switch (op) {
        case VMOP_ADD: return mode == 1 || mode == 2;
        case VMOP_SUB:
        case VMOP_MUL:
        case VMOP_DIV:
        case VMOP_MOD: return mode == 1;
        case VMOP_AND:
        case VMOP_OR:
        case VMOP_XOR:
        case VMOP_SHL:
        case VMOP_SHR: return mode != 0;
        default: return false;
    }
}

// Created on the first call and kept for the life of the process, since each text conversion needs
// it.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Text to number by the C library's rules, independent of the process locale.
double TextToDouble(const char* text) { return text ? strtod_l(text, nullptr, CLocale()) : 0.0; }
// Reads base 10 and stops at the first character that does not fit: "12abc" gives 12, "abc" gives
// 0. "0x10" gives 0 here but 16 in TextToDouble, as strtod accepts hexadecimal. Numbers out of
// range stop at the int64 limits.
int64_t TextToInt64(const char* text) { return text ? strtoll_l(text, nullptr, 10, CLocale()) : 0; }

// Number to text, always with a '.' decimal point.
RefString* FormatText(const char* format, double d) {
    char buffer[64];
    // uselocale changes the calling thread only. The old locale is put back before returning, so
    // the rest of the program keeps its own number format.
    locale_t old = uselocale(CLocale());
    std::snprintf(buffer, sizeof buffer, format, d);
    uselocale(old);
    return RefString_Create(buffer);
}

}  // namespace

// Answers the slot type an instruction would leave, without running it, or -1 when the operand
// types cannot work. t1 is the right operand and t2 the left, as in the instruction word. Two ints
// under add give VT_INT; an int with a float gives -1.
int32_t VM_ArithResultSlot(uint32_t op, uint32_t w, uint32_t t1, uint32_t t2) {
    if (JSMode(op, VM_Mode(w))) return VT_VARIABLE;
    if (t1 > VT_STRING || t2 > VT_STRING) return -1;
    // A value's kind is known only at run time, so this answer does not promise success: an
    // undefined value still fails when the instruction runs.
    if (t1 == VT_VARIABLE || t2 == VT_VARIABLE) return VT_VARIABLE;
    auto cls = [](uint32_t t) {
        switch (t) {
            case VT_DOUBLE: return C_D;
            case VT_FLOAT: return C_F;
            case VT_INT: return C_I;
            case VT_LONG: return C_L;
            case VT_BOOL: return C_B;
            // Only VT_STRING is left here: values and types above VT_STRING were answered earlier.
            default: return C_S;
        }
    };
    Operand left, right;
    left.cls = cls(t2);
    right.cls = cls(t1);
    // Strings are refused by every instruction but add and mul before the pair is looked at.
    if ((left.cls == C_S || right.cls == C_S) && op != VMOP_ADD && op != VMOP_MUL) return -1;
    switch (PairResult(op, left, right)) {
        case R_D: return VT_DOUBLE;
        case R_I: return VT_INT;
        case R_L: return VT_LONG;
        case R_B: return VT_BOOL;
        case R_S: return VT_STRING;
        default: return -1;
    }
}

// Runs one two-operand instruction and answers the new stack pointer, or null after a typed error
// has been reported. The object-runtime form is tried first; otherwise the operands are decoded,
// computed and replaced by the result.
uint8_t* VM_DoArithmetic(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t op = VM_Operation(w);
    if (JSMode(op, VM_Mode(w))) return JSBinary(op, w, sp, ctx);
    Operand right, left;
    uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
    // Both slots must lie below the stack's start before either is read, because the operand types
    // come from the instruction and not from the stack.
    if (sp + VM_StackSlotSize(t1) + VM_StackSlotSize(t2) > ctx->stackStart)
        return VM_Fail(ctx, "%s :: Execution Error - value stack underflow", OpName(op));
    if (!ReadOperand(t1, sp, op, 1, ctx, right)) return nullptr;
    if (!ReadOperand(t2, sp + right.size, op, 2, ctx, left)) return nullptr;
    Result r;
    bool ok = Compute(op, w, left, right, r, ctx);
    // Released on success and failure alike. A string result has its own reference, so it outlives
    // its operands.
    ReleaseOperandString(left);
    ReleaseOperandString(right);
    if (!ok) return nullptr;
    uint8_t* end = sp + right.size + left.size;
    // The left operand's kind wins when both are values; the right one counts only when the left
    // is a plain slot.
    uint32_t lastKind = left.isValue ? left.kind : right.kind;
    return WriteResult(end, r, left.isValue || right.isValue, lastKind);
}

// Pops one slot into a value and answers the address after it. No reference is added: the value
// takes over the one the slot held, so the caller must release the value or store it again.
uint8_t* VM_StackSlotToValue(RValue* v, uint32_t type, uint8_t* sp) {
    v->v64 = 0;
    v->flags = 0;
    switch (type) {
        case VT_DOUBLE: v->val = VM_Load<double>(sp); v->kind = VALUE_REAL; return sp + 8;
        case VT_FLOAT: v->val = VM_Load<float>(sp); v->kind = VALUE_REAL; return sp + 4;
        case VT_INT: v->val = VM_Load<int32_t>(sp); v->kind = VALUE_REAL; return sp + 4;
        // Every number slot becomes a real for the object runtime, so an int64 beyond 2^53 in size
        // can lose its lowest digits.
        case VT_LONG: v->val = static_cast<double>(VM_Load<int64_t>(sp)); v->kind = VALUE_REAL; return sp + 8;
        case VT_BOOL: v->val = VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0; v->kind = VALUE_BOOL; return sp + 4;
        case VT_VARIABLE: *v = VM_Load<RValue>(sp); return sp + 16;
        case VT_STRING: v->pRefString = VM_SlotString(sp); v->kind = VALUE_STRING; return sp + 4;
        // An unknown type consumes nothing and gives undefined.
        default: v->kind = VALUE_UNDEFINED; return sp;
    }
}

// ---------------------------------------------------------------------------------------------
// neg and not.

uint8_t* DoNeg(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t t = VM_Type1(w);
    uint32_t mode = VM_Mode(w);
    if (sp + VM_StackSlotSize(t) > ctx->stackStart) return VM_Fail(ctx, "DoNeg :: Execution Error - value stack underflow");
    // Both modes convert to a number and leave a 16-byte real; mode 1 negates it, mode 2 keeps it
    // as it is.
    if (mode == 1 || mode == 2) {
        RValue v, n = RValue_MakeUndefined();
        uint8_t* end = VM_StackSlotToValue(&v, t, sp);
        if (RValue_Kind(&v) == VALUE_UNSET) {
            JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
            return VM_FailException(ctx);
        }
        int s = F_JS_ToNumber(&n, &v);
        // Released before the status is looked at, so the success and error paths share one
        // release.
        RValue_Release(&v);
        if (s != JS_DONE) {
            RValue_Release(&n);
            if (s == JS_NO_RESULT) JS_ThrowTypeError("Unary - could not convert expr to a number");
            return VM_FailException(ctx);
        }
        double d = n.val;
        RValue_Release(&n);
        if (mode == 1) d = std::isnan(d) ? JS_NaN() : -d;
        end -= 16;
        VM_Store(end, RValue_MakeReal(d));
        return end;
    }
    switch (t) {
        // Subtracting from -0.0 gives the same as a sign change, also for zero: 0.0 becomes -0.0,
        // where 0.0 - 0.0 would stay positive.
        case VT_DOUBLE: VM_Store(sp, -0.0 - VM_Load<double>(sp)); return sp;
        case VT_FLOAT: VM_Store(sp, -0.0f - VM_Load<float>(sp)); return sp;
        case VT_INT:
        // The negation is done at 64 bits, since INT32_MIN has no positive int32; it wraps back to
        // INT32_MIN.
        case VT_BOOL: VM_Store(sp, Wrap32(-static_cast<int64_t>(VM_Load<int32_t>(sp)))); return sp;
        case VT_LONG: VM_Store(sp, static_cast<int64_t>(0 - static_cast<uint64_t>(VM_Load<int64_t>(sp)))); return sp;
        case VT_STRING: return StringError(ctx, VMOP_NEG, 1, false);
        case VT_VARIABLE: {
            RValue v = VM_Load<RValue>(sp);
            switch (v.kind & VALUE_KIND_MASK) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = -0.0 - v.val; break;
                case VALUE_INT32: v.v32 = Wrap32(-static_cast<int64_t>(v.v32)); break;
                case VALUE_INT64: v.v64 = static_cast<int64_t>(0 - static_cast<uint64_t>(v.v64)); break;
                case VALUE_STRING: return StringError(ctx, VMOP_NEG, 1, true);
                case VALUE_ARRAY: return ClassError(ctx, VMOP_NEG, 1, P_ARRAY);
                case VALUE_PTR: return ClassError(ctx, VMOP_NEG, 1, P_PTR);
                case VALUE_UNDEFINED: return ClassError(ctx, VMOP_NEG, 1, P_UNDEF);
                default: return ClassError(ctx, VMOP_NEG, 1, P_MALFORMED);
            }
            // Only the payload has changed; the kind and flags written back are those that were
            // read.
            VM_Store(sp, v);
            return sp;
        }
        default: return sp;
    }
}

uint8_t* DoNot(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t t = VM_Type1(w);
    uint32_t mode = VM_Mode(w);
    if (sp + VM_StackSlotSize(t) > ctx->stackStart) return VM_Fail(ctx, "DoNot :: Execution Error - value stack underflow");
    if (mode == 1 || mode == 2) {
        RValue v;
        uint8_t* end = VM_StackSlotToValue(&v, t, sp);
        if (RValue_Kind(&v) == VALUE_UNSET) {
            JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not");
            return VM_FailException(ctx);
        }
        // Mode 1 is the logical not and leaves a 4-byte 0 or 1. Mode 2 is the bitwise not and
        // leaves a 16-byte real, so the two modes differ in stack depth afterwards.
        if (mode == 1) {
            bool b = JS_ToBoolean(&v);
            RValue_Release(&v);
            end -= 4;
            VM_Store<int32_t>(end, b ? 0 : 1);
            return end;
        }
        RValue n = RValue_MakeUndefined();
        int s = JS_ToInt32(&n, &v);
        RValue_Release(&v);
        if (s != JS_DONE) {
            RValue_Release(&n);
            if (s == JS_NO_RESULT) JS_ThrowTypeError("Unary ~ could not convert expr to a number");
            return VM_FailException(ctx);
        }
        int32_t i = static_cast<int32_t>(n.val);
        RValue_Release(&n);
        end -= 16;
        // The complement is taken on int32 and stored as a real: 5 gives -6.
        VM_Store(end, RValue_MakeReal(static_cast<double>(~i)));
        return end;
    }
    switch (t) {
        case VT_DOUBLE:
            // The double is complemented as an int64 and converted back, so 5.0 gives -6.0.
            VM_Store(sp, static_cast<double>(~VM_TruncInt64(VM_Load<double>(sp), std::numeric_limits<int64_t>::min())));
            return sp;
        case VT_FLOAT:
            VM_Store(sp, static_cast<float>(~VM_TruncInt32(VM_Load<float>(sp), std::numeric_limits<int32_t>::min())));
            return sp;
        case VT_INT: VM_Store(sp, ~VM_Load<int32_t>(sp)); return sp;
        case VT_LONG: VM_Store(sp, ~VM_Load<int64_t>(sp)); return sp;
        // A bool slot is inverted logically, so any nonzero value gives 0.
        case VT_BOOL: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); return sp;
        case VT_STRING: return StringError(ctx, VMOP_NOT, 1, false);
        case VT_VARIABLE: {
            RValue v = VM_Load<RValue>(sp);
            switch (v.kind & VALUE_KIND_MASK) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = static_cast<double>(~VM_TruncInt64(v.val, std::numeric_limits<int64_t>::min())); break;
                case VALUE_INT32: v.v32 = ~v.v32; break;
                case VALUE_INT64: v.v64 = ~v.v64; break;
                case VALUE_STRING: return StringError(ctx, VMOP_NOT, 1, true);
                case VALUE_ARRAY: return ClassError(ctx, VMOP_NOT, 1, P_ARRAY);
                // Pointers and undefined values share this message; unlike neg, not has no
                // separate text for them.
                default: return ClassError(ctx, VMOP_NOT, 1, P_MALFORMED);
            }
            VM_Store(sp, v);
            return sp;
        }
        default: return sp;
    }
}

// ---------------------------------------------------------------------------------------------
// conv.

uint8_t* DoConv(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    // For conv the first type is the source and the second the target, not a right and a left
    // operand.
    uint32_t from = VM_Type1(w), to = VM_Type2(w);
    if (sp + VM_StackSlotSize(from) > ctx->stackStart) return VM_Fail(ctx, "DoConv :: Execution Error - value stack underflow");
    // The object form has two results: a 4-byte 0 or 1 for a conversion to bool, otherwise a
    // 16-byte real.
    if (VM_ConvIsObjectForm(w)) {
        RValue v;
        uint8_t* end = VM_StackSlotToValue(&v, from, sp);
        if (VM_ConvToBool(w)) {
            if (RValue_Kind(&v) == VALUE_UNSET) {
                JS_ThrowReferenceError("could not find lhs variable on conv");
                return VM_FailException(ctx);
            }
            bool b = JS_ToBoolean(&v);
            RValue_Release(&v);
            end -= 4;
            VM_Store<int32_t>(end, b ? 1 : 0);
            return end;
        }
        RValue n = RValue_MakeUndefined();
        int s = F_JS_ToNumber(&n, &v);
        RValue_Release(&v);
        if (s != JS_DONE) {
            RValue_Release(&n);
            if (s == JS_NO_RESULT) JS_ThrowTypeError("DoConv - could not convert expr to a number");
            return VM_FailException(ctx);
        }
        end -= 16;
        VM_Store(end, RValue_MakeReal(n.val));
        return end;
    }
    if (from > VT_STRING || to > VT_STRING) return VM_Fail(ctx, "DoConv :: Execution Error");

    // The source as one of double, float, int32, int64, bool, string.
    uint32_t cls = from;
    // cls names which of these locals holds the source. Values are unpacked into the same set, so
    // the target switch below does not care whether a number came from a slot or a value.
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
    uint32_t valueKind = 0;
    // The address just past the source. Each target is written so that it ends here, whatever its
    // size.
    uint8_t* end = sp + VM_StackSlotSize(from);
    switch (from) {
        case VT_DOUBLE: d = VM_Load<double>(sp); break;
        case VT_FLOAT: f = VM_Load<float>(sp); break;
        case VT_INT:
        case VT_BOOL: i = VM_Load<int32_t>(sp); break;
        case VT_LONG: l = VM_Load<int64_t>(sp); break;
        case VT_STRING: s = VM_SlotString(sp); break;
        case VT_VARIABLE: {
            RValue v = VM_Load<RValue>(sp);
            valueKind = v.kind & VALUE_KIND_MASK;
            switch (valueKind) {
                case VALUE_REAL:
                case VALUE_BOOL: cls = VT_DOUBLE; d = v.val; break;
                case VALUE_STRING: cls = VT_STRING; s = v.pRefString; break;
                case VALUE_UNDEFINED:
                // Undefined and null are no error here: they are taken as a bool from v32.
                case VALUE_NULL: cls = VT_BOOL; i = v.v32; break;
                case VALUE_INT32: cls = VT_INT; i = v.v32; break;
                case VALUE_INT64: cls = VT_LONG; l = v.v64; break;
                case VALUE_UNSET:
                    JS_ThrowReferenceError("DoConv :1: Could not find variable");
                    return VM_FailException(ctx);
                default: {
                    if (valueKind == VALUE_ARRAY) VM_Error(ctx, "DoConv :1: illegal array use");
                    else if (valueKind == VALUE_PTR) VM_Error(ctx, "DoConv :1: illegal pointer use");
                    else VM_Error(ctx, "DoConv :1: Malformed variable");
                    // VM_Error can return with the code still running, and then the conversion
                    // goes on below. A value target has no such fallback and fails.
                    if (ctx->stopped || to == VT_VARIABLE) {
                        if (!ctx->stopped) VM_Fail(ctx, "DoConv :: Execution Error");
                        return nullptr;
                    }
                    // Errors that did not stop the code: convert as a built-in argument would.
                    uint8_t* out = end;
                    switch (to) {
                        case VT_DOUBLE: out -= 8; VM_Store(out, Argument_GetReal(&v, 0)); break;
                        case VT_FLOAT: out -= 4; VM_Store(out, Argument_GetFloat(&v, 0)); break;
                        case VT_INT: out -= 4; VM_Store(out, Argument_GetInt32(&v, 0)); break;
                        case VT_LONG: out -= 8; VM_Store(out, Argument_GetInt64(&v, 0)); break;
                        case VT_BOOL: out -= 4; VM_Store<int32_t>(out, Argument_GetBool(&v, 0) ? 1 : 0); break;
                        default: {
                            char* base = nullptr;
                            char* cursor = nullptr;
                            int32_t cap = 0;
                            // The buffer starts empty and grows as needed. For a kind that shows
                            // no text base stays null, hence the "" on the next line.
                            RValue_ToText(&cursor, &base, &cap, &v);
                            out = VM_PushString(out, RefString_Create(base ? base : ""));
                            MEM_FREE(base);
                            break;
                        }
                    }
                    // The conversions above read v, so its reference is given up only after the
                    // result is stored.
                    RValue_Release(&v);
                    return out;
                }
            }
            break;
        }
        default: break;
    }

    uint8_t* out = end;
    const char* text = s ? s->m_pText : nullptr;
    // Numeric and bool targets call this once the text has been read. Value and string targets do
    // not, because they pass the slot's reference on.
    auto dropString = [&]() {
        if (s) s->Release();
    };
    switch (to) {
        case VT_DOUBLE: {
            // A bool counts as 0 or 1 whatever nonzero integer the slot holds, while an int keeps
            // its number. Text that is null or does not start with a number gives 0.
            double r = cls == VT_DOUBLE ? d : cls == VT_FLOAT ? f : (cls == VT_INT || cls == VT_BOOL) ? (cls == VT_BOOL ? (i != 0) : i)
                     : cls == VT_LONG ? static_cast<double>(l) : TextToDouble(text);
            if (cls == VT_STRING) dropString();
            out -= 8;
            VM_Store(out, r);
            break;
        }
        case VT_FLOAT: {
            float r = cls == VT_DOUBLE ? static_cast<float>(d) : cls == VT_FLOAT ? f
                    : cls == VT_INT ? static_cast<float>(i) : cls == VT_BOOL ? (i != 0 ? 1.0f : 0.0f)
                    : cls == VT_LONG ? static_cast<float>(l) : static_cast<float>(TextToDouble(text));
            if (cls == VT_STRING) dropString();
            out -= 4;
            VM_Store(out, r);
            break;
        }
        case VT_INT: {
            // Text is read at 64 bits and then wrapped, so "4294967297" gives 1, and an int64 is
            // wrapped the same way. A double or float out of range gives INT32_MIN instead.
            int32_t r = cls == VT_DOUBLE ? VM_TruncInt32(d, std::numeric_limits<int32_t>::min())
                      : cls == VT_FLOAT ? VM_TruncInt32(f, std::numeric_limits<int32_t>::min())
                      : cls == VT_INT ? i : cls == VT_BOOL ? (i != 0) : cls == VT_LONG ? Wrap32(l)
                      : Wrap32(TextToInt64(text));
            if (cls == VT_STRING) dropString();
            out -= 4;
            VM_Store(out, r);
            break;
        }
        case VT_LONG: {
            int64_t r = cls == VT_DOUBLE ? VM_TruncInt64(d, std::numeric_limits<int64_t>::min())
                      : cls == VT_FLOAT ? VM_TruncInt64(f, std::numeric_limits<int64_t>::min())
                      : cls == VT_INT ? i : cls == VT_BOOL ? (i != 0) : cls == VT_LONG ? l
                      : TextToInt64(text);  // converted at 64 bits
            if (cls == VT_STRING) dropString();
            out -= 8;
            VM_Store(out, r);
            break;
        }
        case VT_BOOL: {
            // Each type has its own test: real numbers must exceed 0.5, integers must be positive,
            // so -1 is false, and a string must be exactly "true", so "1" is false.
            int32_t r = cls == VT_DOUBLE ? d > 0.5 : cls == VT_FLOAT ? f > 0.5f : cls == VT_INT ? i > 0
                      : cls == VT_BOOL ? i != 0 : cls == VT_LONG ? l > 0 : (text && std::strcmp(text, "true") == 0);
            if (cls == VT_STRING) dropString();
            out -= 4;
            VM_Store(out, r);
            break;
        }
        case VT_VARIABLE: {
            RValue v;
            v.v64 = 0;
            v.flags = 0;
            v.kind = VALUE_REAL;
            // All number types become reals, so an int32 or int64 kind does not survive a
            // conversion to a value.
            switch (cls) {
                case VT_DOUBLE: v.val = d; break;
                case VT_FLOAT: v.val = f; break;
                case VT_INT: v.val = i; break;
                case VT_LONG: v.val = static_cast<double>(l); break;
                case VT_BOOL: v.val = i != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
                default: v.pRefString = s; v.kind = VALUE_STRING; break;  // the reference moves
            }
            out -= 16;
            VM_Store(out, v);
            break;
        }
        default: {
            RefString* r;
            char buffer[64];
            switch (cls) {
                // "%g" keeps six significant digits: 0.1 gives "0.1", but 1234567 gives
                // "1.23457e+06". Integers are printed in full below.
                case VT_DOUBLE: r = FormatText("%g", d); break;
                case VT_FLOAT: r = FormatText("%g", f); break;
                case VT_INT:
                    std::snprintf(buffer, sizeof buffer, "%d", i);
                    r = RefString_Create(buffer);
                    break;
                case VT_LONG:
                    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(l));
                    r = RefString_Create(buffer);
                    break;
                case VT_BOOL: r = RefString_Create(i != 0 ? "true" : "false"); break;
                default: r = s; s = nullptr; break;  // string to string: the reference moves
            }
            out = VM_PushString(out, r);
            break;
        }
    }
    return out;
}

// Uses the quotient method when it reports a result, and fmod for the pairs it declines.
double VM_RealModByQuotientOrFmod(double x, double y) {
    double r;
    if (VM_RealModByQuotient(x, y, &r)) return r;
    return std::fmod(x, y);
}
