// The string built-ins of the math family. Positions and lengths count code points (see
// String_CodePoints.h) and are 1-based, except the byte built-ins, which count bytes. Sizes are
// 64-bit throughout: a result larger than a string can hold is a non-fatal error.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "builtins/Function_Math.h"
#include "builtins/String_CodePoints.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// string_format: width and decimals are each held to this many characters.
constexpr int64_t kFormatLimit = 1000;
// Characters of a fixed-point number before its decimals: sign, 309 digits, the point.
constexpr int64_t kFixedIntegerPart = 320;

inline int64_t Int(const RValue* args, int32_t i) { return Argument_GetInt32(args, i); }

// The result is the argument's own string, unchanged (a missing text gives the empty string).
void SetSame(RValue* result, const CText& text) {
    if (text.Record() != nullptr) {
        RValue_SetStringFrom(result, text.Record());
    } else {
        RValue_SetString(result, "");
    }
}

// Bytes [from, to) of the text.
void SetPiece(RValue* result, const CText& text, int64_t from, int64_t to) {
    if (to > from) {
        Text_SetResult(result, text.Data() + from, to - from);
    } else {
        RValue_SetString(result, "");
    }
}

// Code point index (0-based) of a 1-based position argument, positions below 1 taken as 1.
int64_t FirstIndex(int64_t position) { return position < 1 ? 0 : position - 1; }

void SetCaseMapped(RValue* result, CText& text, bool upper) {
    const char* s = text.Data();
    const int64_t size = text.Size();
    bool plain = false;
    const unsigned char* table = Text_AsciiCaseTable(upper, &plain);
    if (table != nullptr && text.AsciiEnd() == size) {
        char* out = Text_NewResult(result, size);
        if (out == nullptr) return;
        const auto* in = reinterpret_cast<const unsigned char*>(s);
        if (plain) {
            // The same without a table lookup, so the loop runs on many bytes at once.
            const unsigned char from = upper ? 'a' : 'A';
            const unsigned char shift = upper ? 0xE0 : 0x20;  // -32 or +32, modulo 256
            for (int64_t i = 0; i < size; ++i)
                out[i] = static_cast<char>(in[i] + (static_cast<unsigned char>(in[i] - from) < 26 ? shift : 0));
        } else {
            for (int64_t i = 0; i < size; ++i) out[i] = static_cast<char>(table[in[i]]);
        }
        return;
    }
    // Code points the mapping leaves alone keep their own bytes; the others are encoded anew.
    CTextBuilder out;
    const int64_t end = text.End();
    for (int64_t at = 0; at < end;) {
        const int n = text.SequenceAt(at);
        const uint32_t cp = CodePoint_Decode(s + at, n);
        const uint32_t mapped = upper ? CodePoint_ToUpper(cp) : CodePoint_ToLower(cp);
        if (mapped == cp) {
            out.Append(s + at, n);
        } else {
            out.AppendCodePoint(mapped);
        }
        at += n;
    }
    out.Append(s + end, size - end);
    out.Finish(result);
}

// The one-byte code points of the text that `keep` accepts, in order.
template <typename Keep>
void SetFiltered(RValue* result, const RValue* args, Keep keep) {
    CText text(args, 0);
    const char* s = text.Data();
    CTextBuilder out;
    const int64_t end = text.End();
    for (int64_t at = 0; at < end;) {
        const int n = text.SequenceAt(at);
        if (n == 1 && keep(s[at])) out.Append(s + at, 1);
        at += n;
    }
    out.Finish(result);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SetReplaced(RValue* result, const RValue* args, bool all) {
    CText text(args, 0);
    CText pattern(args, 1);
    CText replacement(args, 2);
    int64_t found = text.Find(pattern.Data(), pattern.Size(), 0);
    if (found < 0) {
        SetSame(result, text);
        return;
    }
    CTextBuilder out;
    int64_t rest = 0;
    while (found >= 0) {
        out.Append(text.Data() + rest, found - rest);
        out.Append(replacement.Data(), replacement.Size());
        rest = found + pattern.Size();
        if (!all) break;
        found = text.Find(pattern.Data(), pattern.Size(), rest);
    }
    out.Append(text.Data() + rest, text.Size() - rest);
    out.Finish(result);
}

}  // namespace

char* RValue_ToNewString(const RValue* value) {
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, value);
    return base != nullptr ? base : VM_StrDup("");
}

void F_String(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t kind = RValue_Kind(&args[0]);
    if (kind == VALUE_STRING && args[0].pRefString != nullptr) {
        RValue_SetStringFrom(result, args[0].pRefString);
        return;
    }
    if (kind == VALUE_ARRAY || kind == VALUE_OBJECT) {
        char* text = RValue_ToNewString(&args[0]);
        RValue_SetString(result, text);
        MEM_FREE(text);
        return;
    }
    // Other kinds print without running script code, so one buffer serves every call.
    static char* s_base = nullptr;
    static int32_t s_capacity = 0;
    char* cursor = s_base;
    RValue_ToText(&cursor, &s_base, &s_capacity, &args[0]);
    Text_SetResult(result, s_base, cursor != nullptr ? cursor - s_base : 0);
}

// A string is returned as it is; a number is printed with `decimals` digits after the point in
// a field of total + decimals characters (a negative width left-justifies, as a C field does).
void F_StringFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RValue_IsString(&args[0])) {
        RValue_SetStringFrom(result, args[0].pRefString);
        return;
    }
    const double value = Argument_GetReal(args, 0);
    const int64_t total = Int(args, 1), decimals = Int(args, 2);
    const int64_t width = std::clamp(total + decimals, -kFormatLimit, kFormatLimit);
    const int places = static_cast<int>(std::clamp<int64_t>(decimals, 0, kFormatLimit));
    std::string digits(static_cast<size_t>(kFixedIntegerPart + places), '\0');
    const auto printed = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, places);
    const int64_t n = printed.ec == std::errc() ? printed.ptr - digits.data() : 0;
    const int64_t size = std::max(n, width < 0 ? -width : width);
    char* out = Text_NewResult(result, size);
    if (out == nullptr) return;
    const int64_t pad = size - n;
    if (width < 0) {
        std::memcpy(out, digits.data(), static_cast<size_t>(n));
        std::memset(out + n, ' ', static_cast<size_t>(pad));
    } else {
        std::memset(out, ' ', static_cast<size_t>(pad));
        std::memcpy(out + pad, digits.data(), static_cast<size_t>(n));
    }
}

// Code points up to 0x10FFFF are encoded whole; other values by their low 16 bits.
void F_Chr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const auto value = static_cast<uint32_t>(Argument_GetInt32(args, 0));
    char bytes[4];
    const uint32_t cp = value <= 0x10FFFF ? value : (value & 0xFFFF);
    Text_SetResult(result, bytes, cp == 0 ? 0 : CodePoint_Encode(bytes, cp));
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char byte = static_cast<char>(Argument_GetInt32(args, 0) & 0xFF);
    Text_SetResult(result, &byte, byte == 0 ? 0 : 1);
}

void F_Ord(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int n = text.SequenceAt(0);
    RValue_SetReal(result, n == 0 ? 0.0 : CodePoint_Decode(text.Data(), n));
}

void F_StringLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A short string of ASCII characters (one of charAt's, a name, a key) has as many characters
    // as bytes before its end or its first NUL: counted here without the general walk.
    if (RValue_Kind(&args[0]) == VALUE_STRING && args[0].pRefString != nullptr &&
        args[0].pRefString->m_pText != nullptr && args[0].pRefString->m_Size <= 16) {
        const RefString* record = args[0].pRefString;
        int32_t n = 0;
        while (n < record->m_Size && static_cast<unsigned char>(record->m_pText[n] - 1) < 0x7F) ++n;
        if (n == record->m_Size || record->m_pText[n] == 0) {
            RValue_SetReal(result, static_cast<double>(n));
            return;
        }
    }
    CText text(args, 0);
    RValue_SetReal(result, static_cast<double>(text.Count()));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    RValue_SetReal(result, static_cast<double>(text.Size()));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText pattern(args, 0);
    CText text(args, 1);
    const int64_t at = text.Find(pattern.Data(), pattern.Size(), 0);
    RValue_SetReal(result, at < 0 ? 0.0 : static_cast<double>(text.IndexAt(at) + 1));
}

void F_StringCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t first = FirstIndex(Int(args, 1)), count = Int(args, 2);
    const int64_t from = text.Offset(first);
    if (from < 0 || count <= 0) {
        RValue_SetString(result, "");
        return;
    }
    const int64_t to = text.Offset(first + count);
    SetPiece(result, text, from, to < 0 ? text.End() : to);
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t at = text.Offset(FirstIndex(Int(args, 1)));
    SetPiece(result, text, at, at < 0 ? at : at + text.SequenceAt(at));
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t at = text.Offset(FirstIndex(Int(args, 1)));
    const int n = at < 0 ? 0 : text.SequenceAt(at);
    RValue_SetReal(result, n == 0 ? -1.0 : CodePoint_Decode(text.Data() + at, n));
}

// The byte as a signed 8-bit value; an index past the end reads the last byte, an empty text 0.
void F_StringByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t index = std::min(FirstIndex(Int(args, 1)), text.Size() - 1);
    RValue_SetReal(result, index < 0 ? 0.0 : static_cast<signed char>(text.Data()[index]));
}

// A copy with one byte replaced; a 0 byte ends the text there.
void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t position = Int(args, 1);
    const char byte = static_cast<char>(Argument_GetInt32(args, 2));
    if (position < 1 || position > text.Size()) {
        Code_Error("string_set_byte_at : index beyond end of string", false);
        SetSame(result, text);
        return;
    }
    if (byte == 0) {
        SetPiece(result, text, 0, position - 1);
        return;
    }
    char* out = Text_NewResult(result, text.Size());
    if (out == nullptr) return;
    std::memcpy(out, text.Data(), static_cast<size_t>(text.Size()));
    out[position - 1] = byte;
}

void F_StringDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t first = Int(args, 1) - 1, count = Int(args, 2);
    const int64_t n = text.Count();
    if (first < 0 || first >= n || count <= 0) {
        SetSame(result, text);
        return;
    }
    const int64_t from = text.Offset(first), to = text.Offset(first + std::min(count, n - first));
    char* out = Text_NewResult(result, text.Size() - (to - from));
    if (out == nullptr) return;
    std::memcpy(out, text.Data(), static_cast<size_t>(from));
    std::memcpy(out + from, text.Data() + to, static_cast<size_t>(text.Size() - to));
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText piece(args, 0);
    CText text(args, 1);
    const int64_t at = text.Offset(std::clamp<int64_t>(Int(args, 2) - 1, 0, text.Count()));
    char* out = Text_NewResult(result, text.Size() + piece.Size());
    if (out == nullptr) return;
    std::memcpy(out, text.Data(), static_cast<size_t>(at));
    std::memcpy(out + at, piece.Data(), static_cast<size_t>(piece.Size()));
    std::memcpy(out + at + piece.Size(), text.Data() + at, static_cast<size_t>(text.Size() - at));
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    SetCaseMapped(result, text, false);
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    SetCaseMapped(result, text, true);
}

void F_StringRepeat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText text(args, 0);
    const int64_t count = std::max<int64_t>(Int(args, 1), 0);
    const int64_t size = text.Size();
    char* out = Text_NewResult(result, size * count);
    if (out == nullptr || size == 0 || count == 0) return;
    // Double the filled part until the whole is filled.
    std::memcpy(out, text.Data(), static_cast<size_t>(size));
    for (int64_t filled = size, total = size * count; filled < total;) {
        const int64_t more = std::min(filled, total - filled);
        std::memcpy(out + filled, out, static_cast<size_t>(more));
        filled += more;
    }
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetFiltered(result, args, IsLetter);
}

void F_StringDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetFiltered(result, args, IsDigit);
}

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetFiltered(result, args, [](char c) { return IsLetter(c) || IsDigit(c); });
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetReplaced(result, args, false);
}

void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetReplaced(result, args, true);
}

// Occurrences, overlapping ones included: each search resumes at the code point after the start
// of the last occurrence. An empty pattern counts once per byte.
void F_StringCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CText pattern(args, 0);
    CText text(args, 1);
    if (pattern.Size() == 0) {
        RValue_SetReal(result, static_cast<double>(text.Size()));
        return;
    }
    int64_t count = 0;
    for (int64_t at = text.Find(pattern.Data(), pattern.Size(), 0); at >= 0;
         at = text.Find(pattern.Data(), pattern.Size(), at + text.SequenceAt(at)))
        ++count;
    RValue_SetReal(result, static_cast<double>(count));
}
