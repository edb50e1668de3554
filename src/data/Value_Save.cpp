// Values in game saves: the kind word, then a real, a text, or an array's rows, through the
// typed write and read of a buffer. A save file is outside input: every count is checked
// against the bytes that are left before anything is allocated.
#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

namespace {

// Arrays nest at most this deep in a save: a deeper value (or an array that holds itself) is
// refused when saved, and a file that claims more is refused when loaded.
constexpr int kMaxLoadDepth = 256;

bool ReadS32(IBuffer* buffer, int32_t* out) {
    RValue v;
    RValue_InitReal(&v, 0.0);
    if (buffer->Read(buffer_s32, &v) != 0) return false;
    // An s32 read gives a whole number in range; anything else is refused, never converted.
    if ((v.kind & VALUE_KIND_MASK) != VALUE_REAL || !(v.val >= -2147483648.0 && v.val <= 2147483647.0)) return false;
    *out = static_cast<int32_t>(v.val);
    return true;
}

bool WriteS32(IBuffer* buffer, int32_t value) {
    RValue v = RValue_MakeReal(value);
    return buffer->Write(buffer_s32, &v) == 0;
}

int64_t BytesLeft(const IBuffer* buffer) {
    return int64_t(buffer->m_Size) - buffer->m_Position;
}

bool LoadInner(RValue* v, IBuffer* buffer, int depth) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
    int32_t kindWord;
    if (!ReadS32(buffer, &kindWord)) return false;
    v->kind = static_cast<uint32_t>(kindWord);
    // The payload follows the kind (low 24 bits): a real marked as a nested list or map id keeps
    // its number.
    switch (static_cast<uint32_t>(kindWord) & VALUE_KIND_MASK) {
    case VALUE_REAL: {
        RValue r;
        RValue_InitReal(&r, 0.0);
        if (buffer->Read(buffer_f64, &r) != 0) {
            v->val = 0.0;
            return false;
        }
        v->val = r.val;
        return true;
    }
    case VALUE_STRING: {
        char* text = buffer->ReadString();
        v->pRefString = RefString_Create(text != nullptr ? text : "");
        bool ok = text != nullptr;
        MEM_FREE(text);
        return ok;
    }
    case VALUE_ARRAY: {
        v->pRefArray = nullptr;
        if (depth >= kMaxLoadDepth) return false;
        int32_t rowCount;
        if (!ReadS32(buffer, &rowCount)) return false;
        // Each row needs at least its 4-byte length.
        if (rowCount < 0 || int64_t(rowCount) * 4 > BytesLeft(buffer)) return false;
        RefArray* a = RefArray_Create(v);
        v->pRefArray = a;
        if (rowCount == 0) return true;
        a->rows = static_cast<RefArrayRow*>(MEM_ALLOCZ_BUDGETED(size_t(rowCount) * sizeof(RefArrayRow)));
        if (a->rows == nullptr) return false;  // past the memory budget of script data
        a->rowCount = rowCount;
        for (int32_t r = 0; r < rowCount; ++r) {
            int32_t length;
            // Each element needs at least its 4-byte kind word.
            if (!ReadS32(buffer, &length) || length < 0 || int64_t(length) * 4 > BytesLeft(buffer)) {
                a->rowCount = r;  // rows after this one were never filled
                return false;
            }
            RefArrayRow& row = a->rows[r];
            if (length == 0) continue;
            row.items = static_cast<RValue*>(MEM_ALLOCZ_BUDGETED(size_t(length) * sizeof(RValue)));
            if (row.items == nullptr) {
                a->rowCount = r;
                return false;
            }
            row.length = length;
            for (int32_t i = 0; i < length; ++i) {
                if (!LoadInner(&row.items[i], buffer, depth + 1)) return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

bool SaveInner(const RValue* v, IBuffer* buffer, int depth) {
    if (!WriteS32(buffer, static_cast<int32_t>(v->kind))) return false;
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: {
        RValue r = RValue_MakeReal(v->val);
        return buffer->Write(buffer_f64, &r) == 0;
    }
    case VALUE_STRING:
        return buffer->WriteString(v->pRefString ? v->pRefString->m_pText : "") == 0;
    case VALUE_ARRAY: {
        const RefArray* a = v->pRefArray;
        if (depth >= kMaxLoadDepth) return false;
        // An array without a record is empty: its row count is written all the same, since
        // the reader expects one after every array's kind.
        if (a == nullptr) return WriteS32(buffer, 0);
        bool ok = WriteS32(buffer, a->rowCount);
        for (int32_t r = 0; r < a->rowCount && ok; ++r) {
            const RefArrayRow& row = a->rows[r];
            ok = WriteS32(buffer, row.length);
            for (int32_t i = 0; i < row.length && ok; ++i) ok = SaveInner(&row.items[i], buffer, depth + 1);
        }
        return ok;
    }
    default:
        return true;
    }
}

}  // namespace

bool RValue_Save(const RValue* v, IBuffer* buffer) { return SaveInner(v, buffer, 0); }

bool RValue_Load(RValue* v, IBuffer* buffer) {
    if (LoadInner(v, buffer, 0)) return true;
    // Never leave a half-built value: what could not be read becomes an empty array or 0.
    if ((v->kind & VALUE_KIND_MASK) == VALUE_ARRAY) {
        RValue_Release(v);
        v->kind = VALUE_ARRAY;
        v->pRefArray = nullptr;
    }
    return false;
}
