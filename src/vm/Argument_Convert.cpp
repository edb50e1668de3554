// Argument and value converters of the built-ins.
#include "vm/Argument_Convert.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "vm/JS_Conversion.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

namespace {

// False for a NaN and for both infinities. The RealTo helpers below ask this first, so such values
// become 0, while a finite value that is merely too large takes the truncation's own fallback.
inline bool IsFinite(double d) { return std::isfinite(d); }

// ToNumber of a string or object argument into a real (0 when no number could be had).
double ArgumentToNumber(const RValue* arg) {
    // The result starts as a real 0 and is overwritten by the conversion. Any result that is no
    // real is released before 0 is answered; a real holds no reference, so the good path returns
    // without a release.
    RValue tmp;
    RValue_InitReal(&tmp, 0.0);
    if (F_JS_ToNumber(&tmp, arg) != JS_DONE || (tmp.kind & VALUE_KIND_MASK) != VALUE_REAL) {
        RValue_Release(&tmp);
        return 0.0;
    }
    return tmp.val;
}

inline bool IsStringOrObject(uint32_t k) { return k == VALUE_STRING || k == VALUE_OBJECT; }

// Truncates toward zero: -2.9 gives -2. A finite value out of range gives INT32_MIN, so
// 3000000000.0 reads as -2147483648, not as 0.
int32_t RealToInt32(double d) { return IsFinite(d) ? VM_TruncInt32(d, INT32_MIN) : 0; }
// Goes through 64 bits so that negative and large values wrap modulo 2^32: -1.0 gives 4294967295
// and 4294967301.0 gives 5. Beyond the int64 range the fallback INT64_MIN has a zero low half, so
// the answer is 0.
uint32_t RealToUint32(double d) { return IsFinite(d) ? static_cast<uint32_t>(VM_TruncInt64(d, INT64_MIN)) : 0u; }
int64_t RealToInt64(double d) { return IsFinite(d) ? VM_TruncInt64(d, INT64_MIN) : 0; }

// Created on the first call and kept for the rest of the run. Number texts are read with it so
// that "1.5" means one and a half even where the process locale writes a decimal comma.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The number converters share one shape: a real or a bool through the type's reading of a real,
// an int32 or an int64 cast, a string or an object (for the types that take them) through
// ToNumber, any other kind a fatal error in the type's own words. Each type is a small policy:
//   FromReal(d)   a real or bool argument's value;
//   kReadsText    whether strings and objects are converted (ToNumber) or refused;
//   FromText(d)   ToNumber's real (only where kReadsText);
//   Refuse(i, k)  the error for kind k of argument i.
template <typename Policy>
typename Policy::Type ConvertNumber(const RValue* args, int32_t i) {
    using T = typename Policy::Type;
    const RValue* a = &args[i];
    uint32_t k = a->kind & VALUE_KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL: return Policy::FromReal(a->val);
    case VALUE_INT32: return static_cast<T>(a->v32);
    // A cast to a 32-bit type keeps the low half: the int64 4294967297 reads as 1, while the real
    // 4294967297.0 read as int32 gives INT32_MIN.
    case VALUE_INT64: return static_cast<T>(a->v64);
    default:
        // Decided at compile time, so a policy that refuses text needs no FromText at all.
        if constexpr (Policy::kReadsText) {
            if (IsStringOrObject(k)) return Policy::FromText(ArgumentToNumber(a));
        }
        Policy::Refuse(i, k);
        // Reached when the error is suppressed: the built-in goes on with zero.
        return T{};
    }
}

// Text follows the same rule as a real here, so a NaN out of ToNumber also becomes 0.
struct Int32Policy {
    using Type = int32_t;
    static constexpr bool kReadsText = true;
    static int32_t FromReal(double d) { return RealToInt32(d); }
    static int32_t FromText(double d) { return RealToInt32(d); }
    static void Refuse(int32_t i, uint32_t k) {
        // The message counts arguments from 1, the array from 0.
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number (QVZI32)", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
    }
};

struct Uint32Policy {
    using Type = uint32_t;
    static constexpr bool kReadsText = true;
    static uint32_t FromReal(double d) { return RealToUint32(d); }
    static uint32_t FromText(double d) { return RealToUint32(d); }
    static void Refuse(int32_t i, uint32_t k) {
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number (QVZU32)", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
    }
};

struct Int64Policy {
    using Type = int64_t;
    static constexpr bool kReadsText = true;
    static int64_t FromReal(double d) { return RealToInt64(d); }
    static int64_t FromText(double d) { return RealToInt64(d); }
    static void Refuse(int32_t i, uint32_t) {
        Error_Fatal("%s argument %d incorrect type expecting a Number", CurrentBuiltinName, i + 1);
    }
};

struct RealPolicy {
    using Type = double;
    static constexpr bool kReadsText = true;
    static double FromReal(double d) { return IsFinite(d) ? d : 0.0; }
    // ToNumber's real is taken as it is (NaN included).
    static double FromText(double d) { return d; }
    static void Refuse(int32_t i, uint32_t k) {
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number (QVZR)", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
    }
};

struct FloatPolicy {
    using Type = float;
    // Strings and objects fall through to Refuse and read as 0.0f.
    static constexpr bool kReadsText = false;
    static float FromReal(double d) { return IsFinite(d) ? static_cast<float>(d) : 0.0f; }
    static void Refuse(int32_t i, uint32_t k) {
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number (QVZF)", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
    }
};

}  // namespace

// None of these checks i against the argument count: the caller must know that args holds at least
// i + 1 values.
int32_t Argument_ConvertInt32(const RValue* args, int32_t i) { return ConvertNumber<Int32Policy>(args, i); }
uint32_t Argument_GetUint32(const RValue* args, int32_t i) { return ConvertNumber<Uint32Policy>(args, i); }
int64_t Argument_GetInt64(const RValue* args, int32_t i) { return ConvertNumber<Int64Policy>(args, i); }
double Argument_ConvertReal(const RValue* args, int32_t i) { return ConvertNumber<RealPolicy>(args, i); }
float Argument_ConvertFloat(const RValue* args, int32_t i) { return ConvertNumber<FloatPolicy>(args, i); }

// Each kind has its own test: a real must exceed 0.5, so 0.5 and -1.0 are false; a bool is true
// for anything but zero; integers must be positive, so -1 is false. Strings and objects are
// refused, not converted.
bool Argument_GetBool(const RValue* args, int32_t i) {
    const RValue* a = &args[i];
    uint32_t k = a->kind & VALUE_KIND_MASK;
    switch (k) {
    case VALUE_REAL:
        return a->val > 0.5;
    case VALUE_BOOL:
        return a->val != 0.0;
    case VALUE_INT32:
        return a->v32 > 0;
    case VALUE_INT64:
        return a->v64 > 0;
    default:
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number (QVZB)", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
        return false;
    }
}

intptr_t Argument_GetPtrOrNumber(const RValue* args, int32_t i) {
    const RValue* a = &args[i];
    uint32_t k = a->kind & VALUE_KIND_MASK;
    switch (k) {
    case VALUE_REAL:
        // There is no finiteness test here: a NaN or an infinity gives INT32_MIN, where
        // Argument_GetInt32 gives 0.
        return VM_TruncInt32(a->val, INT32_MIN);
    case VALUE_INT32:
        return a->v32;
    case VALUE_INT64:
        return static_cast<int32_t>(a->v64);
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(a->ptr);
    default:
        Error_Fatal("%s argument %d incorrect type (%d) expecting a Number or Pointer", CurrentBuiltinName, i + 1,
                    static_cast<int>(k));
        // The fallback is -1, unlike the zero of the number converters. Bools also end here, as
        // they have no case above.
        return -1;
    }
}

const char* Argument_GetString(const RValue* args, int32_t i) {
    const RValue* a = &args[i];
    uint32_t k = a->kind & VALUE_KIND_MASK;
    // The text still belongs to the value's string record; the caller must not free it or use it
    // after the record is gone.
    if (k == VALUE_STRING) return a->pRefString != nullptr ? a->pRefString->m_pText : nullptr;
    if (k == VALUE_OBJECT) return nullptr;
    Error_Fatal("%s argument %d incorrect type (%d) expecting a String (QVZS)", CurrentBuiltinName, i + 1,
                static_cast<int>(k));
    return nullptr;
}

// Unlike Argument_GetReal, this passes a NaN or an infinity through and refuses a bool.
double RValue_ConvertReal(const RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        return v->val;
    case VALUE_STRING: {
        const char* text = RValue_GetString(v);
        // Only the leading number counts: "12abc" gives 12 and "abc" gives 0.
        return text != nullptr ? strtod_l(text, nullptr, CLocale()) : 0.0;
    }
    case VALUE_PTR: {
        auto bits = static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
        double d = static_cast<double>(bits);
        // A double holds 53 bits exactly, so the pointer value must survive the trip there and
        // back: 2^53 + 1 returns as 2^53 and is reported. If the error is suppressed, the rounded
        // value is returned.
        if (VM_TruncInt64(d, INT64_MIN) != bits || d >= 9223372036854775808.0)
            Error_Fatal("%s conversion results in loss of data", CurrentBuiltinName);
        return d;
    }
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return static_cast<double>(v->v64);
    default:
        Error_Fatal("%s argument incorrect type", CurrentBuiltinName);
        return 0.0;
    }
}

intptr_t RValue_ConvertPtr(const RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        // Truncated to 64 bits, then cut to the low 32 and sign-extended: 4294967295.0 gives -1. A
        // NaN or a value beyond int64 gives 0, the low half of INT64_MIN.
        return static_cast<int32_t>(VM_TruncInt64(v->val, INT64_MIN));
    case VALUE_STRING: {
        const char* text = RValue_GetString(v);
        // Pointer text is hexadecimal, with or without 0x: "10" gives 16 and "FFFFFFFF" gives -1
        // after the cut to 32 bits.
        return text != nullptr ? static_cast<int32_t>(strtoll_l(text, nullptr, 16, CLocale())) : 0;
    }
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return static_cast<int32_t>(v->v64);
    default:
        Error_Fatal("%s argument incorrect type", CurrentBuiltinName);
        return 0;
    }
}

int64_t RValue_ConvertInt64(const RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        // A NaN gives INT64_MIN here, not the 0 of Argument_GetInt64.
        return VM_TruncInt64(v->val, INT64_MIN);
    case VALUE_STRING: {
        const char* text = RValue_GetString(v);
        // Decimal only: "10" gives 10, while "0x10" stops at the x and gives 0. Text too large for
        // 64 bits is held at the nearest int64 limit.
        return text != nullptr ? strtoll_l(text, nullptr, 10, CLocale()) : 0;
    }
    case VALUE_PTR:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return v->v64;
    default:
        Error_Fatal("%s argument incorrect type", CurrentBuiltinName);
        return 0;
    }
}
