// The script value: 16 bytes (8-byte payload, flags word, kind word) with reference-counted
// string and array records. Every variable, value-stack slot, argument, result, array element,
// data-structure entry and object property is one RValue.
//
// Strings on the value stack take 4 bytes: a 32-bit handle, not a pointer. Every RefString has
// a handle for its whole life; RefString_FromHandle turns it back into the record with one
// table read, and handle 0 is "no record". Two strings are the same record exactly when their
// handles are equal.
#pragma once

#include <cstdint>
#include <cstring>

class QVObjectBase;
struct RefString;
struct RefArray;

// Kinds: the low 24 bits of the kind word.
enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
// Marks on a real that is the id of a nested ds_list / ds_map.
constexpr uint32_t VALUE_MARK_DS_LIST = 1u << 30;
constexpr uint32_t VALUE_MARK_DS_MAP = 1u << 31;

// Flags word: property attributes, and ownership of a pointer value's object.
constexpr uint32_t PROP_ENUMERABLE = 1;
constexpr uint32_t PROP_CONFIGURABLE = 2;
constexpr uint32_t PROP_WRITABLE = 4;
constexpr uint32_t VALUE_FLAG_OWNED = 8;

// Element index: row = index / 32000, column = index % 32000 (truncating).
constexpr int32_t ARRAY_INDEX_NONE = static_cast<int32_t>(0x80000000u);
constexpr int32_t ARRAY_COLUMNS_PER_ROW = 32000;

struct RValue {
    union {
        double val;          // VALUE_REAL, VALUE_BOOL
        int32_t v32;         // VALUE_INT32 (low half)
        int64_t v64;         // VALUE_INT64
        void* ptr;           // VALUE_PTR, VALUE_ITERATOR, VALUE_ACCESSOR
        RefString* pRefString;
        RefArray* pRefArray;
        QVObjectBase* pObj;  // VALUE_OBJECT: not reference-counted
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "an RValue is 16 bytes");

// An object that a VALUE_PTR value with VALUE_FLAG_OWNED owns: deleted when the value is released.
class COwnedObject {
public:
    virtual ~COwnedObject() = default;
};

// ---------------------------------------------------------------------------------------------
// String records.
//
// The text lives in the same block as the record (m_pText points just past it), so a string
// costs one allocation; blocks are recycled by size class. m_pText is null for a string
// without text. Never replace m_pText from outside: the record owns it.
struct RefString {
    char* m_pText;
    int32_t m_refCount;
    int32_t m_Size;      // bytes without the NUL; 0 for a null text
    uint32_t m_handle;   // value-stack handle, never 0
    int32_t m_capacity;  // bytes available at m_pText (NUL included); 0 for a null text

    void AddRef() { ++m_refCount; }
    // Drops one reference; at zero the record, its text and its handle are freed.
    void Release();
    const char* Text() const { return m_pText; }
};

// Frees a record whose last reference has gone (its block and its handle).
void RefString_Free(RefString* record);
inline void RefString::Release() {
    if (--m_refCount <= 0) RefString_Free(this);
}

// Handle table: entry 0 is always null. Read only through the helpers below.
extern RefString** g_RefStringHandles;

inline RefString* RefString_FromHandle(uint32_t handle) { return g_RefStringHandles[handle]; }
inline uint32_t RefString_Handle(const RefString* record) { return record ? record->m_handle : 0u; }

// New record, refCount 1, holding a tracked copy of text (null text gives a record with null
// text and size 0). Never returns null (out of memory ends the process). Records are charged
// to the memory budget of script data: one the budget cannot hold is reported as a non-fatal
// error and comes back without text (m_pText null), for every constructor below.
RefString* RefString_Create(const char* text);
// New record holding length bytes of text and a NUL (text may contain NULs; null text with a
// length gives that many zero bytes).
RefString* RefString_CreateN(const char* text, int32_t length);
// New record with room for length bytes, size length, text NUL-terminated but otherwise
// unwritten: the caller fills m_pText[0..length) (unless m_pText is null: refused).
RefString* RefString_CreateUninit(int32_t length);
// Concatenation for the interpreter: consumes one reference of each operand (either may be
// null) and answers a record with refCount 1 holding left's text followed by right's. When the
// caller held the only reference of left, left's record (and handle) is reused and grown in
// place, which makes repeated appends linear.
RefString* RefString_ConcatConsume(RefString* left, RefString* right);
// Releases a possibly null record; returns null.
inline RefString* RefString_ReleasePtr(RefString* record) {
    if (record != nullptr) record->Release();
    return nullptr;
}
// Number of live string records (tests and leak checks).
int32_t RefString_LiveCount();
// Handles of string records whose code-point positions the string built-ins keep between
// calls. RefString_Free zeroes the entry of a record it frees, so a kept position never
// outlives its text (a handle is reused only after its record is freed).
constexpr int kRefStringWatchSlots = 4;
extern uint32_t g_RefStringWatched[kRefStringWatchSlots];
// Freed string blocks are kept for reuse and stay counted by the memory manager; this gives
// them back. Code that compares MemoryManager::BytesInUse around work that makes strings calls
// it before taking each figure.
void RefString_TrimPool();

// ---------------------------------------------------------------------------------------------
// Array records.
struct RefArrayRow {
    int32_t length;
    RValue* items;
};

struct RefArray {
    int32_t refCount;
    RefArrayRow* rows;
    RValue* owner;        // the holder allowed to write in place while shared; null when none
    uint32_t visitStamp;  // recursion guard of RValue_ToText
    int32_t rowCount;

    // Calls fn(RValue&) for every element, row by row (the object collector follows them).
    template <typename F>
    void ForEachElement(F&& fn) {
        for (int32_t r = 0; r < rowCount; ++r) {
            RefArrayRow& row = rows[r];
            for (int32_t c = 0; c < row.length; ++c) fn(row.items[c]);
        }
    }
};

// The same walk without templates.
void RefArray_ForEach(RefArray* record, void (*fn)(RValue* element, void* user), void* user);

RefArray* RefArray_Create(RValue* owner);
// Copy for copy on write: new record (refCount 1, owner newOwner), rows copied, elements
// copied as COPY_RValue does (strings and nested arrays shared). Null gives null, and so does a
// copy the memory budget of script data cannot hold. Element stores that would grow an array
// past that budget store nothing and fill ArrayIndexError, as an unreachable index does.
RefArray* RefArray_Clone(RefArray* record, RValue* newOwner);
// Number of live array records (tests and leak checks).
int32_t RefArray_LiveCount();

// The last failed element access.
struct ArrayIndexErrorInfo {
    uint8_t failed;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayIndexErrorInfo ArrayIndexError;

// Comparison epsilon of RValue_Equal and the typed comparisons (math_set_epsilon sets it).
extern double g_ComparisonEpsilon;

// ---------------------------------------------------------------------------------------------
// Kind tests and fast helpers.
inline uint32_t RValue_Kind(const RValue* v) { return v->kind & VALUE_KIND_MASK; }
// Kinds whose payload holds a reference: a string, an array or a pointer (copies and releases
// of these go through COPY_RValue and FREE_RValue); an array or a pointer is counted out of line.
constexpr bool RValue_KindHoldsReference(uint32_t kind) { return kind - VALUE_STRING < 3u; }
constexpr bool RValue_KindIsCounted(uint32_t kind) { return kind - VALUE_ARRAY < 2u; }
// Kinds 0 to 3 may hold a counted resource (bits 2-23 of the kind word clear).
inline bool RValue_HoldsResource(const RValue* v) { return (v->kind & 0x00FFFFFCu) == 0; }
inline bool RValue_IsReal(const RValue* v) { return (v->kind & VALUE_KIND_MASK) == VALUE_REAL; }
inline bool RValue_IsString(const RValue* v) { return (v->kind & VALUE_KIND_MASK) == VALUE_STRING; }
inline bool RValue_IsArray(const RValue* v) { return (v->kind & VALUE_KIND_MASK) == VALUE_ARRAY; }
// Real, int32, int64 or bool.
inline bool RValue_IsNumber(const RValue* v) {
    uint32_t k = v->kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// Out-of-line parts of copy and release.
void COPY_RValue_Counted(RValue* dst, const RValue* src);
void FREE_RValue_Counted(RValue* v);

// Releases what the value holds (string or array reference, owned object). Safe on any kind:
// a real or any kind above 3 costs one test. The payload of a released string or array is
// null; the kind is left for the caller (see RValue_Release).
inline void FREE_RValue(RValue* v) {
    uint32_t k = v->kind & VALUE_KIND_MASK;
    if (k == VALUE_STRING) {
        v->pRefString = RefString_ReleasePtr(v->pRefString);
    } else if (RValue_KindIsCounted(k)) {
        FREE_RValue_Counted(v);
    }
}

// Copies kind, flags and payload; strings and arrays gain a reference, an unowned array gets
// dst as its owner. dst's old contents are NOT released. A copy of an owned pointer value is
// not owned (only one holder may delete the object).
inline void COPY_RValue(RValue* dst, const RValue* src) {
    uint32_t k = src->kind & VALUE_KIND_MASK;
    *dst = *src;
    if (k == VALUE_STRING) {
        if (src->pRefString != nullptr) src->pRefString->m_refCount++;
    } else if (RValue_KindIsCounted(k)) {
        COPY_RValue_Counted(dst, src);
    }
}

// Copies the whole value of a variable out of the slot that holds it (an instance's or the
// global object's slot). An array that has no owner gets that slot as its owner, as every
// whole-array read does: the copy shares the record without owning it.
inline void RValue_CopyFromVariable(RValue* dst, RValue* slot) {
    if ((slot->kind & VALUE_KIND_MASK) == VALUE_ARRAY && slot->pRefArray != nullptr && slot->pRefArray->owner == nullptr)
        slot->pRefArray->owner = slot;
    COPY_RValue(dst, slot);
}

// The array that v holds stops having holder as its owner (a copy that moves where no fixed
// holder is, such as the value stack, must not stay the owner of the array it shares).
inline void RValue_DisownArray(RValue* v, const RValue* holder) {
    if ((v->kind & VALUE_KIND_MASK) == VALUE_ARRAY && v->pRefArray != nullptr && v->pRefArray->owner == holder)
        v->pRefArray->owner = nullptr;
}

// Release, then undefined (flags 0, payload 0).
inline void RValue_Release(RValue* v) {
    FREE_RValue(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// Release, then copy (self-assignment safe).
inline void RValue_Assign(RValue* dst, const RValue* src) {
    if (dst == src) return;
    RValue tmp;
    COPY_RValue(&tmp, src);
    FREE_RValue(dst);
    *dst = tmp;
    if ((tmp.kind & VALUE_KIND_MASK) == VALUE_ARRAY && tmp.pRefArray && tmp.pRefArray->owner == &tmp)
        tmp.pRefArray->owner = dst;
}

inline void RValue_InitReal(RValue* v, double d) {
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}
inline void RValue_SetReal(RValue* v, double d) {
    FREE_RValue(v);
    RValue_InitReal(v, d);
}
inline void RValue_SetBool(RValue* v, bool b) {
    FREE_RValue(v);
    v->val = b ? 1.0 : 0.0;
    v->flags = 0;
    v->kind = VALUE_BOOL;
}
inline void RValue_SetInt32(RValue* v, int32_t i) {
    FREE_RValue(v);
    v->v64 = 0;
    v->v32 = i;
    v->flags = 0;
    v->kind = VALUE_INT32;
}
inline void RValue_SetInt64(RValue* v, int64_t i) {
    FREE_RValue(v);
    v->v64 = i;
    v->flags = 0;
    v->kind = VALUE_INT64;
}
inline void RValue_SetKind(RValue* v, uint32_t kind) {
    FREE_RValue(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = kind;
}
inline RValue RValue_MakeReal(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}
inline RValue RValue_MakeUndefined() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Strings in values.

// Releases the old contents, then a string value with a new record copying text. Returns 1,
// or 0 when the memory budget refused the text (the value is then a string without text).
int RValue_SetString(RValue* v, const char* text);
// As RValue_SetString for a value that holds nothing yet; flags are left as they are.
void RValue_InitString(RValue* v, const char* text);
// Releases the old contents; the value shares record (one more reference). Null record gives a
// string value without record.
void RValue_SetStringFrom(RValue* v, RefString* record);
// Releases the old contents; the value takes over the caller's reference of record.
inline void RValue_SetStringOwned(RValue* v, RefString* record) {
    FREE_RValue(v);
    v->v64 = 0;
    v->pRefString = record;
    v->flags = 0;
    v->kind = VALUE_STRING;
}
// Text of a string value; null for other kinds and for a string value without record.
inline const char* RValue_GetString(const RValue* v) {
    if ((v->kind & VALUE_KIND_MASK) != VALUE_STRING || v->pRefString == nullptr) return nullptr;
    return v->pRefString->m_pText;
}
// Tracked copy of a NUL-terminated text; null gives null.
char* VM_StrDup(const char* text);

// ---------------------------------------------------------------------------------------------
// Arrays in values.

// Element (or whole value with ARRAY_INDEX_NONE) into result; false (result the real 0,
// ArrayIndexError filled) when the element does not exist.
bool RValue_ArrayGet(RValue* result, RValue* source, int32_t index);
// Assignment to a variable, whole or by element (copy on write for a shared array).
void RValue_ArraySet(RValue* target, const RValue* value, int32_t index);
// Element store into a target that already holds an unshared array record.
void RValue_ArrayStore(RValue* target, const RValue* value, int32_t index);

// ---------------------------------------------------------------------------------------------
// Equality, hash, text form, save and load.
bool RValue_Equal(const RValue* a, const RValue* b);
int32_t RValue_Hash(const RValue* v);
// Appends the value's text form to a growing tracked buffer (base may be null with capacity 0).
void RValue_ToText(char** cursor, char** base, int32_t* capacity, const RValue* v);
void TextAppend(char** cursor, char** base, int32_t* capacity, const char* text);
