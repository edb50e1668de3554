// The global object: its values and functions (isNaN, isFinite, parseInt, parseFloat and the
// URI stubs), the zt object through which scripts reach every built-in function, constant and
// global built-in variable, the RegExp stubs and the "resource" object of the game's assets.
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Helpers.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Standard.h"
#include "vm/Code_Constant.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"

QVObjectBase* JS_BuiltinFunctionObject(int32_t functionId);

namespace {

constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

QVObjectBase* Global() { return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr; }

QVObjectBase* s_zt = nullptr;

// One UTF-8 character of text at p (p is moved past it); 0 at the end.
uint32_t NextCodePoint(const unsigned char*& p) {
    const uint32_t lead = *p;
    if (lead == 0) return 0;
    int extra = lead >= 0xF0 && lead <= 0xF7 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC0 && lead <= 0xDF ? 1 : 0;
    uint32_t cp = extra == 3 ? lead & 7 : extra == 2 ? lead & 0xF : extra == 1 ? lead & 0x1F : lead;
    ++p;
    for (; extra > 0; --extra, ++p) {
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p & 0x3F);
    }
    return cp;
}

// Past the white space parseInt and parseFloat skip (vertical tab is not among it).
const char* SkipWhiteSpace(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        const unsigned char* at = p;
        const uint32_t c = NextCodePoint(p);
        if (c != 9 && c != 10 && c != 12 && c != 13 && c != 32 && c != 0xA0 && c != 0x2028 && c != 0x2029)
            return reinterpret_cast<const char*>(at);
    }
}

// The text of ToString(argument 0), or false after the TypeError of the function.
bool ArgumentText(int32_t argc, RValue* args, RValue* text, const char* failure) {
    const int status = F_JS_ToString(text, JS_Arg(argc, args, 0));
    if (status == JS_DONE) return true;
    if (status != JS_EXCEPTION) JS_ThrowTypeError(failure);
    return false;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

// parseInt(string, radix): digits accumulate in a signed 32-bit integer that wraps.
double JS_ParseIntText(const char* text, int32_t radix) {
    const char* p = SkipWhiteSpace(text);
    double sign = 1.0;
    if (*p == '-' || *p == '+') {
        if (*p == '-') sign = -1.0;
        ++p;
    }
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix == 0) {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            p += 2;
        }
    } else if (radix < 2 || radix > 36) {
        return JS_NaN();
    } else if (radix == 16 && hexPrefix) {
        p += 2;
    }
    if (DigitValue(*p) >= radix) return JS_NaN();
    uint32_t value = 0;
    for (; DigitValue(*p) < radix; ++p) value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(DigitValue(*p));
    return sign * static_cast<double>(static_cast<int32_t>(value));
}

// parseFloat(string): the longest decimal prefix (sign, digits with an optional point and
// fraction, an optional exponent); no digits, or a value too large for a double, give NaN.
double JS_ParseFloatText(const char* text) {
    const char* start = SkipWhiteSpace(text);
    const char* p = start;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const char* mantissa = p;
    int integerDigits = 0, fractionDigits = 0;
    bool nonZero = false;
    int leadingInteger = 0;  // integer digits from the first one that is not 0
    for (; *p >= '0' && *p <= '9'; ++p, ++integerDigits) {
        if (*p != '0') nonZero = true;
        if (nonZero) ++leadingInteger;
    }
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p, ++fractionDigits) {
        }
    }
    if (integerDigits + fractionDigits == 0) return JS_NaN();
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            end = q;
        }
    }
    double value = 0.0;
    const auto r = std::from_chars(mantissa, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives NaN; too small gives zero, as the C library's conversion does.
        // The exponent saturates: one past a long's range still tells which way it went.
        long exponent = 0;
        const char* e = std::strpbrk(mantissa, "eE");
        if (e != nullptr && e < end) {
            const bool minus = e[1] == '-';
            const char* digits = e[1] == '+' || minus ? e + 2 : e + 1;
            if (std::from_chars(digits, end, exponent).ec == std::errc::result_out_of_range)
                exponent = std::numeric_limits<long>::max();
            if (minus) exponent = -exponent;
        }
        if (exponent > -static_cast<long>(leadingInteger)) return JS_NaN();
        value = 0.0;
    }
    return negative ? -value : value;
}

namespace {

void F_IsNaN(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue n = RValue_MakeUndefined();
    F_JS_ToNumber(&n, JS_Arg(argc, args, 0));
    const bool nan = RValue_Kind(&n) == VALUE_REAL && std::isnan(n.val);
    RValue_Release(&n);
    JS_SetResultBool(result, nan);
}

void F_IsFinite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue n = RValue_MakeUndefined();
    F_JS_ToNumber(&n, JS_Arg(argc, args, 0));
    const bool finite = RValue_Kind(&n) != VALUE_REAL || std::isfinite(n.val);
    RValue_Release(&n);
    JS_SetResultBool(result, finite);
}

void F_ParseInt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc == 0) {
        JS_SetResultReal(result, JS_NaN());
        return;
    }
    RValue text = JS_Unset();
    if (ArgumentText(argc, args, &text, "parseInt expects a string as the first argument")) {
        RValue radix = RValue_MakeUndefined();
        JS_ToInt32(&radix, JS_Arg(argc, args, 1));
        const int32_t r = RValue_Kind(&radix) == VALUE_REAL && std::isfinite(radix.val) ? static_cast<int32_t>(radix.val) : 0;
        RValue_Release(&radix);
        const char* t = RValue_GetString(&text);
        JS_SetResultReal(result, JS_ParseIntText(t != nullptr ? t : "", r));
    }
    RValue_Release(&text);
}

void F_ParseFloat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc == 0) {
        JS_SetResultReal(result, JS_NaN());
        return;
    }
    RValue text = JS_Unset();
    if (ArgumentText(argc, args, &text, "parseFloat expects a string as the first argument")) {
        const char* t = RValue_GetString(&text);
        JS_SetResultReal(result, JS_ParseFloatText(t != nullptr ? t : ""));
    }
    RValue_Release(&text);
}

}  // namespace

void JS_InitGlobalObject() {
    QVObjectBase* g = Global();
    if (g == nullptr) return;
    RValue undefined = RValue_MakeUndefined();
    JS_SetNamed(g, "undefined", &undefined, 0);
    JS_AddRealProperty(g, "NaN", JS_NaN(), 0);
    JS_AddRealProperty(g, "Infinity", INFINITY, 0);
    JS_AddNativeMember(g, "isNaN", F_IsNaN, 0);
    JS_AddNativeMember(g, "isFinite", F_IsFinite, 0);
    JS_AddNativeMember(g, "parseInt", F_ParseInt, 0);
    JS_AddNativeMember(g, "parseFloat", F_ParseFloat, 0);
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
        JS_AddNativeMember(g, name, JS_Unimplemented, 0);
    // Object.prototype is made after the global object is filled: at every start-up the global
    // object and zt have no prototype.
    JS_SetPrototype(g, g_JSProto.object);
    g->m_class = JSC_OBJECT;
    JS_SetExtensible(g, true);
    g->m_methods = JSM_DEFAULT;
    // zt: every built-in function, named constant and global built-in variable, which the
    // global object's scope link reaches by bare name.
    QVObjectBase* zt = JS_NewObject();
    s_zt = zt;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        JS_AddObjectProperty(zt, g_BuiltinFunctions.records[i].name, JS_BuiltinFunctionObject(i), PROP_ENUMERABLE);
    for (int32_t i = 0; i < g_ConstantTable.count; ++i) {
        if (std::strcmp(g_ConstantTable.names[i], "global") == 0) continue;
        JS_SetNamed(zt, g_ConstantTable.names[i], &g_ConstantTable.values[i], PROP_ENUMERABLE);
    }
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        if (!BuiltinVariable_IsGlobalName(g_BuiltinVariables.records[i].name)) continue;
        if (QVObjectBase* pair = JS_BuiltinVariablePair(i)) {
            RValue v = JS_ObjectValue(pair);
            JS_SetNamed(zt, g_BuiltinVariables.records[i].name, &v, PROP_ENUMERABLE);
        }
    }
    JS_AddObjectProperty(g, "zt", zt, PROP_ENUMERABLE);
    JS_AddObjectProperty(g, "global", g, PROP_ENUMERABLE);
    g->m_scope = zt;
    zt->m_scope = nullptr;
}

QVObjectBase* JS_ZtObject() { return s_zt; }
void JS_ForgetZtObject() { s_zt = nullptr; }

void JS_InitRegExp() {
    QVObjectBase* rp = JS_NewObject();
    rp->m_class = JSC_REGEXP;
    for (const char* name : {"toString", "exec", "test"}) JS_AddNativeMember(rp, name, JS_Unimplemented, 0);
    QVObjectBase* c = JS_CreateNativeFunction(JS_Unimplemented, 0, JS_Unimplemented);
    JS_AddObjectProperty(rp, "constructor", c, 0);
    RValue* slot = JS_EnsureSlot(c, 0);
    *slot = JS_ObjectValue(rp);
    slot->flags = kCW;
    if (QVObjectBase* g = Global()) JS_AddObjectProperty(g, "RegExp", c, 0);
}

void JS_CreateResourceObject() {
    QVObjectBase* g = Global();
    if (g == nullptr) return;
    QVObjectBase* resource = JS_NewObject();
    for (const AssetList& list : g_AssetLists) {
        if (list.count == nullptr || list.name == nullptr) continue;
        const int32_t count = list.count();
        for (int32_t i = 0; i < count; ++i) {
            if (list.exists != nullptr && !list.exists(i)) continue;
            const char* name = list.name(i);
            if (name != nullptr) JS_AddRealProperty(resource, name, i, PROP_ENUMERABLE);
        }
    }
    JS_AddObjectProperty(g, "resource", resource, PROP_ENUMERABLE);
}
