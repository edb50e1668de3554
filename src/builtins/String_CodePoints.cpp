#include "builtins/String_CodePoints.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

// Texts shorter than this are walked afresh on every call.
constexpr int32_t kKeepFrom = 64;

TextPositions s_kept[kRefStringWatchSlots];
uint64_t s_useClock = 0;

// What one pass over the `limit` bytes of a record's text finds: the size of its C text (up to
// the first NUL) and how many bytes from the start are ASCII (1 to 0x7F). Answered in registers:
// two stores read back at once as one wide load would wait for both to reach the cache.
struct TextScan {
    int64_t size;
    int64_t asciiEnd;
};
TextScan ScanText(const char* text, int64_t limit) {
    int64_t i = 0;
    // A word with a 0 byte or a byte of 0x80 and above stops the fast scan.
    for (; i + 8 <= limit; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (((word - 0x0101010101010101ull) | word) & 0x8080808080808080ull) break;
    }
    while (i < limit && static_cast<unsigned char>(text[i] - 1) < 0x7F) ++i;
    const void* nul = i < limit ? std::memchr(text + i, 0, static_cast<size_t>(limit - i)) : nullptr;
    return TextScan{nul != nullptr ? static_cast<const char*>(nul) - text : limit, i};
}

// The kept positions of a long text, made afresh when the record is new to them (in the slot
// used least recently, so never one that another argument of the same call holds). A kept
// record whose size has changed has been appended to in place (the only change a live record
// sees): what was known of its start still holds.
TextPositions* Kept(RefString* record) {
    int slot = -1;
    for (int k = 0; k < kRefStringWatchSlots; ++k) {
        if (g_RefStringWatched[k] == record->m_handle) {
            slot = k;
            break;
        }
        if (slot < 0 || s_kept[k].lastUse < s_kept[slot].lastUse) slot = k;
    }
    TextPositions& p = s_kept[slot];
    p.lastUse = ++s_useClock;
    if (g_RefStringWatched[slot] == record->m_handle && p.recordSize <= record->m_Size) {
        if (p.recordSize < record->m_Size) p.Extend(record->m_pText, record->m_Size);
        p.recordSize = record->m_Size;
        return &p;
    }
    p.Reset(record->m_pText, record->m_Size);
    p.recordSize = record->m_Size;
    g_RefStringWatched[slot] = record->m_handle;
    return &p;
}

void ReportTooLarge() {
    char message[160];
    std::snprintf(message, sizeof message, "%s : result too large for a string", CurrentBuiltinName);
    Code_Error(message, false);
}

locale_t CaseLocale() {
    static const locale_t s_locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (l != static_cast<locale_t>(nullptr) && std::strcmp(nl_langinfo_l(CODESET, l), "UTF-8") == 0) return l;
        if (l != static_cast<locale_t>(nullptr)) freelocale(l);
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    }();
    return s_locale;
}

struct CaseTables {
    uint32_t upper[128];
    uint32_t lower[128];
    unsigned char upperBytes[128];
    unsigned char lowerBytes[128];
    bool upperStaysAscii = true;
    bool lowerStaysAscii = true;
    bool upperPlain = true;  // exactly a-z to A-Z
    bool lowerPlain = true;  // exactly A-Z to a-z
};

const CaseTables& AsciiCase() {
    static const CaseTables s_tables = [] {
        CaseTables t{};
        locale_t l = CaseLocale();
        for (uint32_t c = 0; c < 128; ++c) {
            if (l != static_cast<locale_t>(nullptr)) {
                t.upper[c] = iswlower_l(static_cast<wint_t>(c), l) ? towupper_l(static_cast<wint_t>(c), l) : c;
                t.lower[c] = iswupper_l(static_cast<wint_t>(c), l) ? towlower_l(static_cast<wint_t>(c), l) : c;
            } else {
                t.upper[c] = (c >= 'a' && c <= 'z') ? c - 32 : c;
                t.lower[c] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            }
            t.upperStaysAscii = t.upperStaysAscii && t.upper[c] < 128;
            t.lowerStaysAscii = t.lowerStaysAscii && t.lower[c] < 128;
            t.upperPlain = t.upperPlain && t.upper[c] == ((c >= 'a' && c <= 'z') ? c - 32 : c);
            t.lowerPlain = t.lowerPlain && t.lower[c] == ((c >= 'A' && c <= 'Z') ? c + 32 : c);
            t.upperBytes[c] = static_cast<unsigned char>(t.upper[c]);
            t.lowerBytes[c] = static_cast<unsigned char>(t.lower[c]);
        }
        return t;
    }();
    return s_tables;
}

}  // namespace

bool Text_IsComplete(const char* pattern, int64_t size) {
    int64_t at = 0;
    while (at < size) at += CodePoint_SequenceLength(static_cast<unsigned char>(pattern[at]));
    return at == size;
}

void TextPositions::Reset(const char* text, int64_t limit) {
    const TextScan scan = ScanText(text, limit);
    size = scan.size;
    asciiEnd = scan.asciiEnd;
    count = asciiEnd == size ? size : -1;
    end = count;
    cursorIndex = cursorByte = asciiEnd;
    marks.clear();
}

void TextPositions::Extend(const char* text, int32_t newRecordSize) {
    // A text that ended at a NUL before the old end is unchanged.
    if (size < recordSize) return;
    const TextScan scan = ScanText(text + size, newRecordSize - size);
    const int64_t more = scan.size, moreAscii = scan.asciiEnd;
    if (asciiEnd == size) asciiEnd += moreAscii;
    size += more;
    // The end is found again by the next walk, from the marks and the cursor, which still hold.
    count = asciiEnd == size ? size : -1;
    end = count;
}

CText::CText(const RValue* args, int32_t i) : m_pos(&m_local) {
    const char* text = Argument_GetString(args, i);
    if (text == nullptr) {
        m_local.Reset("", 0);
        return;
    }
    // The converter answered a text: the argument is a string with its record.
    m_text = text;
    m_record = args[i].pRefString;
    if (m_record->m_Size >= kKeepFrom) {
        m_pos = Kept(m_record);
        return;
    }
    m_local.Reset(text, m_record->m_Size);
}

int CText::SequenceAt(int64_t at) const {
    if (at >= m_pos->size) return 0;
    const int n = CodePoint_SequenceLength(static_cast<unsigned char>(m_text[at]));
    return at + n <= m_pos->size ? n : 0;
}

// Walks code point by code point from (idx, byte) while idx < toIndex and byte < toByte,
// stopping at the end of the complete code points (which becomes known). Marks and the cursor
// follow the walk.
void CText::Walk(int64_t& idx, int64_t& byte, int64_t toIndex, int64_t toByte) {
    TextPositions& p = *m_pos;
    const int64_t K = TextPositions::kMarkEvery;
    int64_t nextMark = p.asciiEnd + (static_cast<int64_t>(p.marks.size()) + 1) * K;
    while (idx < toIndex && byte < toByte) {
        const int n = SequenceAt(byte);
        if (n == 0) {
            p.count = idx;
            p.end = byte;
            break;
        }
        byte += n;
        ++idx;
        if (idx == nextMark) {
            p.marks.push_back(byte);
            nextMark += K;
        }
    }
    p.cursorIndex = idx;
    p.cursorByte = byte;
}

// The known position a walk starts from: mark m (mark 0 is the end of the ASCII start), or the
// cursor when it is usable (not past the target) and further on.
void CText::StartAt(int64_t m, bool cursorUsable, int64_t& idx, int64_t& byte) const {
    const TextPositions& p = *m_pos;
    idx = p.asciiEnd + m * TextPositions::kMarkEvery;
    byte = m > 0 ? p.marks[static_cast<size_t>(m - 1)] : p.asciiEnd;
    if (cursorUsable && p.cursorIndex > idx) {
        idx = p.cursorIndex;
        byte = p.cursorByte;
    }
}

int64_t CText::Offset(int64_t index) {
    TextPositions& p = *m_pos;
    if (index < 0) return -1;
    if (index <= p.asciiEnd) return index;
    if (p.count >= 0 && index >= p.count) return index == p.count ? p.end : -1;
    const int64_t m = std::min<int64_t>((index - p.asciiEnd) / TextPositions::kMarkEvery, static_cast<int64_t>(p.marks.size()));
    int64_t idx, byte;
    StartAt(m, p.cursorIndex <= index, idx, byte);
    Walk(idx, byte, index, INT64_MAX);
    return idx == index ? byte : -1;
}

int64_t CText::Count() {
    if (m_pos->count < 0) Offset(INT64_MAX);
    return m_pos->count;
}

int64_t CText::End() {
    Count();
    return m_pos->end;
}

int64_t CText::IndexAt(int64_t at) {
    TextPositions& p = *m_pos;
    if (at < 0 || at > p.size) return -1;
    if (at <= p.asciiEnd) return at;
    if (p.end >= 0 && at >= p.end) return at == p.end ? p.count : -1;
    int64_t idx, byte;
    StartAt(std::upper_bound(p.marks.begin(), p.marks.end(), at) - p.marks.begin(), p.cursorByte <= at, idx, byte);
    // `at` is a code-point start when the walk lands on it.
    Walk(idx, byte, INT64_MAX, at);
    return byte == at ? idx : -1;
}

int64_t CText::Find(const char* pattern, int64_t patternSize, int64_t from) {
    if (patternSize <= 0 || !Text_IsComplete(pattern, patternSize)) return -1;
    // A complete pattern that starts on a code-point start of the text also ends on one: its
    // bytes, and so its sequence lengths, are the text's.
    const int64_t size = m_pos->size;
    for (int64_t at = from; at >= 0 && at + patternSize <= size;) {
        const void* hit = memmem(m_text + at, static_cast<size_t>(size - at), pattern, static_cast<size_t>(patternSize));
        if (hit == nullptr) return -1;
        const int64_t c = static_cast<const char*>(hit) - m_text;
        if (IndexAt(c) >= 0) return c;
        at = c + 1;
    }
    return -1;
}

char* Text_NewResult(RValue* result, int64_t size) {
    if (size > kTextMaxBytes) {
        ReportTooLarge();
        // Still a string, as a result the memory budget refused is: the next string built-in
        // takes it as the empty text.
        RValue_SetString(result, "");
        return nullptr;
    }
    RefString* record = RefString_CreateUninit(static_cast<int32_t>(size));
    RValue_SetStringOwned(result, record);
    return record->m_pText;
}

void Text_SetResult(RValue* result, const char* text, int64_t size) {
    // Short texts (characters walked one by one) come from a small table of shared records, one
    // a slot, made when a slot is first asked for another text; a shared record is never
    // changed in place.
    struct Short {
        uint64_t key;  // the bytes, and the size above them
        RefString* record;
    };
    static Short s_short[512] = {};
    if (size >= 1 && size <= 4) {
        uint32_t bytes = 0;
        for (int64_t k = 0; k < size; ++k) bytes |= static_cast<uint32_t>(static_cast<unsigned char>(text[k])) << (8 * k);
        const uint64_t key = bytes | static_cast<uint64_t>(size) << 32;
        Short& slot = s_short[(bytes ^ (bytes >> 9) ^ (bytes >> 18) ^ (bytes >> 27)) & 511];
        if (slot.record == nullptr || slot.key != key) {
            RefString_ReleasePtr(slot.record);
            slot.record = RefString_CreateN(text, static_cast<int32_t>(size));
            slot.key = key;
        }
        RValue_SetStringFrom(result, slot.record);
        return;
    }
    char* out = Text_NewResult(result, size);
    if (out != nullptr && size > 0) std::memcpy(out, text, static_cast<size_t>(size));
}

CTextBuilder::~CTextBuilder() { MEM_FREE(m_data); }

bool CTextBuilder::Reserve(int64_t more) {
    if (m_tooLarge) return false;
    const int64_t need = m_size + more;
    if (need > kTextMaxBytes) {
        m_tooLarge = true;
        return false;
    }
    if (need <= m_capacity) return true;
    int64_t capacity = std::max<int64_t>({need, m_capacity * 2, 64});
    capacity = std::min(capacity, kTextMaxBytes);
    m_data = static_cast<char*>(MEM_REALLOC(m_data, static_cast<size_t>(capacity)));
    m_capacity = capacity;
    return true;
}

void CTextBuilder::Append(const char* bytes, int64_t count) {
    if (count <= 0 || !Reserve(count)) return;
    std::memcpy(m_data + m_size, bytes, static_cast<size_t>(count));
    m_size += count;
}

void CTextBuilder::AppendCodePoint(uint32_t cp) {
    if (!Reserve(4)) return;
    m_size += CodePoint_Encode(m_data + m_size, cp);
}

void CTextBuilder::Finish(RValue* result) {
    if (m_tooLarge) {
        ReportTooLarge();
        RValue_SetString(result, "");
        return;
    }
    Text_SetResult(result, m_data, m_size);
}

uint32_t CodePoint_ToUpper(uint32_t cp) {
    if (cp < 128) return AsciiCase().upper[cp];
    locale_t l = CaseLocale();
    if (l == static_cast<locale_t>(nullptr)) return cp;
    return iswlower_l(static_cast<wint_t>(cp), l) ? towupper_l(static_cast<wint_t>(cp), l) : cp;
}

uint32_t CodePoint_ToLower(uint32_t cp) {
    if (cp < 128) return AsciiCase().lower[cp];
    locale_t l = CaseLocale();
    if (l == static_cast<locale_t>(nullptr)) return cp;
    return iswupper_l(static_cast<wint_t>(cp), l) ? towlower_l(static_cast<wint_t>(cp), l) : cp;
}

const unsigned char* Text_AsciiCaseTable(bool upper, bool* plain) {
    const CaseTables& t = AsciiCase();
    *plain = upper ? t.upperPlain : t.lowerPlain;
    if (upper) return t.upperStaysAscii ? t.upperBytes : nullptr;
    return t.lowerStaysAscii ? t.lowerBytes : nullptr;
}
