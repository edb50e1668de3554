// The comparison instruction (set) and the discard instruction (popz, and break words).
#include "vm/VM_Internal.h"

#include "vm/JS_Conversion.h"
#include "vm/JS_Exception.h"
#include "vm/JS_Hooks.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// K_L also carries the identities of arrays, pointers and objects, and K_BAD stands for a slot
// type that ReadCmp has no case for.
enum CmpCls { K_D, K_I, K_L, K_B, K_S, K_F, K_UNDEF, K_BAD };

// Only the field that belongs to cls holds a value: d for K_D and K_F, l for the integer classes,
// s for K_S.
struct CmpOperand {
    CmpCls cls = K_BAD;
    double d = 0;
    int64_t l = 0;  // int32, int64, bool, and pointer-like identities
    RefString* s = nullptr;
    // Tells ReleaseCmp to drop the string reference that came off the stack.
    bool ownsString = false;
    // Bytes the slot takes on the stack; DoSet finds the left operand and the result's place with
    // it.
    int32_t size = 0;
};

// Answers false only for a variable of unknown kind, after reporting it. An unknown slot type
// still answers true with K_BAD, and TypedCompare then treats the pair as unequal.
bool ReadCmp(uint32_t type, const uint8_t* p, int side, VMContext* ctx, CmpOperand& o) {
    o.size = VM_StackSlotSize(type);
    switch (type) {
        case VT_DOUBLE: o.cls = K_D; o.d = VM_Load<double>(p); return true;
        case VT_FLOAT: o.cls = K_F; o.d = VM_Load<float>(p); return true;
        case VT_INT: o.cls = K_I; o.l = VM_Load<int32_t>(p); return true;
        case VT_LONG: o.cls = K_L; o.l = VM_Load<int64_t>(p); return true;
        case VT_BOOL: o.cls = K_B; o.l = VM_Load<int32_t>(p); return true;
        case VT_STRING: o.cls = K_S; o.s = VM_SlotString(p); o.ownsString = true; return true;
        case VT_VARIABLE: {
            RValue v = VM_Load<RValue>(p);
            switch (v.kind & VALUE_KIND_MASK) {
                case VALUE_REAL:
                // A bool held in a variable becomes a plain number here, so it skips the special
                // rules that TypedCompare has for a VT_BOOL slot.
                case VALUE_BOOL: o.cls = K_D; o.d = v.val; return true;
                case VALUE_STRING: o.cls = K_S; o.s = v.pRefString; o.ownsString = true; return true;
                // Arrays, pointers and objects compare by identity: the whole pointer here, so
                // two different records never compare equal.
                case VALUE_ARRAY:
                case VALUE_PTR:
                case VALUE_OBJECT: o.cls = K_L; o.l = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.ptr)); return true;
                case VALUE_INT32: o.cls = K_I; o.l = v.v32; return true;
                case VALUE_INT64: o.cls = K_L; o.l = v.v64; return true;
                case VALUE_UNDEFINED: o.cls = K_UNDEF; return true;
                default: VM_Fail(ctx, "DoSet :%d: Malformed variable", side); return false;
            }
        }
        default: o.cls = K_BAD; return true;
    }
}

// Call it after the comparison, which reads the text. Clearing s makes a second call harmless.
void ReleaseCmp(CmpOperand& o) {
    if (o.ownsString && o.s) o.s->Release();
    o.s = nullptr;
}

// d is left minus right, and anything within eps of zero counts as equal. With eps 0.001 and d
// 0.0005, CMP_EQ, CMP_LE and CMP_GE hold while CMP_LT and CMP_GT don't. A NaN difference fails
// each test, CMP_NE included.
bool FromDifference(uint32_t kind, double d, double eps) {
    switch (kind) {
        case CMP_LT: return d < -eps;
        case CMP_LE: return d <= eps;
        case CMP_EQ: return d >= -eps && d <= eps;
        case CMP_NE: return d < -eps || d > eps;
        case CMP_GE: return d >= -eps;
        case CMP_GT: return d > eps;
        default: return false;
    }
}

// Integers compare exactly (the difference of two int32 or int64 operands may not fit).
bool FromOrder(uint32_t kind, int order) {
    switch (kind) {
        case CMP_LT: return order < 0;
        case CMP_LE: return order <= 0;
        case CMP_EQ: return order == 0;
        case CMP_NE: return order != 0;
        case CMP_GE: return order >= 0;
        case CMP_GT: return order > 0;
        default: return false;
    }
}

bool IsInt(CmpCls c) { return c == K_I || c == K_L || c == K_B; }

bool TypedCompare(uint32_t kind, const CmpOperand& a, const CmpOperand& b) {
    double eps = g_ComparisonEpsilon;
    CmpCls x = a.cls, y = b.cls;
    if (x == K_D && y == K_D) return FromDifference(kind, a.d - b.d, eps);
    if (x == K_D && (y == K_I)) return FromDifference(kind, a.d - static_cast<double>(b.l), eps);
    if (x == K_I && y == K_D) return FromDifference(kind, static_cast<double>(a.l) - b.d, eps);
    // A double holds 53 significant bits, so a large int64 could be rounded before the
    // subtraction. Where long double is wider, 2^53 + 1 against 2^53 gives 1 instead of 0.
    if (x == K_D && y == K_L) return FromDifference(kind, static_cast<double>(static_cast<long double>(a.d) - static_cast<long double>(b.l)), eps);
    if (x == K_L && y == K_D) return FromDifference(kind, static_cast<double>(static_cast<long double>(a.l) - static_cast<long double>(b.d)), eps);
    // A bool against an int64 is kept out and falls through to the last line, where the pair
    // counts as unequal.
    if (IsInt(x) && IsInt(y) && !((x == K_B && y == K_L) || (x == K_L && y == K_B)))
        return FromOrder(kind, a.l < b.l ? -1 : a.l > b.l ? 1 : 0);
    if ((x == K_D && y == K_B) || (x == K_B && y == K_D)) {
        // The difference truncated to an integer (so 0.5 equals false); the sign is kept for
        // differences beyond the int32 range.
        double d = (x == K_D ? a.d : static_cast<double>(a.l)) - (y == K_D ? b.d : static_cast<double>(b.l));
        if (std::isnan(d)) return false;
        // For example, 1.7 against true leaves 0.7, which truncates to 0 and is equal; 2.0 against
        // true leaves 1 and is greater.
        return FromDifference(kind, std::trunc(d), eps);
    }
    // A string counts as 1 when its pointer is set and 0 when it is null, whatever the text says:
    // true against "false" gives 1 - 1, so they are equal.
    if (x == K_B && y == K_S) return FromDifference(kind, static_cast<double>(a.l - (b.s != nullptr ? 1 : 0)), eps);
    if (x == K_S && y == K_B) return FromDifference(kind, static_cast<double>((a.s != nullptr ? 1 : 0) - b.l), eps);
    if (x == K_S && y == K_S) {
        // A null string and a string without text both compare as empty text.
        const char* p = a.s && a.s->m_pText ? a.s->m_pText : "";
        const char* q = b.s && b.s->m_pText ? b.s->m_pText : "";
        int c = std::strcmp(p, q);  // compares bytes as unsigned
        return FromOrder(kind, c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    // Pairs with no rule above, such as a string and a number, are unequal and have no order.
    return kind == CMP_NE;
}

// The right operand lies at sp and the left one above it, as in DoSet. Once both are loaded, each
// way out goes through done or fail, so that both values are released exactly once.
uint8_t* JSCompare(uint32_t w, uint8_t* sp, VMContext* ctx) {
    uint32_t kind = VM_Mode(w);
    RValue right, left;
    uint8_t* p = VM_StackSlotToValue(&right, VM_Type1(w), sp);
    uint8_t* end = VM_StackSlotToValue(&left, VM_Type2(w), p);
    if (end > ctx->stackStart) return VM_Fail(ctx, "DoSet :: Execution Error - value stack underflow");
    auto done = [&](bool r) {
        RValue_Release(&left);
        RValue_Release(&right);
        // The 4-byte answer takes the highest bytes of the space the operands held: if they took
        // 32 bytes, it lands at sp + 28.
        uint8_t* out = end - 4;
        VM_Store<int32_t>(out, r ? 1 : 0);
        return out;
    };
    auto fail = [&]() {
        RValue_Release(&left);
        RValue_Release(&right);
        return VM_FailException(ctx);
    };
    bool unsetL = RValue_Kind(&left) == VALUE_UNSET, unsetR = RValue_Kind(&right) == VALUE_UNSET;
    // The range test needs the four relational kinds to stay next to each other in the
    // enumeration.
    if (kind >= CMP_JS_LT && kind <= CMP_JS_GE) {
        if (unsetL || unsetR) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
            return fail();
        }
        RValue result = RValue_MakeUndefined();
        // All four relations come from one "less than": a > b is b < a, a <= b is not (b < a), and
        // a >= b is not (a < b). For 3 <= 5 it asks whether 5 < 3, gets 0, and answers true.
        int s = (kind == CMP_JS_LT || kind == CMP_JS_GE) ? JS_Compare(&result, &left, &right, true)
                                                         : JS_Compare(&result, &right, &left, false);
        if (s != JS_DONE) return fail();
        bool r = false;
        // Undefined means the operands have no order, as with NaN. Without this test the negated
        // forms, <= and >=, would turn it into true.
        if (RValue_Kind(&result) != VALUE_UNDEFINED)
            r = (kind == CMP_JS_LT || kind == CMP_JS_GT) ? result.val != 0.0 : result.val == 0.0;
        RValue_Release(&result);
        return done(r);
    }
    if (kind == CMP_JS_IN) {
        if (unsetL) { JS_ThrowReferenceError("could not find variable before 'in'"); return fail(); }
        if (unsetR) { JS_ThrowReferenceError("could not find variable after 'in'"); return fail(); }
        if (RValue_Kind(&right) != VALUE_OBJECT) {
            JS_ThrowTypeError("right-hand side of in operator must be an object");
            return fail();
        }
        RValue name = RValue_MakeUndefined();
        int s = F_JS_ToString(&name, &left);
        if (s == JS_NO_RESULT) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
        if (s != JS_DONE) {
            RValue_Release(&name);
            return fail();
        }
        bool found = false;
        int status = JS_DONE;
        // With no hook installed or a null object, the property counts as absent and nothing is
        // thrown.
        if (g_JSHooks.hasProperty != nullptr && right.pObj != nullptr) {
            const char* text = RValue_GetString(&name);
            status = g_JSHooks.hasProperty(right.pObj, text != nullptr ? text : "", &found);
        }
        // The name is released before the status is looked at, so the failing path frees it too.
        RValue_Release(&name);
        if (status != JS_DONE) return fail();
        return done(found);
    }
    bool strict = kind == CMP_JS_SEQ || kind == CMP_JS_SNE;
    if (unsetL) {
        JS_ThrowReferenceError(strict ? "could not find variable before '==='/'!=='" : "could not find variable before comparison");
        return fail();
    }
    if (unsetR) {
        JS_ThrowReferenceError(strict ? "could not find variable after '==='/'!=='" : "could not find variable after comparison");
        return fail();
    }
    if (strict) {
        bool eq = JS_StrictEquals(&left, &right);
        return done(kind == CMP_JS_SEQ ? eq : !eq);
    }
    RValue result = RValue_MakeReal(0.0);
    int s = JS_Equals(&result, &left, &right);
    if (s != JS_DONE) return fail();
    return done(kind == CMP_JS_EQ ? result.val != 0.0 : result.val == 0.0);
}

}  // namespace

// Pops the right operand at sp and the left one above it, and pushes an int32 of 0 or 1. Kinds
// from CMP_JS_LT up follow the JavaScript rules in JSCompare.
uint8_t* DoSet(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t kind = VM_Mode(w);
    if (kind >= CMP_JS_LT) return JSCompare(w, sp, ctx);
    uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
    if (sp + VM_StackSlotSize(t1) + VM_StackSlotSize(t2) > ctx->stackStart)
        return VM_Fail(ctx, "DoSet :: Execution Error - value stack underflow");
    CmpOperand right, left;
    if (!ReadCmp(t1, sp, 1, ctx, right)) return nullptr;
    if (!ReadCmp(t2, sp + right.size, 2, ctx, left)) return nullptr;
    // Kind 0 compares nothing: the result is false.
    bool r = kind == CMP_NONE ? false : TypedCompare(kind, left, right);
    ReleaseCmp(left);
    ReleaseCmp(right);
    // With a 4-byte right slot and an 8-byte left slot the result goes to sp + 8: twelve bytes
    // popped, four pushed.
    uint8_t* out = sp + right.size + left.size - 4;
    VM_Store<int32_t>(out, r ? 1 : 0);
    return out;
}

// Strings and variables may hold references, so they are released before the slot is dropped;
// other types just move sp.
uint8_t* DoPopNull(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    if (VM_IsBreak(w)) return VM_CheckArrayIndex(w, sp, operand, ctx);
    uint32_t t = VM_Type1(w);
    int32_t size = VM_StackSlotSize(t);
    if (sp + size > ctx->stackStart) return VM_Fail(ctx, "DoPopNull :: Execution Error - value stack underflow");
    if (t == VT_STRING) {
        RefString_ReleasePtr(VM_SlotString(sp));
    } else if (t == VT_VARIABLE) {
        RValue v = VM_Load<RValue>(sp);
        // The value is unwanted, but reading a name that was not found must still raise the error.
        if (RValue_Kind(&v) == VALUE_UNSET) {
            JS_ThrowReferenceError("DoPopNull : Could not find variable");
            return VM_FailException(ctx);
        }
        RValue_Release(&v);
        // The slot gets the released copy back, so it no longer shows the value as it was before
        // the release.
        VM_Store(sp, v);
    }
    return sp + size;
}

// Only checks: the index stays on the stack for the instructions that follow, and sp comes back
// unchanged. Immediates other than these two do nothing.
uint8_t* VM_CheckArrayIndex(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    int32_t sub = VM_Immediate(w);
    if (sub == BREAK_CHECK_INDEX) {
        if (sp + 4 > ctx->stackStart) return VM_Fail(ctx, "break :: Execution Error - value stack underflow");
        int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) return VM_Fail(ctx, "Array index must be +'ve");
        if (index > ARRAY_COLUMNS_PER_ROW - 1) return VM_Fail(ctx, "Array index must be < %d", ARRAY_COLUMNS_PER_ROW);
    } else if (sub == BREAK_TRAP) {
        if (g_VMHooks.debugBreak) g_VMHooks.debugBreak(ctx);
    }
    return sp;
}
