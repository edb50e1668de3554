// Number and Boolean wrappers with their prototypes and constructors, the number formatting
// members (radix text, fixed, exponential and precision forms, exponents written with a sign
// and at least three digits) and the Math object.
#include "script_objects/JS_Number.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Random.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Native.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Text.h"
#include "vm/JS_Conversion.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Exception.h"

namespace {

// Without PROP_ENUMERABLE these members stay out of an enumeration that asks for enumerable
// properties, while scripts may still replace or delete them.
constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

// ToNumber of a value into *out: status as the conversions.
int ToNumber(const RValue* v, double* out) {
    RValue n = RValue_MakeReal(0.0);
    // If the conversion leaves something other than a real in n, out becomes NaN. n is released
    // whatever the status, so callers only have to look at the status.
    const int status = F_JS_ToNumber(&n, v);
    *out = RValue_Kind(&n) == VALUE_REAL ? n.val : JS_NaN();
    RValue_Release(&n);
    return status;
}

void SetText(RValue* result, const std::string& text) { JS_SetResultText(result, text); }

// The ToString text of a number.
std::string NumberText(double x) {
    char buffer[64];
    const int32_t n = JS_NumberToText(x, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(n));
}

// The stored number of this: the primitive value of a wrapper read without a class test (a
// Boolean gives its 0 or 1); false when this has none.
bool StoredNumber(CInstance* self, double* x) {
    const RValue* p = JS_PrimitiveValue(JS_ThisObject(self));
    if (p == nullptr) return false;
    switch (RValue_Kind(p)) {
        // A Boolean keeps its value in val as well (see JS_InitBoolean), so it reads like a real.
        case VALUE_REAL:
        case VALUE_BOOL: *x = p->val; return true;
        case VALUE_INT32: *x = p->v32; return true;
        case VALUE_INT64: *x = static_cast<double>(p->v64); return true;
        default: return false;
    }
}

// Stricter than StoredNumber: toString, toLocaleString and valueOf refuse a Boolean wrapper here,
// while toFixed, toExponential and toPrecision accept one with its 0 or 1. Number.prototype itself
// passes, since JS_InitNumber gives it the class and a primitive 0.
bool IsNumberObject(CInstance* self) {
    const QVObjectBase* o = JS_ThisObject(self);
    return o != nullptr && o->m_class == JSC_NUMBER && JS_PrimitiveValue(o) != nullptr;
}

// A C library number text with the exponent widened to a sign and at least three digits.
std::string WideExponent(const char* text) {
    std::string s = text;
    // In "1.5e+10" the e is at 3, the digits start at 5 and there are 2 of them, so one zero goes
    // in: "1.5e+010". Three digits, as in "1e+100", are left alone.
    const size_t e = s.find('e');
    // Tested before the subtraction below: both sizes are unsigned, so a text ending right after
    // the e would make the count wrap around.
    if (e == std::string::npos || e + 2 > s.size()) return s;
    const size_t digits = e + 2;  // after the sign
    const size_t count = s.size() - digits;
    if (count < 3) s.insert(digits, 3 - count, '0');
    return s;
}

// ---- Number ----

void F_Number_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Without an argument the answer is 0; an explicit undefined goes through the conversion
    // instead.
    double x = 0;
    if (argc > 0) {
        const int status = ToNumber(&args[0], &x);
        if (status == JS_EXCEPTION) return;
        if (status == JS_NO_RESULT) {
            JS_ThrowTypeError("Could not convert to a number");
            return;
        }
    }
    JS_SetResultReal(result, x);
}

// The class and the primitive value both have to be set, because IsNumberObject tests both. The
// methods are reached through g_JSProto.number, so JS_InitNumber must have run before.
void F_Number_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double x = 0;
    if (argc > 0 && ToNumber(&args[0], &x) == JS_EXCEPTION) return;
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, g_JSProto.number);
    o->m_class = JSC_NUMBER;
    RValue v = RValue_MakeReal(x);
    JS_SetPrimitiveValue(o, &v);
    RValue_Release(result);
    *result = JS_ObjectValue(o);
}

// The sign comes off first so that floor splits the magnitude: -10.5 gives "-", whole 10 and
// fraction 0.5, where floor(-10.5) would be -11. Negative zero gets no sign, since -0 < 0 is
// false. x must be finite and the radix from 2 to 36; F_Number_ToString checks both.
std::string RadixText(double x, int radix) {
    std::string out;
    if (x < 0) {
        out += '-';
        x = -x;
    }
    const double whole = std::floor(x);
    const double fraction = x - whole;
    JS_RadixIntegerDigits(whole, radix, out);
    if (fraction > 0) {
        out += '.';
        JS_RadixFractionDigits(fraction, radix, out);
    }
    return out;
}

void F_Number_ToString(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    double x;
    if (!IsNumberObject(self) || !StoredNumber(self, &x)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    // The radix counts only as the sole argument. With none, with undefined or with more than one,
    // the decimal text at the end is used.
    if (argc == 1 && RValue_Kind(&args[0]) != VALUE_UNDEFINED) {
        const double radix = JS_ToInteger(&args[0]);
        if (radix != 10) {
            // Compared as a double, so a huge radix is refused before the cast to int could go out
            // of range.
            if (radix < 2 || radix > 36) {
                JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
                return;
            }
            if (std::isnan(x)) {
                SetText(result, "NaN");
                return;
            }
            // An infinity has no digits to expand and falls through to NumberText, as radix 10
            // does.
            if (std::isfinite(x)) {
                SetText(result, RadixText(x, static_cast<int>(radix)));
                return;
            }
        }
    }
    SetText(result, NumberText(x));
}

// The text is the one toString gives without a radix; arguments are ignored.
void F_Number_ToLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    double x;
    if (!IsNumberObject(self) || !StoredNumber(self, &x)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetText(result, NumberText(x));
}

void F_Number_ValueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    double x;
    if (!IsNumberObject(self) || !StoredNumber(self, &x)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_SetResultReal(result, x);
}

// The digits argument of the formatting members: fallback without an argument (or with
// undefined when undefinedToo), else ToInteger; false after the RangeError.
bool Digits(int32_t argc, RValue* args, double fallback, bool undefinedToo, double low, const char* message, int* out) {
    double f = fallback;
    // Only toExponential sets undefinedToo, so there an explicit undefined means the fallback of
    // 5, while toFixed converts it like other values.
    if (argc > 0 && !(undefinedToo && RValue_Kind(&args[0]) == VALUE_UNDEFINED)) f = JS_ToInteger(&args[0]);
    // The upper bound is the same for the three members; low is 0 for toFixed and toExponential
    // and 1 for toPrecision. Values out of range are refused before the cast to int.
    if (f < low || f > 20) {
        JS_ThrowRangeError(message);
        return false;
    }
    *out = static_cast<int>(f);
    return true;
}

// The stored number of a formatting member; false after the TypeError for a this without one.
bool FormatValue(CInstance* self, double* x) {
    if (StoredNumber(self, x)) return true;
    JS_ThrowTypeError("NoMessage");
    return false;
}

void F_Number_ToFixed(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    int f;
    // The digits are checked before this, so a bad count raises the RangeError even when the
    // object holds no number.
    if (!Digits(argc, args, 0, false, 0, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &f)) return;
    double x;
    if (!FormatValue(self, &x)) return;
    if (std::isnan(x)) return SetText(result, "NaN");
    // Below 1e21 the text needs at most a sign, 21 digits, a point and 20 decimals, 43 characters,
    // which the buffer holds. Larger values and the infinities take the ordinary number text.
    if (std::fabs(x) >= 1e21) return SetText(result, NumberText(x));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", f, x);
    SetText(result, buffer);
}

// Without a digits argument five decimals are written: 12345.678 is formatted as "1.23457e+04" and
// widened to "1.23457e+004".
void F_Number_ToExponential(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    int f;
    if (!Digits(argc, args, 5, true, 0, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20", &f))
        return;
    double x;
    if (!FormatValue(self, &x)) return;
    if (!std::isfinite(x)) return SetText(result, NumberText(x));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", f, x);
    SetText(result, WideExponent(buffer));
}

void F_Number_ToPrecision(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    double x;
    if (!FormatValue(self, &x)) return;
    // This return comes before the range check, so a missing or undefined precision is no error.
    if (argc == 0 || RValue_Kind(&args[0]) == VALUE_UNDEFINED) return SetText(result, NumberText(x));
    int p;
    if (!Digits(argc, args, 0, false, 1, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20", &p)) return;
    if (!std::isfinite(x)) return SetText(result, NumberText(x));
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*g", p, x);
    std::string text = WideExponent(buffer);
    // The g format drops trailing zeros, so a short whole number is written again with decimals: 5
    // with precision 3 first gives "5", then 3 - 1 = 2 decimals give "5.00".
    if (static_cast<size_t>(p) > text.size() && text.find('.') == std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%.*f", p - static_cast<int>(text.size()), x);
        text = buffer;
    }
    SetText(result, text);
}

// ---- Boolean ----

void F_Boolean_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_Release(result);
    RValue_SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

// The primitive is stored as a real 1 or 0 although the class is Boolean. toString and valueOf
// only test whether its 64 bits are zero, so this form and the VALUE_BOOL of the prototype read
// alike. Each wrapper also gets a prototype slot holding a fresh object whose "constructor" is the
// wrapper, as JS_CreateArray does for an Array.
void F_Boolean_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const bool p = argc > 0 && JS_ToBoolean(&args[0]);
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, g_JSProto.boolean);
    o->m_class = JSC_BOOLEAN;
    RValue v = RValue_MakeReal(p ? 1.0 : 0.0);
    JS_SetPrimitiveValue(o, &v);
    QVObjectBase* proto = JS_NewObject();
    JS_AddObjectProperty(proto, "constructor", o, kCW);
    JS_SetPrototypeSlot(o, proto, kCW);
    RValue_Release(result);
    *result = JS_ObjectValue(o);
}

// Null comes back in two cases. With ok false the TypeError has been raised and the caller must
// return at once; with ok true the object is a Boolean without a primitive value, which toString
// answers with "unknown-bool" and valueOf by leaving result as it was.
const RValue* BooleanThis(CInstance* self, const char* message, bool* ok) {
    const QVObjectBase* o = JS_ThisObject(self);
    *ok = o != nullptr && o->m_class == JSC_BOOLEAN;
    if (!*ok) JS_ThrowTypeError(message);
    return *ok ? JS_PrimitiveValue(o) : nullptr;
}

void F_Boolean_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    bool ok;
    const RValue* p = BooleanThis(self, "Boolean.toString : object is not a Boolean", &ok);
    if (!ok) return;
    SetText(result, p == nullptr ? "unknown-bool" : p->v64 != 0 ? "true" : "false");
}

void F_Boolean_ValueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    bool ok;
    const RValue* p = BooleanThis(self, "Boolean.valueOf : object is not a Boolean", &ok);
    if (!ok || p == nullptr) return;
    RValue_Release(result);
    RValue_SetBool(result, p->v64 != 0);
}

// ---- Math ----

// Argument i as a number; false after the TypeError (or with an exception pending).
bool MathArg(RValue* args, int32_t i, double* x) {
    // Only JS_DONE counts as success. JS_NO_RESULT raises the TypeError here and JS_EXCEPTION has
    // one pending already, so callers just return and leave result untouched.
    const int status = ToNumber(&args[i], x);
    if (status == JS_NO_RESULT) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

double Round(double x) {
    // Written as a negated range test so that NaN, which fails both comparisons, gives INT_MIN
    // just like values outside the 32-bit range.
    if (!(x >= -2147483648.5 && x <= 2147483647.5)) return INT_MIN;
    // 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(x);  // ties to even under the default rounding
    // 2147483647.5 passes the range test but rounds to 2147483648, so the upper end is tested
    // again. At the lower end -2147483648.5 rounds to -2147483648, which fits.
    return r > 2147483647.0 ? INT_MIN : r;
}

// The wrapped function is a template argument, so each instance is a plain routine the table in
// JS_InitMath can point to. Without an argument F is not called and the result is NaN; arguments
// after the first are not converted.
template <double (*F)(double)>
void F_Math_One(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double x = JS_NaN();
    if (argc > 0 && !MathArg(args, 0, &x)) return;
    JS_SetResultReal(result, argc > 0 ? F(x) : JS_NaN());
}

// The standard functions are overloaded; these wrappers have one double signature each and so can
// serve as template arguments.
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

void F_Math_Atan2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double y, x;
    if (argc < 2) return JS_SetResultReal(result, JS_NaN());
    // Converted left to right; a failure in either leaves result as it was. With fewer than two
    // arguments nothing is converted at all.
    if (!MathArg(args, 0, &y) || !MathArg(args, 1, &x)) return;
    JS_SetResultReal(result, std::atan2(y, x));
}

template <bool Max>
void F_Math_Extreme(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The start value loses against every number, so a call without arguments gives -Infinity for
    // max and Infinity for min.
    double best = Max ? -INFINITY : INFINITY;
    for (int32_t i = 0; i < argc; ++i) {
        double x;
        if (!MathArg(args, i, &x)) return;
        // Once best is NaN it stays NaN, as in max(1, NaN, 3), but the loop goes on so that the
        // remaining arguments are still converted and their errors still raised.
        if (std::isnan(best)) continue;
        if (std::isnan(x) || (Max ? x > best : x < best)) best = x;
    }
    JS_SetResultReal(result, best);
}

// fmod works on the magnitude so that negative odd numbers count: for -3 it gives 1, where
// fmod(-3, 2) would give -1.
bool IsOddInteger(double y) { return std::isfinite(y) && std::trunc(y) == y && std::fmod(std::fabs(y), 2.0) == 1.0; }

// NaN, infinities and zeros are settled before the library call, because std::pow returns 1 for a
// base of 1 with a NaN exponent and for a base of 1 or -1 with an infinite one, where scripts
// expect NaN. The order matters: y == 0 is tested before x is tested for NaN, so NaN to the power
// 0 is 1.
double Pow(double x, double y) {
    if (std::isnan(y)) return JS_NaN();
    if (y == 0) return 1;
    if (std::isnan(x)) return JS_NaN();
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        // Here 2 to the power -Infinity is 0, while below 0.5 to the power -Infinity is Infinity.
        if (a > 1) return y > 0 ? INFINITY : 0.0;
        if (a == 1) return JS_NaN();
        return y > 0 ? 0.0 : INFINITY;
    }
    if (std::isinf(x)) {
        if (x > 0) return y > 0 ? INFINITY : 0.0;
        // Only an odd whole exponent keeps the sign of the base: -Infinity to the power 3 is
        // -Infinity, to the power 2 Infinity, and to the power -3 it is -0.
        if (y > 0) return IsOddInteger(y) ? -INFINITY : INFINITY;
        return IsOddInteger(y) ? -0.0 : 0.0;
    }
    if (x == 0) {
        // Both zeros compare equal to 0, so the sign bit tells them apart: 0 to the power -3 is
        // Infinity, -0 to the power -3 is -Infinity.
        if (!std::signbit(x)) return y > 0 ? 0.0 : INFINITY;
        if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
        return IsOddInteger(y) ? -INFINITY : INFINITY;
    }
    // A negative base has no real result for a fractional exponent: -8 to the power 0.5 is NaN.
    if (x < 0 && std::trunc(y) != y) return JS_NaN();
    return std::pow(x, y);
}

void F_Math_Pow(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double x, y;
    if (argc < 2) return JS_SetResultReal(result, JS_NaN());
    // The exponent is converted before the base, so its error is the one raised when both would
    // fail.
    if (!MathArg(args, 1, &y) || !MathArg(args, 0, &x)) return;
    JS_SetResultReal(result, Pow(x, y));
}

void F_Math_Random(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    JS_SetResultReal(result, CRand_Next() / 32767.0);
}

}  // namespace

// g_JSProto.object has to be set before this runs: JS_NewObject takes it for the prototype, and
// the constructor is given it explicitly.
void JS_InitNumber() {
    QVObjectBase* np = JS_NewObject();
    np->m_class = JSC_NUMBER;
    RValue zero = RValue_MakeReal(0.0);
    JS_SetPrimitiveValue(np, &zero);
    g_JSProto.number = np;
    JS_AddNativeMember(np, "toString", F_Number_ToString, 0, kCW);
    JS_AddNativeMember(np, "toLocaleString", F_Number_ToLocaleString, 0, kCW);
    JS_AddNativeMember(np, "valueOf", F_Number_ValueOf, 0, kCW);
    JS_AddNativeMember(np, "toFixed", F_Number_ToFixed, 1, kCW);
    JS_AddNativeMember(np, "toExponential", F_Number_ToExponential, 1, kCW);
    JS_AddNativeMember(np, "toPrecision", F_Number_ToPrecision, 1, kCW);
    QVObjectBase* c = JS_CreateNativeFunction(F_Number_Call, 0, F_Number_Construct);
    // Attributes of 0 fix this property and the constants below: JS_CanPut refuses a write and
    // JS_Delete a removal.
    JS_AddObjectProperty(np, "constructor", c, 0);
    JS_AddRealProperty(c, "MAX_VALUE", DBL_MAX, 0);
    // This is the smallest denormal double, 2^-1074; DBL_MIN is the smallest normal one and far
    // larger.
    JS_AddRealProperty(c, "MIN_VALUE", 4.9406564584124654e-324, 0);
    JS_AddRealProperty(c, "NaN", JS_NaN(), 0);
    JS_AddRealProperty(c, "NEGATIVE_INFINITY", -INFINITY, 0);
    JS_AddRealProperty(c, "POSITIVE_INFINITY", INFINITY, 0);
    // Number does not inherit call and apply.
    JS_SetPrototype(c, g_JSProto.object);
    JS_SetPrototypeSlot(c, np, kCW);
    JS_AddGlobal("Number", c, 0);
}

void JS_InitBoolean() {
    QVObjectBase* bp = JS_NewObject();
    bp->m_class = JSC_BOOLEAN;
    RValue f = RValue_MakeReal(0.0);
    // Only the kind changes: the value becomes a VALUE_BOOL whose val is still 0, that is false.
    f.kind = VALUE_BOOL;
    JS_SetPrimitiveValue(bp, &f);
    g_JSProto.boolean = bp;
    // Unlike the methods of Number.prototype, these carry no attributes, so they cannot be
    // replaced.
    JS_AddNativeMember(bp, "toString", F_Boolean_ToString, 0, 0);
    JS_AddNativeMember(bp, "valueOf", F_Boolean_ValueOf, 0, 0);
    QVObjectBase* c = JS_CreateNativeFunction(F_Boolean_Call, 0, F_Boolean_Construct);
    JS_AddObjectProperty(bp, "constructor", c, 0);
    JS_SetPrototypeSlot(c, bp, kCW);
    JS_AddGlobal("Boolean", c, 0);
}

// Math has no constructor and no entry in g_JSProto. Its functions ignore this, so a script can
// call them detached from the object.
void JS_InitMath() {
    QVObjectBase* m = JS_NewObject();
    m->m_class = JSC_MATH;
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"E", 2.718281828459045},     {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& k : kConstants) JS_AddRealProperty(m, k.name, k.value, 0);
    static const struct {
        const char* name;
        BuiltinRoutine routine;
    } kFunctions[] = {
        {"abs", F_Math_One<Abs>},     {"acos", F_Math_One<Acos>},   {"asin", F_Math_One<Asin>},
        {"atan", F_Math_One<Atan>},   {"atan2", F_Math_Atan2},      {"ceil", F_Math_One<Ceil>},
        {"cos", F_Math_One<Cos>},     {"exp", F_Math_One<Exp>},     {"floor", F_Math_One<Floor>},
        {"log", F_Math_One<Log>},     {"max", F_Math_Extreme<true>}, {"min", F_Math_Extreme<false>},
        {"pow", F_Math_Pow},          {"random", F_Math_Random},    {"round", F_Math_One<Round>},
        {"sin", F_Math_One<Sin>},     {"sqrt", F_Math_One<Sqrt>},   {"tan", F_Math_One<Tan>},
    };
    for (const auto& f : kFunctions) JS_AddNativeMember(m, f.name, f.routine, 0, 0);
    JS_AddGlobal("Math", m, 0);
}
