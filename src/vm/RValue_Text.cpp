// Equality and hash of values (keyed containers, variable lists) and the text form of a value
// (string(), show_debug_message and the debugger).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/CRC32.h"
#include "foundation/MemoryManager.h"
#include "vm/JS_Hooks.h"
#include "vm/RValue.h"

namespace {
uint32_t s_textPass = 0;   // incremented on every entry of RValue_ToText
// Number of RValue_ToText calls now on the stack. Zero on entry marks an outermost call, which
// begins a new pass.
uint32_t s_textDepth = 0;
// Value of s_textPass when the outermost call began. Nested calls raise s_textPass further, so an
// array stamped during the current pass carries a number at or above this one, and an older stamp
// lies below it.
uint32_t s_textPassStart = 0;
constexpr uint32_t kMaxTextDepth = 256;
}  // namespace

// The masked kinds must match before any payload is compared, so a real 1 and an int32 1 are not
// equal.
bool RValue_Equal(const RValue* a, const RValue* b) {
    uint32_t k = a->kind & VALUE_KIND_MASK;
    if (k != (b->kind & VALUE_KIND_MASK)) return false;
    switch (k) {
    case VALUE_REAL:
        return std::fabs(a->val - b->val) <= g_ComparisonEpsilon;  // NaN: false
    case VALUE_STRING: {
        const RefString* x = a->pRefString;
        const RefString* y = b->pRefString;
        // Testing identity first makes two null strings equal; after it, a null on one side can be
        // refused without touching the other.
        if (x == y) return true;
        if (x == nullptr || y == nullptr) return false;
        if (x->m_pText == nullptr || y->m_pText == nullptr) return x->m_pText == y->m_pText;
        return x->m_Size == y->m_Size && std::memcmp(x->m_pText, y->m_pText, size_t(x->m_Size)) == 0;
    }
    case VALUE_ARRAY: {
        const RefArray* x = a->pRefArray;
        const RefArray* y = b->pRefArray;
        if (x == y) return true;
        // Two array references are equal when they share one rows block; elements are not
        // compared. Two separate arrays without rows stay unequal, which is why a null rows
        // pointer is refused.
        return x != nullptr && y != nullptr && x->rows == y->rows && x->rows != nullptr;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
        return a->ptr == b->ptr;
    case VALUE_INT32:
        return a->v32 == b->v32;
    case VALUE_INT64:
        return a->v64 == b->v64;
    case VALUE_UNDEFINED:
        return true;
    default:
        return false;
    }
}

int32_t RValue_Hash(const RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: {
        double d = std::trunc(v->val);
        // The range test comes before the cast because converting an out-of-range double to int32
        // is undefined. NaN fails both comparisons and takes the fallback below. 1.2 and 1.7 both
        // hash to 1, and RValue_Equal then tells them apart.
        if (d >= -2147483648.0 && d <= 2147483647.0) return static_cast<int32_t>(d);
        return static_cast<int32_t>(0x80000000u);
    }
    case VALUE_STRING:
        if (v->pRefString == nullptr || v->pRefString->m_pText == nullptr) return 0;
        return static_cast<int32_t>(CRC32_String(v->pRefString->m_pText));
    case VALUE_ARRAY: {
        if (v->pRefArray == nullptr) return 0;
        // Hashes the rows pointer and not the RefArray, because RValue_Equal treats two references
        // to the same rows as equal and equal keys need equal hashes.
        auto id = reinterpret_cast<uintptr_t>(v->pRefArray->rows);
        return static_cast<int32_t>(static_cast<uint32_t>(id ^ (id >> 32)));
    }
    case VALUE_UNDEFINED:
        return 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ITERATOR:
    case VALUE_ACCESSOR: {
        auto id = reinterpret_cast<uintptr_t>(v->ptr);
        return static_cast<int32_t>(static_cast<uint32_t>(id ^ (id >> 32)));
    }
    default:
        return v->v32;
    }
}

// Appends text to a growing heap buffer. The caller starts with null pointers and capacity 0, and
// frees *base at the end. An append can move the block, so a saved copy of *base or *cursor is
// stale afterwards, and text must not point into the buffer.
void TextAppend(char** cursor, char** base, int32_t* capacity, const char* text) {
    if (text == nullptr) return;
    // Taken before the realloc, while cursor and base still point into the same block.
    int64_t used = (*base != nullptr && *cursor != nullptr) ? (*cursor - *base) : 0;
    int64_t len = static_cast<int64_t>(std::strlen(text));
    int64_t needed = used + len + 1;
    if (*base == nullptr || *capacity < needed) {
        // Doubling keeps repeated appends cheap. From capacity 0, appending "{ " needs 3 bytes and
        // allocates 4; appending " }" then needs 5 and doubles to 8. Near the int32 limit the size
        // falls back to the exact need.
        int64_t cap = int64_t(*capacity) * 2;
        if (cap < needed + 1) cap = needed + 1;
        if (cap > 0x7FFFFFF0) {
            if (needed + 1 > 0x7FFFFFF0) MemoryManager::OutOfMemory(needed + 1);
            cap = needed + 1;
        }
        *base = static_cast<char*>(MEM_REALLOC(*base, size_t(cap)));
        *capacity = static_cast<int32_t>(cap);
    }
    // The terminator is copied too, so the buffer is a complete C string after each append, and
    // the cursor stops on that terminator for the next one to overwrite.
    std::memcpy(*base + used, text, size_t(len) + 1);
    *cursor = *base + used + len;
}

namespace {

// "%lld" when the value is a whole number that fits int64, else two decimals (locale-free).
void RealToText(double d, char* buffer, size_t size) {
    if (std::isnan(d)) {
        std::snprintf(buffer, size, "NaN");
        return;
    }
    // The upper bound is exclusive because 2^63 itself does not fit int64. Inside the range the
    // cast is defined, and casting back detects a fraction: 3.0 gives "3", 2.5 goes on to give
    // "2.50".
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        auto i = static_cast<long long>(d);
        if (static_cast<double>(i) == d) {
            // The digits of a whole number, as "%lld" gives them (20 characters at most).
            auto res = std::to_chars(buffer, buffer + size - 1, i);
            *res.ptr = '\0';
            return;
        }
    }
    auto res = std::to_chars(buffer, buffer + size - 1, d, std::chars_format::fixed, 2);
    if (res.ec != std::errc()) {
        std::snprintf(buffer, size, "%s", d < 0 ? "-inf" : "inf");
        return;
    }
    *res.ptr = '\0';
}

void ToTextInner(char** cursor, char** base, int32_t* capacity, const RValue* v) {
    char scratch[512];
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        RealToText(v->val, scratch, sizeof scratch);
        TextAppend(cursor, base, capacity, scratch);
        break;
    case VALUE_STRING:
        if (v->pRefString != nullptr) TextAppend(cursor, base, capacity, v->pRefString->m_pText);
        break;
    case VALUE_ARRAY: {
        TextAppend(cursor, base, capacity, "{ ");
        RefArray* a = v->pRefArray;
        // Arrays met before in this pass, and nesting beyond kMaxTextDepth, show only the braces.
        if (a != nullptr && a->visitStamp < s_textPassStart && s_textDepth <= kMaxTextDepth) {
            // Stamped before the elements are walked, so an array that contains itself is found
            // already stamped and shows as "{  }" where the recursion would otherwise go on.
            a->visitStamp = s_textPass;
            for (int32_t r = 0; r < a->rowCount; ++r) {
                TextAppend(cursor, base, capacity, "{ ");
                const RefArrayRow& row = a->rows[r];
                for (int32_t c = 0; c < row.length; ++c) {
                    if (c > 0) TextAppend(cursor, base, capacity, ",");
                    // Goes through RValue_ToText so that the depth is counted. One row holding 1
                    // and 2.5 comes out as "{ { 1,2.50 },  }".
                    RValue_ToText(cursor, base, capacity, &row.items[c]);
                }
                TextAppend(cursor, base, capacity, " }, ");
            }
        }
        TextAppend(cursor, base, capacity, " }");
        break;
    }
    case VALUE_PTR:
        // Eight hex digits as the design shows pointers; only the low half, never a full address.
        std::snprintf(scratch, 256, "%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->ptr)));
        TextAppend(cursor, base, capacity, scratch);
        break;
    case VALUE_INT32:
        std::snprintf(scratch, 256, "%d", v->v32);
        TextAppend(cursor, base, capacity, scratch);
        break;
    case VALUE_INT64:
        std::snprintf(scratch, 256, "%lld", static_cast<long long>(v->v64));
        TextAppend(cursor, base, capacity, scratch);
        break;
    case VALUE_BOOL:
        TextAppend(cursor, base, capacity, v->val != 0.0 ? "1" : "0");
        break;
    case VALUE_UNDEFINED:
        TextAppend(cursor, base, capacity, "undefined");
        break;
    case VALUE_OBJECT:
        // An object shows what its toString gives (the object runtime calls it); without the
        // runtime only null shows.
        if (v->pObj == nullptr) {
            TextAppend(cursor, base, capacity, "null");
        } else if (g_JSHooks.objectText != nullptr) {
            RValue text;
            text.v64 = 0;
            text.flags = 0;
            text.kind = VALUE_UNSET;
            g_JSHooks.objectText(v->pObj, &text);
            // The characters are appended before the release below, which may free the string they
            // belong to.
            if (const char* t = RValue_GetString(&text)) TextAppend(cursor, base, capacity, t);
            RValue_Release(&text);
        }
        break;
    // Other kinds add nothing, as does a null string, so *base can still be null after a whole
    // conversion; DoConv substitutes "" for that.
    default:
        break;
    }
}

}  // namespace

void RValue_ToText(char** cursor, char** base, int32_t* capacity, const RValue* v) {
    ++s_textPass;
    // Set by the outermost call alone. If a nested call moved it, the enclosing arrays would look
    // unvisited and a cycle would be walked again.
    if (s_textDepth == 0) s_textPassStart = s_textPass;
    ++s_textDepth;
    ToTextInner(cursor, base, capacity, v);
    --s_textDepth;
}
