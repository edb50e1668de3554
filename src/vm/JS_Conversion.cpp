// ToBoolean, ToNumber (with the string parse), ToString (with the number text), ToInt32,
// ToUint32, typeof, and the ==, === and < operators.
//
// Objects: converting an object to a primitive goes through the object runtime's ToPrimitive;
// while it is not present an object operand is a failed conversion (status 1).
#include "vm/JS_Conversion.h"

#include <locale.h>
#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/UTF8.h"
#include "vm/JS_Exception.h"
#include "vm/JS_Hooks.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Error.h"

// While this is false, F_JS_ToNumber turns undefined into 0 instead of NaN.
bool g_JSGlobalNaNReady = false;

// All bits but the sign are set: a full exponent with a non-zero fraction is a NaN. The bits are
// copied with memcpy because reading an integer through a double pointer would be undefined
// behaviour.
double JS_NaN() {
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

namespace {

inline uint32_t KindOf(const RValue* v) { return v->kind & VALUE_KIND_MASK; }
inline bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; }

// Meant for the number kinds. An INT64 beyond 2^53 may be rounded here, which is why equality and
// text conversion treat that kind separately.
double NumberOf(const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return static_cast<double>(v->v64);
    default:
        return v->val;
    }
}

// The text is borrowed from the string and must not outlive it. A missing string reads as empty
// text of length 0, so callers can pass the result straight to memcmp.
const char* TextOf(const RValue* v, int32_t* length) {
    const RefString* r = v->pRefString;
    if (r == nullptr || r->m_pText == nullptr) {
        *length = 0;
        return "";
    }
    *length = r->m_Size;
    return r->m_pText;
}

// Frees what dst held, so dst must already be a valid value. The number arrives by value and has
// therefore been read before the free, even if dst is also the source.
void SetReal(RValue* dst, double d) {
    FREE_RValue(dst);
    RValue_InitReal(dst, d);
}

// Created on first use and kept. Parsing with it keeps "." as the decimal point whatever locale
// the process has set.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Skips white space code points; answers the position of the first other one.
const char* SkipWhiteSpace(const char* p) {
    // Decoding moves the pointer it is given, so it works on a copy and p advances only once the
    // code point is known to be white space.
    for (;;) {
        if (*p == '\0') return p;
        const char* next = p;
        uint32_t cp = utf8_decode_char(next);
        if (cp == 0 || !JS_IsWhiteSpace(cp)) return p;
        p = next;
    }
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest decimal number at p (sign, digits, ".", digits, exponent); its length, or 0.
size_t DecimalPrefix(const char* p) {
    size_t i = 0;
    if (p[i] == '+' || p[i] == '-') ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "+" give 0.
    size_t digits = 0;
    while (IsDigit(p[i])) ++i, ++digits;
    if (p[i] == '.') {
        ++i;
        while (IsDigit(p[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (p[i] == 'e' || p[i] == 'E') {
        size_t j = i + 1;
        if (p[j] == '+' || p[j] == '-') ++j;
        // The exponent belongs to the number only if a digit follows. For "1e+" the length is 1,
        // and the "e+" left over makes JS_StringToNumber answer NaN.
        if (IsDigit(p[j])) {
            while (IsDigit(p[j])) ++j;
            i = j;
        }
    }
    return i;
}

double ParseDecimal(const char* p, size_t n) {
    char local[128];
    // The prefix is copied because strtod needs a terminator and would otherwise read further than
    // DecimalPrefix allows: of "-0x10" only "-0" may be parsed. A length of 127 still fits the
    // local buffer with its terminator; 128 goes to the heap.
    char* buffer = n < sizeof local ? local : static_cast<char*>(std::malloc(n + 1));
    if (buffer == nullptr) return JS_NaN();
    std::memcpy(buffer, p, n);
    buffer[n] = '\0';
    double d = strtod_l(buffer, nullptr, CLocale());
    if (buffer != local) std::free(buffer);
    return d;
}

// Same kind under == and ===, the number kinds counting as one.
bool SameKindEqual(const RValue* x, const RValue* y, uint32_t a) {
    switch (a) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        // Two INT64 values are compared as integers, so 2^53 and 2^53 + 1 stay different. Any
        // other mix of number kinds is compared as doubles.
        if (KindOf(x) == VALUE_INT64 && KindOf(y) == VALUE_INT64) return x->v64 == y->v64;
        return NumberOf(x) == NumberOf(y);  // NaN never equal; +0 == -0
    case VALUE_BOOL:
        return (x->val != 0.0) == (y->val != 0.0);
    case VALUE_STRING: {
        int32_t lx, ly;
        const char* tx = TextOf(x, &lx);
        const char* ty = TextOf(y, &ly);
        // The lengths are compared first, so memcmp reads no further than either text. The
        // comparison is by bytes, without Unicode normalization.
        return lx == ly && std::memcmp(tx, ty, size_t(lx)) == 0;
    }
    case VALUE_OBJECT:
        // Objects are equal by identity; their contents are not looked at.
        return x->pObj == y->pObj;
    default:
        return false;
    }
}

// ToPrimitive of an object value through the object runtime; without it no primitive.
int ObjectToPrimitive(RValue* dst, const RValue* v, int hint) {
    // JS_NO_RESULT leaves it to the caller whether to raise a TypeError, as the comparison
    // operators do.
    if (g_JSHooks.toPrimitive == nullptr || v->pObj == nullptr) return JS_NO_RESULT;
    return g_JSHooks.toPrimitive(dst, v, hint);
}

// The kind under the equality operators: every number kind is VALUE_REAL.
inline uint32_t EqKind(const RValue* v) {
    uint32_t k = KindOf(v);
    return IsNumberKind(k) ? VALUE_REAL : k;
}

// ToPrimitive with the number hint: a primitive is itself; an object needs the object runtime.
int ToPrimitiveNumber(RValue* dst, const RValue* v) {
    // dst may end up holding a string, so the caller has to release it on success.
    if (KindOf(v) == VALUE_OBJECT) return ObjectToPrimitive(dst, v, VALUE_REAL);
    COPY_RValue(dst, v);
    return JS_DONE;
}

// Loose equality by converting one operand at a time and asking again with the result. For true ==
// "1", the bool becomes 1, then the string becomes 1, and the third call compares two numbers. A
// status other than JS_DONE means that out was not set.
int EqualsInner(bool* out, const RValue* x, const RValue* y, int depth) {
    uint32_t a = EqKind(x), b = EqKind(y);
    // Kinds that match exactly are passed on as they are; two different number kinds are passed as
    // VALUE_REAL.
    if (a == b) {
        *out = SameKindEqual(x, y, KindOf(x) == KindOf(y) ? KindOf(x) : VALUE_REAL);
        return JS_DONE;
    }
    if (depth > 4) {  // every conversion step removes a bool, a string or an object
        *out = false;
        return JS_DONE;
    }
    // Null and undefined equal each other and themselves. Null == 0 falls through to the last
    // branch and is false, with no conversion to a number.
    if ((a == VALUE_UNDEFINED && b == VALUE_NULL) || (a == VALUE_NULL && b == VALUE_UNDEFINED)) {
        *out = true;
        return JS_DONE;
    }
    RValue tmp = RValue_MakeUndefined();
    int status;
    if ((a == VALUE_REAL && b == VALUE_STRING) || b == VALUE_BOOL) {
        // The operand converted here is a string or a bool, for which F_JS_ToNumber cannot fail,
        // so its status is not needed. The same holds in the mirrored branch.
        F_JS_ToNumber(&tmp, y);
        status = EqualsInner(out, x, &tmp, depth + 1);
    } else if ((a == VALUE_STRING && b == VALUE_REAL) || a == VALUE_BOOL) {
        F_JS_ToNumber(&tmp, x);
        status = EqualsInner(out, &tmp, y, depth + 1);
    } else if ((a == VALUE_STRING || a == VALUE_REAL) && b == VALUE_OBJECT) {
        status = ToPrimitiveNumber(&tmp, y);
        // Only JS_NO_RESULT raises the TypeError here. Other failures are handed on as they came,
        // and in each case the caller still receives the failed status.
        if (status == JS_NO_RESULT)
            JS_ThrowTypeError("Failed to convert right-hand-side of == to a primitive.");
        else if (status == JS_DONE)
            status = EqualsInner(out, x, &tmp, depth + 1);
    } else if (a == VALUE_OBJECT && (b == VALUE_STRING || b == VALUE_REAL)) {
        status = ToPrimitiveNumber(&tmp, x);
        if (status == JS_NO_RESULT)
            JS_ThrowTypeError("Failed to convert left-hand-side of == to a primitive.");
        else if (status == JS_DONE)
            status = EqualsInner(out, &tmp, y, depth + 1);
    } else {
        *out = false;
        status = JS_DONE;
    }
    // Reached from each conversion branch, because the primitive made from an object may be a
    // string that needs releasing.
    RValue_Release(&tmp);
    return status;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool JS_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
        return true;
    default:
        break;
    }
    // Controls such as 0x01 belong to category Cc and would pass the category test below, so the
    // low range is settled by the list above alone.
    if (c <= 0xA0) return false;
    // Spacing combining marks (Mc), separators (Zs, Zl, Zp), controls (Cc), format characters
    // (Cf), surrogates (Cs) and private use (Co).
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    // The range test relies on utf8proc numbering the categories from ZS to CO consecutively; MC
    // lies outside that run and is tested by itself.
    return category == UTF8PROC_CATEGORY_MC || (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_CO);
}

// Letters count from 10 in either case, so "f" is 15 in radix 16 and -1 in radix 10. The radix
// check comes last, which makes "g" -1 in radix 16 too.
int JS_RadixDigitValue(uint32_t c, int radix) {
    int v;
    if (c >= '0' && c <= '9')
        v = static_cast<int>(c - '0');
    else if (c >= 'a' && c <= 'z')
        v = static_cast<int>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z')
        v = static_cast<int>(c - 'A') + 10;
    else
        return -1;
    return v < radix ? v : -1;
}

bool JS_IsRadixDigit(uint32_t c, int radix) { return JS_RadixDigitValue(c, radix) >= 0; }

bool JS_ToBoolean(const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_REAL:
        return !(v->val == 0.0 || std::isnan(v->val));
    case VALUE_INT32:
        return v->v32 != 0;
    case VALUE_INT64:
        return v->v64 != 0;
    case VALUE_STRING:
        // Only the length counts: "0" and "false" are true, an empty or missing text is false.
        return v->pRefString != nullptr && v->pRefString->m_pText != nullptr && v->pRefString->m_Size > 0;
    case VALUE_BOOL:
        return v->val != 0.0;
    case VALUE_OBJECT:
        return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    default:
        Error_Fatal("unhandled type (%d) for JS_ToBoolean", static_cast<int>(KindOf(v)));
        return false;
    }
}

// Accepts one number with white space around it and nothing else: " 12 " gives 12, "12px" gives
// NaN. Empty or blank text gives 0. Each branch moves p past what it used, and the check at the
// end turns any remainder into NaN.
double JS_StringToNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return 0.0;
    double result = 0.0;
    char c = p[0], n = p[1];
    // Hexadecimal takes no sign and needs at least one digit. The value builds up in a double:
    // "0xFF" goes 15, then 15 * 16 + 15 = 255. Very long digit strings therefore lose precision
    // instead of wrapping.
    if (c == '0' && (n == 'x' || n == 'X')) {
        p += 2;
        if (!JS_IsRadixDigit(static_cast<unsigned char>(*p), 16)) return JS_NaN();
        while (JS_IsRadixDigit(static_cast<unsigned char>(*p), 16)) {
            result = result * 16.0 + JS_RadixDigitValue(static_cast<unsigned char>(*p), 16);
            ++p;
        }
    } else if (c == 'I' && std::strncmp(p, "Infinity", 8) == 0) {
        result = INFINITY;
        p += 8;
    } else if ((c == '-' || c == '+') && std::strncmp(p + 1, "Infinity", 8) == 0) {
        result = c == '-' ? -INFINITY : INFINITY;
        // One character of sign and eight of "Infinity".
        p += 9;
    } else if (IsDigit(c) || c == '.' || c == '-' || c == '+') {
        size_t len = DecimalPrefix(p);
        // With no number found, p stays where it is, so a lone "-" or "." is left over and ends as
        // NaN.
        if (len > 0) {
            result = ParseDecimal(p, len);
            p += len;
        }
    }
    p = SkipWhiteSpace(p);
    return *p == '\0' ? result : JS_NaN();
}

// Writes a real into dst, which must hold a valid value because SetReal frees it. If an object has
// no primitive or its conversion throws, that status comes back and dst is not written here.
int F_JS_ToNumber(RValue* dst, const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        SetReal(dst, v->val);
        return JS_DONE;
    case VALUE_INT32:
    case VALUE_INT64:
        SetReal(dst, NumberOf(v));
        return JS_DONE;
    case VALUE_NULL:
        SetReal(dst, 0.0);
        return JS_DONE;
    case VALUE_UNDEFINED:
        SetReal(dst, g_JSGlobalNaNReady ? JS_NaN() : 0.0);
        return JS_DONE;
    case VALUE_STRING: {
        double d = JS_StringToNumber(RValue_GetString(v));
        SetReal(dst, d);
        return JS_DONE;
    }
    case VALUE_OBJECT: {
        RValue prim = RValue_MakeUndefined();
        int status = ObjectToPrimitive(&prim, v, VALUE_REAL);
        // The recursion goes one level deep at most, since a primitive that is still an object
        // counts as no result.
        if (status == JS_DONE) status = KindOf(&prim) == VALUE_OBJECT ? JS_NO_RESULT : F_JS_ToNumber(dst, &prim);
        RValue_Release(&prim);
        return status == JS_NO_RESULT || status == JS_EXCEPTION ? status : JS_DONE;
    }
    default:
        // Kinds not listed leave dst as it was and still report success. ToInt32Common and
        // JS_Compare therefore preset their destinations with the number they want in that case.
        return JS_DONE;
    }
}

// Writes the shortest decimal text that reads back as the same double and answers its length
// without the terminator. Text that does not fit is cut to capacity - 1 characters, so capacity
// must be at least 1.
int32_t JS_NumberToText(double x, char* buffer, int32_t capacity) {
    auto put = [&](const char* s) {
        int32_t n = static_cast<int32_t>(std::strlen(s));
        if (n >= capacity) n = capacity - 1;
        std::memcpy(buffer, s, size_t(n));
        buffer[n] = '\0';
        return n;
    };
    if (std::isnan(x)) return put("NaN");
    if (std::isinf(x)) return put(x > 0 ? "Infinity" : "-Infinity");
    // Negative zero compares equal to 0.0 and is written as "0", without a sign.
    if (x == 0.0) return put("0");

    // Shortest round-trip digits: to_chars in scientific form gives d[.ddd]e±XX.
    char sci[64];
    // The sign is dropped here and put in front again when the text is assembled, so the digit
    // loop meets digits, a point and the "e" only.
    auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    *res.ptr = '\0';
    char digits[32];
    int k = 0;
    const char* s = sci;
    for (; *s != 'e'; ++s)
        if (*s != '.') digits[k++] = *s;
    int exponent = std::atoi(s + 1);
    // For 1234.5 the scientific text is 1.2345e+03: the digits are 12345, k is 5 and n is 4, so
    // the point goes after the fourth digit.
    int n = exponent + 1;  // x = 0.d1..dk * 10^n

    char out[256];
    int o = 0;
    if (x < 0) out[o++] = '-';
    // Exponent form is used for small values from n = -6 down, and where more than 20 zeros would
    // have to be appended. So 1e-6 (n = -5) becomes 0.000001 and 1e-7 becomes 1e-7; 1e20 is
    // written in full and 1e21 becomes 1e+21.
    if (n <= -6 || n > k + 20) {
        out[o++] = digits[0];
        if (k > 1) {
            out[o++] = '.';
            for (int i = 1; i < k; ++i) out[o++] = digits[i];
        }
        out[o++] = 'e';
        out[o++] = (n - 1 >= 0) ? '+' : '-';
        // The sign of the exponent is already written, so only its magnitude follows. It is n - 1
        // because one digit stands before the point.
        auto r = std::to_chars(out + o, out + sizeof out, n - 1 >= 0 ? n - 1 : -(n - 1));
        o = static_cast<int>(r.ptr - out);
    } else if (n <= 0) {
        out[o++] = '0';
        out[o++] = '.';
        // 0.05 has the digit 5 and n = -1, so one zero goes between the point and the digit.
        for (int i = 0; i < -n; ++i) out[o++] = '0';
        for (int i = 0; i < k; ++i) out[o++] = digits[i];
    } else {
        for (int i = 0; i < k; ++i) {
            if (i == n) out[o++] = '.';
            out[o++] = digits[i];
        }
        // Whole numbers with fewer digits than places are filled up: 1200 has the digits 12 and n
        // = 4, so two zeros follow.
        for (int i = k; i < n; ++i) out[o++] = '0';
    }
    out[o] = '\0';
    return put(out);
}

int F_JS_ToString(RValue* dst, const RValue* v) {
    // dst is overwritten without being freed, unlike in F_JS_ToNumber. It must not own anything,
    // and it must not be v itself, whose value would be lost before it is read. After a failed
    // object conversion it stays VALUE_UNSET.
    dst->v64 = 0;
    dst->flags = 0;
    dst->kind = VALUE_UNSET;
    char buffer[256];
    switch (KindOf(v)) {
    case VALUE_UNDEFINED:
        RValue_InitString(dst, "undefined");
        return JS_DONE;
    case VALUE_NULL:
        RValue_InitString(dst, "null");
        return JS_DONE;
    case VALUE_BOOL:
        RValue_InitString(dst, v->val != 0.0 ? "true" : "false");
        return JS_DONE;
    case VALUE_STRING:
        COPY_RValue(dst, v);
        return JS_DONE;
    case VALUE_REAL:
    case VALUE_INT32:
        // Every INT32 fits a double exactly, so it can share the path of the reals.
        JS_NumberToText(NumberOf(v), buffer, sizeof buffer);
        RValue_InitString(dst, buffer);
        return JS_DONE;
    case VALUE_INT64: {
        // Exactly, not through a double.
        auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<long long>(v->v64));
        *r.ptr = '\0';
        RValue_InitString(dst, buffer);
        return JS_DONE;
    }
    case VALUE_OBJECT: {
        RValue prim = RValue_MakeUndefined();
        int status = ObjectToPrimitive(&prim, v, VALUE_STRING);
        if (status == JS_DONE) {
            if (KindOf(&prim) == VALUE_OBJECT) {
                // A primitive that is still an object would recurse again, so it is reported as no
                // result.
                status = JS_NO_RESULT;
            } else {
                dst->v64 = 0;
                dst->flags = 0;
                dst->kind = VALUE_UNSET;
                status = F_JS_ToString(dst, &prim);
            }
        }
        RValue_Release(&prim);
        return status;
    }
    default:
        RValue_InitString(dst, "[[unknown]]");
        return JS_DONE;
    }
}

namespace {

// Converts to a number, drops the fraction and wraps it modulo 2^32; the signed form then moves
// the upper half below zero. 3000000000 stays as it is unsigned and becomes -1294967296 signed.
// The result is stored as a real, and dst is left alone if the conversion fails.
int ToInt32Common(RValue* dst, const RValue* v, bool isSigned) {
    RValue tmp;
    // Starting from 0 gives 0 for kinds that F_JS_ToNumber leaves unwritten.
    RValue_InitReal(&tmp, 0.0);
    int status = F_JS_ToNumber(&tmp, v);
    if (status != JS_DONE) {
        RValue_Release(&tmp);
        return status;
    }
    double x = KindOf(&tmp) == VALUE_REAL ? tmp.val : 0.0;
    double result = 0.0;
    // NaN and the infinities keep the result 0; fmod of an infinity would give NaN.
    if (std::isfinite(x) && x != 0.0) {
        double m = std::fmod(std::trunc(x), 4294967296.0);  // exact
        // fmod keeps the sign of its operand, so -1 is first lifted to 4294967295. The signed form
        // then brings it back to -1.
        if (m < 0) m += 4294967296.0;
        if (isSigned && m >= 2147483648.0) m -= 4294967296.0;
        result = m;
    }
    SetReal(dst, result);
    return JS_DONE;
}

}  // namespace

int JS_ToInt32(RValue* dst, const RValue* v) { return ToInt32Common(dst, v, true); }
int JS_ToUint32(RValue* dst, const RValue* v) { return ToInt32Common(dst, v, false); }

// Objects and kinds not listed, VALUE_UNSET among them, are not primitives.
bool JS_IsPrimitive(const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    uint32_t a = EqKind(x), b = EqKind(y);
    // Nothing is converted, so this cannot fail or throw. The number kinds count as one, so an
    // INT32 1 equals a real 1.0.
    if (a != b) return false;
    return SameKindEqual(x, y, KindOf(x) == KindOf(y) ? KindOf(x) : VALUE_REAL);
}

int JS_Equals(RValue* result, const RValue* x, const RValue* y) {
    bool equal = false;
    int status = EqualsInner(&equal, x, y, 0);
    // Only val is written, so the caller must have given result a suitable kind. On failure result
    // is untouched.
    if (status == JS_DONE) result->val = equal ? 1.0 : 0.0;
    return status;
}

// Answers whether x < y: 1 or 0 as a real, or undefined when either side is NaN. leftFirst sets
// which operand is converted first, which matters when converting an object has side effects; the
// comparison itself stays x < y either way.
int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
    RValue_InitReal(result, 0.0);
    RValue px = RValue_MakeUndefined(), py = RValue_MakeUndefined();
    int sx, sy;
    if (leftFirst) {
        sx = ToPrimitiveNumber(&px, x);
        // If the first conversion fails, the second is not started. Its status is set to JS_DONE
        // so that the failure is the one picked below.
        sy = sx == JS_DONE ? ToPrimitiveNumber(&py, y) : JS_DONE;
    } else {
        sy = ToPrimitiveNumber(&py, y);
        sx = sy == JS_DONE ? ToPrimitiveNumber(&px, x) : JS_DONE;
    }
    int status = sx != JS_DONE ? sx : sy;
    if (status != JS_DONE) {
        if (status == JS_NO_RESULT) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
        RValue_Release(&px);
        RValue_Release(&py);
        return status;
    }
    if (KindOf(&px) == VALUE_STRING && KindOf(&py) == VALUE_STRING) {
        int32_t lx, ly;
        const char* tx = TextOf(&px, &lx);
        const char* ty = TextOf(&py, &ly);
        bool less;
        // Prefixes are settled by length: "abc" < "ab" is false and "ab" < "abc" is true. Equal
        // strings land in this first case and are not less.
        if (ly <= lx && std::memcmp(tx, ty, size_t(ly)) == 0) {
            less = false;  // py is a prefix of px
        } else if (lx < ly && std::memcmp(tx, ty, size_t(lx)) == 0) {
            less = true;
        } else {
            less = false;
            const char* cx = tx;
            const char* cy = ty;
            // Neither text is a prefix of the other here, so a difference lies within the shorter
            // length. The order is by code point, and the test for 0 ends the loop should both
            // texts run out together.
            for (;;) {
                uint32_t a = utf8_decode_char(cx);
                uint32_t b = utf8_decode_char(cy);
                if (a != b) {
                    less = a < b;
                    break;
                }
                if (a == 0) break;
            }
        }
        result->val = less ? 1.0 : 0.0;
    } else {
        RValue nx, ny;
        // The NaN preset makes the result undefined for a primitive that F_JS_ToNumber leaves
        // unwritten.
        RValue_InitReal(&nx, JS_NaN());
        RValue_InitReal(&ny, JS_NaN());
        F_JS_ToNumber(&nx, &px);
        F_JS_ToNumber(&ny, &py);
        double a = nx.val, b = ny.val;
        if (std::isnan(a) || std::isnan(b)) {
            // Undefined is kept apart from 0 so that the caller can tell "not less" from "not
            // comparable"; with NaN both x < y and x >= y are false.
            result->kind = VALUE_UNDEFINED;
            result->v64 = 0;
        } else {
            bool less;
            // NaN is ruled out by now. Testing equality first means that the infinity checks below
            // see unequal operands, so two equal infinities are not less.
            if (a == b)
                less = false;
            else if (a == INFINITY)
                less = false;
            else if (b == INFINITY)
                less = true;
            else if (b == -INFINITY)
                less = false;
            else if (a == -INFINITY)
                less = true;
            else
                less = a < b;
            result->val = less ? 1.0 : 0.0;
        }
    }
    RValue_Release(&px);
    RValue_Release(&py);
    return JS_DONE;
}

// Answers string literals, which the caller must not free. An unset value reads as "undefined" and
// null as "object". Telling functions apart needs the isFunction hook; while it is absent they are
// reported as "object".
const char* JS_TypeOf(const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        return "number";
    case VALUE_STRING:
        return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return "undefined";
    case VALUE_OBJECT:
        if (v->pObj != nullptr && g_JSHooks.isFunction != nullptr && g_JSHooks.isFunction(v->pObj)) return "function";
        return "object";
    case VALUE_NULL:
        return "object";
    case VALUE_BOOL:
        return "boolean";
    default:
        return "[[unknown]]";
    }
}
