/*
 * Turns each kind of data structure into text and back. All but maps are written as a stream of
 * binary records, opened by a tag and turned into hex by FinishText; a map is written directly as
 * readable entries of hex fields. Reading runs the other way: OpenText decodes the hex and checks
 * the tag, the counts are checked against the bytes left, and the values are built in new memory.
 * The structure's old content is dropped only after the whole text has been read, so a malformed
 * text leaves it unchanged. Stream-based reads share one flag that tells a refused allocation from
 * a bad text.
 */
#include "data/DS_Text.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "foundation/UTF8.h"

#include <cstring>
#include <string>

namespace {

// Every value record takes at least its 4-byte kind word, so a count of n records needs at
// least 4 x n bytes; a count that the text cannot hold is refused before anything is sized.
bool CountFits(int64_t count, const DsTextReader& r) {
    // The limit on count is tested before the multiplication, which is done in 64 bits and so
    // cannot overflow. With 16 bytes left, a count of 4 passes and a count of 5 needs 20 bytes and
    // is refused.
    return count >= 0 && count <= kDsMaxCells && count * 4 <= static_cast<int64_t>(r.Remaining());
}

// The kind words an old or current writer can have produced alone (no payload follows).
bool KindWithoutPayload(uint32_t kind) {
    // The whole word is compared, not just its kind bits, so a known kind with an extra bit set
    // falls to the default. There only bits 30 and 31 may be set, and at least one set bit must
    // belong to kDsMarkMask.
    switch (kind) {
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_OBJECT:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_ACCESSOR:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_ITERATOR:
        case VALUE_UNSET:
            return true;
        default:
            // A marked real written by older runners as its kind word alone.
            return (kind & 0xFFFFu) == 0 && (kind & kDsMarkMask) != 0 && (kind & 0x3FFF0000u) == 0;
    }
}

// Overwrites v without releasing it, so v must hold nothing by then: DsValue_Read releases its
// target first and the map reader passes zeroed entries. The length is needed because text inside
// a stream is followed directly by the next record, with no terminator.
void SetValueString(RValue& v, const char* text, int32_t length) {
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_STRING;
    v.pRefString = RefString_CreateN(text, length);
}

// Declared ahead because arrays and values write each other recursively.
void WriteValueText(CStream* s, const RValue& value, int32_t depth);

// Writes the kind word, the row count, then for each row its length and elements, which is the
// order ReadArray expects. DsValue_Read refuses arrays from the same depth limit on, so the cut
// made here keeps deep arrays readable.
void WriteArray(CStream* s, const RValue& value, int32_t depth) {
    RefArray* a = value.pRefArray;
    if (depth >= DS_TEXT_MAX_DEPTH) {
        // Too deep (or an array that holds itself): written as undefined.
        s->WriteInteger(VALUE_UNDEFINED);
        return;
    }
    s->WriteInteger(VALUE_ARRAY);
    if (a == nullptr) {
        // A null array is written as one with no rows. ReadArray turns a row count of 0 back into
        // a null array pointer, so an array without rows also comes back that way.
        s->WriteInteger(0);
        return;
    }
    s->WriteInteger(a->rowCount);
    for (int32_t r = 0; r < a->rowCount; ++r) {
        const RefArrayRow& row = a->rows[r];
        s->WriteInteger(row.length);
        for (int32_t c = 0; c < row.length; ++c) WriteValueText(s, row.items[c], depth + 1);
    }
}

// Masking the kind drops ownership marks: a marked element is written as the plain number of its
// id. Bools and both integer kinds are written as reals and come back as reals.
void WriteValueText(CStream* s, const RValue& value, int32_t depth) {
    switch (value.kind & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL:
            s->WriteInteger(VALUE_REAL);
            s->WriteReal(value.val);
            break;
        case VALUE_INT32:
            s->WriteInteger(VALUE_REAL);
            s->WriteReal(static_cast<double>(value.v32));
            break;
        case VALUE_INT64:
            s->WriteInteger(VALUE_REAL);
            // Integers are exact in a double up to 2^53; beyond that the nearest double is
            // written, so 9007199254740993 becomes 9007199254740992.
            s->WriteReal(static_cast<double>(value.v64));
            break;
        case VALUE_STRING: {
            int32_t len = 0;
            const char* text = Ds_StringText(value, &len);
            s->WriteInteger(VALUE_STRING);
            s->WriteInteger(len);
            if (len > 0) s->WriteBuffer(text, len);
            break;
        }
        case VALUE_ARRAY: WriteArray(s, value, depth); break;
        // The remaining kinds have no payload in the text, just the kind word that
        // KindWithoutPayload tests when reading.
        default: s->WriteInteger(static_cast<int32_t>(value.kind & VALUE_KIND_MASK)); break;
    }
}

// Rows are checked before anything is allocated: they must fit the bytes left, and every element
// index must fit an int32. At 32000 elements to a row, 67108 rows pass and 67109 are refused.
bool ReadArray(RValue& value, DsTextReader& r, int32_t depth) {
    int32_t rows = 0;
    if (!r.ReadInt(rows)) return false;
    // Each row takes at least its 4-byte length; elements are addressed 32000 to a row.
    if (rows < 0 || static_cast<int64_t>(rows) * 4 > static_cast<int64_t>(r.Remaining()) ||
        static_cast<int64_t>(rows) * ARRAY_COLUMNS_PER_ROW > INT32_MAX)
        return false;
    // The value becomes a complete array with a null pointer before anything can fail, so the
    // caller can release it at whatever point reading stops.
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    value.pRefArray = nullptr;
    if (rows == 0) return true;
    // Built in place; on failure the release of the value frees what was read so far.
    RefArray* a = RefArray_Create(nullptr);
    // Attached before the first row is read, so that releasing the value reaches everything
    // allocated below.
    value.pRefArray = a;
    // Zeroed, so rows not yet read have no items and length 0 if the array is released halfway.
    a->rows = static_cast<RefArrayRow*>(MEM_ALLOCZ(static_cast<size_t>(rows) * sizeof(RefArrayRow)));
    a->rowCount = rows;
    for (int32_t row = 0; row < rows; ++row) {
        int32_t length = 0;
        // CountFits also refuses a negative length. The column limit keeps each element within its
        // own row's range of indices.
        if (!r.ReadInt(length) || !CountFits(length, r) || length > ARRAY_COLUMNS_PER_ROW) return false;
        if (length == 0) continue;
        RefArrayRow& rr = a->rows[row];
        rr.items = static_cast<RValue*>(MEM_ALLOCZ(static_cast<size_t>(length) * sizeof(RValue)));
        // Set before the elements are read: a release after a bad element then covers the whole
        // row, whose unread cells are still zero.
        rr.length = length;
        for (int32_t c = 0; c < length; ++c)
            if (!DsValue_Read(rr.items[c], r, false, depth + 1)) return false;
    }
    return true;
}
// Nulls the caller's pointer as well, so a failed ReadCells hands back no freed memory.
template <class T>
void FreeCellsOf(T*& cells, int64_t count) {
    Ds_FreeCells(cells, count);
    cells = nullptr;
}

// Set when the memory budget refuses the cells, cleared by OpenText. One flag serves every
// stream-based kind, so it speaks only for the last text opened; reading a map leaves it alone.
bool s_readRefused = false;

// Reads count value records into a new zeroed cell array of capacity cells (capacity >= count);
// null cells for a capacity of 0. False (nothing allocated) on any malformed record.
bool ReadCells(DsTextReader& r, int64_t count, int64_t capacity, bool legacy, RValue*& cells) {
    cells = nullptr;
    // An empty structure succeeds here without allocating, so its null cells are not mistaken for
    // a refused allocation.
    if (capacity <= 0) return true;
    // The cells must start zeroed: DsValue_Read releases each one before filling it, and a failure
    // releases all of them, including those not reached.
    cells = static_cast<RValue*>(MEM_ALLOCZ_BUDGETED(static_cast<size_t>(capacity) * sizeof(RValue)));
    if (cells == nullptr) {
        s_readRefused = true;
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        if (!DsValue_Read(cells[i], r, legacy)) {
            FreeCellsOf(cells, capacity);
            return false;
        }
    }
    return true;
}

// Opens a stream-based text and checks its tag.
CStream* OpenText(const char* text, int32_t tag, DsTextReader& r) {
    // Cleared before decoding, so a null text or one that is not hex does not report an earlier
    // refusal.
    s_readRefused = false;
    CStream* s = Ds_DecodeHexText(text);
    if (s == nullptr) return nullptr;
    // The reader only borrows the stream's memory. The caller owns the returned stream and must
    // keep it until the last record has been read.
    r.data = s->GetMemory();
    r.size = static_cast<size_t>(s->GetSize());
    r.pos = 0;
    int32_t t = 0;
    if (!r.ReadInt(t) || t != tag) {
        CStream::Delete(s);
        return nullptr;
    }
    return s;
}

// Takes over the stream and deletes it, so a writer must not touch s afterwards. Whatever out
// pointed to before is overwritten, not freed.
void FinishText(CStream* s, char** out) {
    char* hex = nullptr;
    s->ConvertToHex(hex);
    *out = hex;
    CStream::Delete(s);
}

// Accepts both letter cases, though writing uses capitals. The terminating null gives -1 like
// other characters that are not hex digits; callers check for -1 before combining digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Hex of a map key or value: the bytes of a text, or the payload of a number taken as one
// 64-bit number, most significant byte first, stopping once the remaining bytes are zero.
void AppendMapHex(std::string& out, const RValue& v) {
    // This test must match the one that sets D in CDS_Map::WriteText, as D alone tells the reader
    // whether a field is text or a number. The text "AB" gives 4142.
    if (v.kind == VALUE_STRING) {
        int32_t len = 0;
        const char* text = Ds_StringText(v, &len);
        for (int32_t i = 0; i < len; ++i) {
            uint8_t b = static_cast<uint8_t>(text[i]);
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 15]);
        }
        return;
    }
    double d = v.val;
    switch (v.kind & VALUE_KIND_MASK) {
        case VALUE_INT32: d = static_cast<double>(v.v32); break;
        case VALUE_INT64: d = static_cast<double>(v.v64); break;
        case VALUE_REAL:
        case VALUE_BOOL: break;
        // Kinds that are neither text nor number count as 0.0, whose bits are all zero: the field
        // stays empty and reads back as 0.
        default: d = 0.0; break;
    }
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // 1.0 has the bits 3FF0000000000000 and is written as 3FF0. Zero bytes in front of a non-zero
    // one are still written, since position decides each byte's worth.
    for (int shift = 56; shift >= 0 && bits != 0; shift -= 8) {
        uint8_t b = static_cast<uint8_t>(bits >> shift);
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
        // Clears the byte just written, so the loop ends once nothing but zeros remains. For 1.0,
        // 3F leaves 00F0000000000000, then F0 leaves 0.
        bits &= (shift == 0) ? 0 : ((uint64_t{1} << shift) - 1);
    }
}

// Parses one hex field of a map entry, up to the next ':' or ',' or the end. False when the
// field is not an even-length run of hex digits or a number has more than eight bytes.
bool ParseMapField(const char*& p, bool isString, RValue& out) {
    // Moves p to the delimiter and leaves it there for the caller to check. On failure out is
    // untouched, so the caller has nothing to release for this field.
    const char* start = p;
    while (*p != '\0' && *p != ':' && *p != ',') {
        if (HexDigit(*p) < 0) return false;
        ++p;
    }
    size_t digits = static_cast<size_t>(p - start);
    // An empty field passes: it is an empty text or the number 0.
    if (digits % 2 != 0) return false;
    if (isString) {
        std::string bytes(digits / 2, '\0');
        for (size_t i = 0; i < digits / 2; ++i)
            bytes[i] = static_cast<char>(HexDigit(start[2 * i]) * 16 + HexDigit(start[2 * i + 1]));
        SetValueString(out, bytes.data(), static_cast<int32_t>(bytes.size()));
        return true;
    }
    // Besides refusing oversized numbers, this keeps the shift below from dropping under zero at a
    // ninth byte.
    if (digits > 16) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < digits / 2; ++i) {
        uint64_t b = static_cast<uint64_t>(HexDigit(start[2 * i]) * 16 + HexDigit(start[2 * i + 1]));
        // The first byte goes to the top and the missing low bytes stay zero, undoing
        // AppendMapHex: 3FF0 becomes 3F shifted by 56 and F0 shifted by 48, which is 1.0.
        bits |= b << (56 - 8 * i);
    }
    double d;
    std::memcpy(&d, &bits, 8);
    RValue_InitReal(&out, d);
    return true;
}

}  // namespace

// Builds the number from single bytes, lowest first, so neither the machine's byte order nor
// alignment matters: 01 02 00 00 gives 513. When too few bytes are left, neither pos nor out
// changes.
bool DsTextReader::ReadInt(int32_t& out) {
    if (Remaining() < 4) return false;
    uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                 static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
    out = static_cast<int32_t>(v);
    pos += 4;
    return true;
}

bool DsTextReader::ReadReal(double& out) {
    if (Remaining() < 8) return false;
    uint64_t v = 0;
    // Goes from the last byte to the first, so that the first byte ends up lowest, as in ReadInt.
    for (int i = 7; i >= 0; --i) v = v << 8 | data[pos + static_cast<size_t>(i)];
    std::memcpy(&out, &v, 8);
    pos += 8;
    return true;
}

void DsValue_Write(CStream* stream, const RValue& value) { WriteValueText(stream, value, 0); }

// Reads one record into value, which must be zeroed or hold a valid value because it is released
// first. On failure value owns nothing, but the reader may have moved on, so callers give up the
// whole text.
bool DsValue_Read(RValue& value, DsTextReader& r, bool legacy, int32_t depth) {
    Ds_Release(value);
    int32_t kindWord = 0;
    if (!r.ReadInt(kindWord)) return false;
    uint32_t kind = static_cast<uint32_t>(kindWord);
    if (legacy) {
        // Older texts: kind, number and text for every value.
        double number = 0.0;
        int32_t len = 0;
        if (!r.ReadReal(number) || !r.ReadInt(len) || len < 0 || static_cast<size_t>(len) > r.Remaining()) return false;
        const char* text = reinterpret_cast<const char*>(r.data + r.pos);
        // The text is skipped even when the number is the part used, so that the next record
        // starts at the right byte.
        r.pos += static_cast<size_t>(len);
        // The kind only chooses between the two payloads: a real takes the number, and any other
        // kind becomes a string.
        if (kind == VALUE_REAL) RValue_InitReal(&value, number);
        else SetValueString(value, text, len);
        return true;
    }
    switch (kind) {
        case VALUE_REAL: {
            double number = 0.0;
            if (!r.ReadReal(number)) return false;
            RValue_InitReal(&value, number);
            return true;
        }
        case VALUE_STRING: {
            int32_t len = 0;
            if (!r.ReadInt(len) || len < 0 || static_cast<size_t>(len) > r.Remaining()) return false;
            SetValueString(value, reinterpret_cast<const char*>(r.data + r.pos), len);
            r.pos += static_cast<size_t>(len);
            return true;
        }
        case VALUE_ARRAY:
            // Bounds the recursion. One level of nesting costs just 12 bytes of text (kind, row
            // count, row length), so the size of the text alone would allow very deep nesting.
            if (depth >= DS_TEXT_MAX_DEPTH) return false;
            if (!ReadArray(value, r, depth)) {
                // ReadArray leaves a partly built array in value; this frees it.
                Ds_Release(value);
                return false;
            }
            return true;
        default:
            if (!KindWithoutPayload(kind)) return false;
            value.v64 = 0;
            value.flags = 0;
            // Kinds kept here get a zero payload, so an INT32 word alone reads as 0. Pointers,
            // objects and the other kinds whose content is not in the text become undefined.
            switch (kind) {
                case VALUE_INT32:
                case VALUE_INT64:
                case VALUE_BOOL:
                case VALUE_NULL:
                case VALUE_UNDEFINED: value.kind = kind; break;
                case VALUE_PTR:
                case VALUE_OBJECT:
                case VALUE_ACCESSOR:
                case VALUE_ITERATOR:
                case VALUE_UNSET: value.kind = VALUE_UNDEFINED; break;
                default: value.kind = VALUE_REAL; break;  // an old marked real: no mark, 0
            }
            return true;
    }
}

// Returns a new stream that the caller must delete, or null when the text is null, empty, of odd
// length, too long or not hex throughout.
CStream* Ds_DecodeHexText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text);
    if (n == 0 || n % 2 != 0 || n / 2 > static_cast<size_t>(INT32_MAX / 2)) return nullptr;
    for (size_t i = 0; i < n; ++i)
        if (HexDigit(text[i]) < 0) return nullptr;
    CStream* s = new CStream(0);
    s->ConvertFromHex(text);
    // A conversion that produced fewer bytes than the digits stand for counts as a failure.
    if (s->GetSize() < static_cast<int64_t>(n / 2)) {
        CStream::Delete(s);
        return nullptr;
    }
    return s;
}

// Meaningful right after a failed stream-based read, before another text is opened.
bool Ds_ReadRefused() { return s_readRefused; }

// The count must be the array's capacity, not the number of cells in use, since cells beyond the
// used ones can still hold values.
void Ds_FreeCells(RValue* cells, int64_t count) {
    if (cells == nullptr) return;
    for (int64_t i = 0; i < count; ++i) Ds_Release(cells[i]);
    MEM_FREE(cells);
}

// ---------------------------------------------------------------------------------------------
// Stack: tag, count, values bottom first.

void CDS_Stack::WriteText(char** out) const {
    CStream* s = new CStream(0);
    s->WriteInteger(DS_TEXT_TAG_STACK);
    s->WriteInteger(m_count);
    // Only live cells are written; popped values still held above the count are left out.
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_values[i]);
    FinishText(s, out);
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
    DsTextReader r{};
    CStream* s = OpenText(text, DS_TEXT_TAG_STACK, r);
    if (s == nullptr) return false;
    int32_t count = 0;
    RValue* cells = nullptr;
    // The order matters: the count is read, then checked against the bytes left, and only then
    // used to size the cells.
    bool ok = r.ReadInt(count) && CountFits(count, r) && ReadCells(r, count, count, legacy, cells);
    CStream::Delete(s);
    if (!ok) return false;
    // A stack's Clear frees the array itself, so the new one can simply take its place.
    Clear();
    m_values = cells;
    // No spare room is kept: after reading 4 values, the next push grows the array to 20 cells.
    m_count = m_capacity = count;
    return true;
}

// Queue: tag, end, start, length, every cell of the array.

void CDS_Queue::WriteText(char** out) const {
    CStream* s = new CStream(0);
    s->WriteInteger(DS_TEXT_TAG_QUEUE);
    s->WriteInteger(m_end);
    s->WriteInteger(m_start);
    s->WriteInteger(m_length);
    // Cells outside the live range are written too, so start and end remain valid indices when
    // read back. With start 1, end 3 and length 16, 16 values are written for 2 live ones.
    for (int32_t i = 0; i < m_length; ++i) DsValue_Write(s, m_values[i]);
    FinishText(s, out);
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
    DsTextReader r{};
    CStream* s = OpenText(text, DS_TEXT_TAG_QUEUE, r);
    if (s == nullptr) return false;
    int32_t end = 0, start = 0, length = 0;
    RValue* cells = nullptr;
    // Size, Head and Dequeue rely on 0 <= start <= end <= length, so a text breaking that order is
    // refused before any cell is read.
    bool ok = r.ReadInt(end) && r.ReadInt(start) && r.ReadInt(length) && start >= 0 && start <= end &&
              end <= length && CountFits(length, r) && ReadCells(r, length, length, legacy, cells);
    CStream::Delete(s);
    if (!ok) return false;
    Clear();
    // Unlike a stack's, a queue's Clear keeps its array for reuse, so it has to be freed before
    // the pointer is replaced.
    Ds_FreeCells(m_values, m_allocated);
    m_values = cells;
    m_allocated = m_length = length;
    m_end = end;
    m_start = start;
    return true;
}

// List: tag, count, values in index order.

void CDS_List::WriteText(char** out) const {
    CStream* s = new CStream(0);
    s->WriteInteger(DS_TEXT_TAG_LIST);
    s->WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_values[i]);
    FinishText(s, out);
}

bool CDS_List::ReadText(const char* text, bool legacy) {
    DsTextReader r{};
    CStream* s = OpenText(text, DS_TEXT_TAG_LIST, r);
    if (s == nullptr) return false;
    int32_t count = 0;
    RValue* cells = nullptr;
    bool ok = r.ReadInt(count) && CountFits(count, r) && ReadCells(r, count, count, legacy, cells);
    CStream::Delete(s);
    if (!ok) return false;
    // The list's own clear: structures its marked elements own are destroyed.
    Clear();
    // Freed by capacity, so cells past the count are released as well.
    Ds_FreeCells(m_values, m_capacity);
    m_values = cells;
    m_count = m_capacity = count;
    return true;
}

// Priority queue: tag, count, the priorities, then the values.

void CDS_Priority::WriteText(char** out) const {
    CStream* s = new CStream(0);
    s->WriteInteger(DS_TEXT_TAG_PRIORITY);
    s->WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_values[i]);
    FinishText(s, out);
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
    DsTextReader r{};
    CStream* s = OpenText(text, DS_TEXT_TAG_PRIORITY, r);
    if (s == nullptr) return false;
    int32_t count = 0;
    RValue* priorities = nullptr;
    RValue* values = nullptr;
    // Each entry has two records, so a count of 3 needs at least 24 bytes. Doubling in 64 bits
    // keeps a large count from overflowing.
    bool ok = r.ReadInt(count) && CountFits(2 * static_cast<int64_t>(count), r) &&
              ReadCells(r, count, count, legacy, priorities);
    // A failed ReadCells has already freed its own cells, which leaves only the priorities to free
    // here.
    if (ok && !ReadCells(r, count, count, legacy, values)) {
        Ds_FreeCells(priorities, count);
        ok = false;
    }
    CStream::Delete(s);
    if (!ok) return false;
    Clear();
    m_priorities = priorities;
    m_values = values;
    m_count = m_valueCapacity = m_priorityCapacity = count;
    return true;
}

// Grid: tag, width, height, cells by columns (x outer, y inner).

void CDS_Grid::WriteText(char** out) const {
    CStream* s = new CStream(0);
    s->WriteInteger(DS_TEXT_TAG_GRID);
    s->WriteInteger(m_width);
    s->WriteInteger(m_height);
    // A grid may be as wide as an int with no rows (or the reverse): only cells cost a step.
    if (m_cells != nullptr && m_width > 0 && m_height > 0)
        for (int32_t x = 0; x < m_width; ++x)
            for (int32_t y = 0; y < m_height; ++y)
                DsValue_Write(s, m_cells[static_cast<int64_t>(x) + static_cast<int64_t>(y) * m_width]);
    FinishText(s, out);
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
    DsTextReader r{};
    CStream* s = OpenText(text, DS_TEXT_TAG_GRID, r);
    if (s == nullptr) return false;
    int32_t w = 0, h = 0;
    // SizeAllowed comes before the product is formed, and the product is taken in 64 bits.
    bool ok = r.ReadInt(w) && r.ReadInt(h) && SizeAllowed(w, h) && CountFits(static_cast<int64_t>(w) * h, r);
    RValue* cells = nullptr;
    int64_t n = ok ? static_cast<int64_t>(w) * h : 0;
    if (ok && n > 0) {
        cells = static_cast<RValue*>(MEM_ALLOCZ(static_cast<size_t>(n) * sizeof(RValue)));
        // Must visit cells in the writer's order, columns first, while memory is laid out by rows:
        // for a 3 by 2 grid the records fill cells 0, 3, 1, 4, 2, 5.
        for (int32_t x = 0; x < w && ok; ++x)
            for (int32_t y = 0; y < h && ok; ++y)
                ok = DsValue_Read(cells[static_cast<int64_t>(x) + static_cast<int64_t>(y) * w], r, legacy);
        if (!ok) Ds_FreeCells(cells, n);
    }
    CStream::Delete(s);
    if (!ok) return false;
    // A grid without cells keeps its size: 5 by 0 passes null cells with width 5 and height 0.
    Adopt(n > 0 ? cells : nullptr, w, h);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Map: entries "D:key:value" joined by ",", D = 2 x (value is a string) + (key is a string).

void CDS_Map::WriteText(char** out) const {
    std::string text;
    // Must come before the walk, which sees only entries linked into the buckets.
    LinkPending();
    for (int32_t i = 0; i <= m_lastSlot; ++i) {
        for (DsMapNode* n = m_buckets[i].head; n != nullptr; n = n->next) {
            if (!text.empty()) text.push_back(',');
            // D runs from 0 to 3. The text key "a" with the value 1.0 gives D = 1 and the entry
            // 1:61:3FF0. Hex contains neither ':' nor ',', so fields need no escaping.
            int d = (n->entry.value.kind == VALUE_STRING ? 2 : 0) + (n->entry.key.kind == VALUE_STRING ? 1 : 0);
            text.push_back(kHexDigits[d]);
            text.push_back(':');
            AppendMapHex(text, n->entry.key);
            text.push_back(':');
            AppendMapHex(text, n->entry.value);
        }
    }
    *out = String_DuplicateRange(text.data(), text.size());
}

bool CDS_Map::ReadText(const char* text) {
    if (text == nullptr) return false;
    // Entries are collected here first, so the map stays as it was if a later entry is malformed.
    std::vector<DsMapEntry> entries;
    const char* p = text;
    bool ok = true;
    while (*p != '\0') {
        int d = *p - '0';
        if (d < 0 || d > 3 || p[1] != ':') {
            ok = false;
            break;
        }
        p += 2;
        DsMapEntry e;
        Ds_Zero(e.key);
        Ds_Zero(e.value);
        if (!ParseMapField(p, (d & 1) != 0, e.key)) {
            ok = false;
            break;
        }
        if (*p != ':') {
            // The entry is not in the vector yet, so the clean-up after the loop would miss its
            // key.
            Ds_Release(e.key);
            ok = false;
            break;
        }
        ++p;
        if (!ParseMapField(p, (d & 2) != 0, e.value)) {
            Ds_Release(e.key);
            ok = false;
            break;
        }
        entries.push_back(e);
        // A third field makes the text malformed. This entry is already in the vector and is
        // released with the others.
        if (*p == ':') {
            ok = false;
            break;
        }
        // A comma at the very end is accepted: "0::," reads as one entry with key 0 and value 0.
        // An empty text has no entries and just empties the map.
        if (*p == ',') ++p;
    }
    if (!ok) {
        for (DsMapEntry& e : entries) {
            Ds_Release(e.key);
            Ds_Release(e.value);
        }
        return false;
    }
    // The map is emptied without destroying marked children, then the entries are appended
    // in text order without a duplicate check.
    ReleaseAll();
    for (DsMapEntry& e : entries) {
        Append(HashKey(e.key), e.key, e.value);
        Ds_Release(e.key);
        Ds_Release(e.value);
    }
    return true;
}
