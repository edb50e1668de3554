/*
 * Turns script values into UTF-8 texts, gives UTF-16 views of them and writes texts and digits
 * back as results. Natives read a value through JSText, whose counted value keeps the bytes alive,
 * then ask for a unit view of it. The decoding loops all run on JS_UTF8Next and stop at its 0. Two
 * pieces of static state outlive a call, the last decoded text and the table of one-character
 * records; both hold counted references until JS_ForgetUnitCache releases them.
 */
#include "script_objects/JS_Text.h"

#include <cmath>
#include <cstring>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "vm/JS_Conversion.h"
#include "vm/QVObjectBase.h"

uint32_t JS_UTF8Next(const unsigned char** cursor, const unsigned char* end) {
    const unsigned char* p = *cursor;
    if (p >= end) return 0;
    const unsigned char lead = *p;
    int extra;
    uint32_t cp;
    if (lead < 0x80) {
        *cursor = p + 1;
        // A NUL byte also comes back as 0, so the loops that read until 0 stop at it as they do at
        // the end.
        return lead;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        extra = 3;
        cp = lead & 7;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0xF;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else {
        *cursor = p + 1;
        return 0xFFFD;
    }
    // The sequence needs extra + 1 bytes from p on. With a lead of 0xE2 (extra 2) and two bytes
    // left, 2 <= 2 holds and reading ends here, before p[2] would pass the end.
    if (end - p <= extra) {
        *cursor = end;
        return 0;
    }
    // Each following byte adds its low six bits: E2 82 AC starts with cp 2, becomes 0x82, then
    // 0x20AC.
    for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    *cursor = p + 1 + extra;
    // A code point 0 spelt long would read as the end: it stands as U+FFFD.
    return cp == 0 ? 0xFFFD : cp;
}

void JS_AppendUTF8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 7));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// out is replaced, not appended to, and its capacity is reused when the same string is passed
// again.
void JS_UTF8ToUTF16(const char* text, size_t length, std::u16string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (uint32_t cp = JS_UTF8Next(&p, end)) {
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // Four-byte leads reach 0x1FFFFF: the pair keeps the low 20 bits above 0x10000.
            out += static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
            // No subtraction is needed here because 0x10000 has its low ten bits clear. 0x1F600
            // gives 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
}

// Counts by the same rule as JS_UTF8ToUTF16 without building the units, so both must agree on what
// takes a pair. The bytes 41 F0 9F 98 80 count 1 + 2 = 3.
int64_t JS_UTF16Length(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    int64_t n = 0;
    while (uint32_t cp = JS_UTF8Next(&p, end)) n += cp < 0x10000 ? 1 : 2;
    return n;
}

void JS_UTF16ToUTF8(const char16_t* units, size_t count, std::string& out) {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        // The test of i + 1 comes before units[i + 1] is read, so a high unit at the very end
        // stands alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            u = (((u - 0xD800) << 10) | (units[i + 1] - 0xDC00u)) + 0x10000;
            ++i;
        }
        JS_AppendUTF8(out, u);
    }
}

namespace {
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
}

// The remainders come out least significant first and are appended reversed: 26 in radix 16 yields
// 'a', then '1', and out gains "1a". The loop body runs before its test so that 0 still writes
// "0".
void JS_RadixIntegerDigits(double x, int radix, std::string& out) {
    std::string reversed;
    do {
        reversed += kDigits[static_cast<int>(std::fmod(x, radix))];
        x = std::floor(x / radix);
    } while (x > 0);
    out.append(reversed.rbegin(), reversed.rend());
}

// Multiplying by the radix moves the next digit in front of the point: 0.625 in radix 2 goes 1.25,
// 0.5, 1.0 and writes "101". A fraction of 0 writes nothing, the point is left to the caller, and
// digits past the limit are dropped without rounding.
void JS_RadixFractionDigits(double x, int radix, std::string& out) {
    for (int n = 0; x > 0 && n < kRadixFractionLimit; ++n) {
        x *= radix;
        const double digit = std::floor(x);
        out += kDigits[static_cast<int>(digit)];
        x -= digit;
    }
}

void JS_SetResultText(RValue* result, const char* text, size_t length) {
    // The value's text ends at the first NUL, as a NUL-terminated copy would.
    if (length != 0)
        if (const void* nul = std::memchr(text, 0, length))
            length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    if (length >= 0x40000000u) {
        std::string copy(text, length);
        RValue_Release(result);
        RValue_SetString(result, copy.c_str());
        return;
    }
    // The old value goes before the text is read, so text must not point into a string that result
    // alone keeps alive.
    RValue_Release(result);
    result->pRefString = RefString_CreateN(text, static_cast<int32_t>(length));
    result->kind = VALUE_STRING;
}

// v must not be this object's own value, which is released first. Afterwards text is never null,
// and it points into the record held by value, so it lasts until the next From or the destructor.
int JSText::From(const RValue* v) {
    RValue_Release(&value);
    value = RValue_MakeUndefined();
    int status;
    if (RValue_Kind(v) == VALUE_STRING) {
        COPY_RValue(&value, v);
        status = JS_DONE;
    } else {
        RValue out;
        out.v64 = 0;
        out.flags = 0;
        out.kind = VALUE_UNSET;
        status = F_JS_ToString(&out, v);
        // A plain assignment hands the reference in out over to value; out must not be released as
        // well.
        value = out;
    }
    const char* t = RValue_GetString(&value);
    text = t != nullptr ? t : "";
    length = value.pRefString != nullptr && RValue_Kind(&value) == VALUE_STRING ? static_cast<size_t>(value.pRefString->m_Size) : 0;
    if (t == nullptr) length = 0;
    return status;
}

int JSText::FromThis(CInstance* self) {
    auto* o = reinterpret_cast<QVObjectBase*>(self);
    if (o == nullptr) {
        RValue undefined = RValue_MakeUndefined();
        return From(&undefined);
    }
    // A String object's own text is taken without the general conversion of the last lines.
    if (o->m_class == JSC_STRING) {
        const RValue* p = JS_PrimitiveValue(o);
        if (p != nullptr && RValue_Kind(p) == VALUE_STRING) return From(p);
    }
    RValue ov = JS_ObjectValue(o);
    return From(&ov);
}

namespace {
// The last text asked about: a counted reference keeps its record (and so its address) alive.
struct UnitCache {
    RValue held;
    bool ascii = true;
    std::u16string units;
    bool valid = false;
};
UnitCache s_units;
}  // namespace

namespace {
// The view of text (length bytes) that value (a string value, or any other kind for a text
// without a record) holds.
JSUnitView UnitsOf(const RValue* value, const char* text, size_t length) {
    RefString* record = RValue_Kind(value) == VALUE_STRING ? value->pRefString : nullptr;
    // Comparing record addresses is enough to recognise the text, since the held reference
    // prevents the address from being reused.
    if (record == nullptr || !s_units.valid || s_units.held.pRefString != record) {
        bool ascii = true;
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i]) >= 0x80) {
                ascii = false;
                break;
            }
        if (record == nullptr) {
            // No record to key on: a one-off view.
            static std::u16string scratch;
            if (!ascii) JS_UTF8ToUTF16(text, length, scratch);
            return {ascii, scratch.data(), ascii ? length : scratch.size(), text};
        }
        if (s_units.valid) RValue_Release(&s_units.held);
        COPY_RValue(&s_units.held, value);
        s_units.valid = true;
        s_units.ascii = ascii;
        s_units.units.clear();
        if (!ascii) JS_UTF8ToUTF16(text, length, s_units.units);
    }
    // The units belong to the cache, so a view of a non-ASCII text holds only until another text
    // takes its place or the cache is dropped.
    return {s_units.ascii, s_units.units.data(), s_units.ascii ? length : s_units.units.size(), text};
}
}  // namespace

JSUnitView JS_UnitsOf(const JSText& text) { return UnitsOf(&text.value, text.text, text.length); }

bool JS_UnitsOfString(const RValue* value, JSUnitView* view) {
    if (RValue_Kind(value) != VALUE_STRING || value->pRefString == nullptr || value->pRefString->m_pText == nullptr)
        return false;
    const RefString* record = value->pRefString;
    const auto length = static_cast<size_t>(record->m_Size);
    if (s_units.valid && s_units.held.pRefString == record) {
        // (UnitsOf's answer for the text it saw last, without the call)
        *view = {s_units.ascii, s_units.units.data(), s_units.ascii ? length : s_units.units.size(), record->m_pText};
        return true;
    }
    *view = UnitsOf(value, record->m_pText, length);
    return true;
}

namespace {

// The texts of one ASCII character that charAt has answered, made once each.
RefString* s_charRecords[128] = {};

// Adds no reference: releasing the value made here gives up the one the caller had on the record.
RValue CharValue(RefString* record) {
    RValue v;
    v.v64 = 0;
    v.pRefString = record;
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

}  // namespace

void JS_SetResultChar(RValue* result, uint32_t c) {
    c &= 0x7F;
    if (c == 0) {
        JS_SetResultText(result, "", 0);
        return;
    }
    // A reference to the slot, so that the assignment to record below fills the table.
    RefString*& record = s_charRecords[c];
    if (record == nullptr) {
        const char b = static_cast<char>(c);
        RefString* made = RefString_CreateN(&b, 1);
        if (made->m_pText == nullptr) {  // refused by the memory budget: kept by no one
            RValue v = CharValue(made);
            RValue_Release(result);
            *result = v;
            return;
        }
        record = made;
    }
    // Stored field by field: a value built on the stack and copied whole would be read back in
    // one load right after its two stores, which waits for them to reach the cache.
    RValue_Release(result);
    // The table keeps its own reference and this one is for result. The release above cannot free
    // the record even if result already held it.
    ++record->m_refCount;
    result->pRefString = record;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// Gives up the table's references and the cached text; strings still holding a character record
// keep it alive. Both fill again on later use.
void JS_ForgetUnitCache() {
    for (RefString*& record : s_charRecords) {
        if (record == nullptr) continue;
        RValue v = CharValue(record);
        RValue_Release(&v);
        record = nullptr;
    }
    if (s_units.valid) RValue_Release(&s_units.held);
    s_units.valid = false;
    s_units.units.clear();
    // clear() alone would keep the buffer of the longest text decoded.
    s_units.units.shrink_to_fit();
}
