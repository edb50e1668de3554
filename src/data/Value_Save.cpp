// Values in game saves: the kind word, then a real, a text, or an array's rows, through the
// typed write and read of a buffer; named-variable lists and the globals made of them. A save
// file is outside input: every count is checked against the bytes that are left before anything
// is allocated.
#include "data/Value_Save.h"

#include <cstring>
#include <utility>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"
#include "vm/Code_Variable.h"
#include "vm/RValue.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_List.h"
#include "vm/Variable_State.h"

namespace {

// Arrays nest at most this deep in a save: a deeper value (or an array that holds itself) is
// refused when saved, and a file that claims more is refused when loaded.
constexpr int kMaxLoadDepth = 256;

bool ReadS32(IBuffer* buffer, int32_t* out) {
    RValue v;
    RValue_InitReal(&v, 0.0);
    if (buffer->Read(buffer_s32, &v) != 0) return false;
    // An s32 read gives a whole number in range; anything else is refused, never converted.
    if ((v.kind & VALUE_KIND_MASK) != VALUE_REAL || !(v.val >= -2147483648.0 && v.val <= 2147483647.0)) {
        RValue_Release(&v);
        return false;
    }
    *out = static_cast<int32_t>(v.val);
    return true;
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

bool SaveInner(const RValue* v, CSaveBlock& out, int depth) {
    out.S32(static_cast<int32_t>(v->kind));
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        out.F64(v->val);
        return true;
    case VALUE_STRING:
        out.Text(v->pRefString != nullptr && v->pRefString->m_pText != nullptr ? v->pRefString->m_pText : "");
        return true;
    case VALUE_ARRAY: {
        const RefArray* a = v->pRefArray;
        if (depth >= kMaxLoadDepth) return false;
        // An array without a record is empty: its row count is written all the same, since
        // the reader expects one after every array's kind.
        if (a == nullptr) {
            out.S32(0);
            return true;
        }
        out.S32(a->rowCount);
        bool ok = true;
        for (int32_t r = 0; r < a->rowCount && ok; ++r) {
            const RefArrayRow& row = a->rows[r];
            out.S32(row.length);
            for (int32_t i = 0; i < row.length && ok; ++i) ok = SaveInner(&row.items[i], out, depth + 1);
        }
        return ok;
    }
    default:
        return true;
    }
}

}  // namespace

bool RValue_Save(const RValue* v, CSaveBlock& out) { return SaveInner(v, out, 0); }

bool RValue_Save(const RValue* v, IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [v](CSaveBlock& out) { return SaveInner(v, out, 0); });
}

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

bool CVariableList::Save(CSaveBlock& out) const {
    out.S32(m_count);
    bool ok = true;
    for (CVariableListIterator it(this); ok && !it.Done(); it.Next()) {
        CVariableListNode* n = it.Node();
        int32_t id = (n->key.kind & VALUE_KIND_MASK) == VALUE_INT32 ? n->key.v32 : -1;
        const char* name = Variable_GetName(nullptr, -1, id);
        out.Text(name != nullptr ? name : "");
        ok = RValue_Save(&n->value, out);
    }
    return ok;
}

bool CVariableList::Load(IBuffer* buffer) {
    const int32_t start = buffer->m_Position;
    auto fail = [&](CVariableList& scratch) {
        scratch.Clear();
        buffer->Seek(0, start);
        return false;
    };
    // Read into a scratch list first: the list changes only when the whole record was read.
    CVariableList loaded;
    int32_t count = 0;
    if (!ReadS32(buffer, &count) || count < 0) return fail(loaded);
    // Each record takes at least a NUL-terminated name and a value's 4-byte kind word.
    int64_t left = int64_t(buffer->m_Size) - buffer->m_Position;
    if (int64_t(count) * 5 > left) return fail(loaded);
    for (int32_t i = 0; i < count; ++i) {
        char* name = buffer->ReadString();
        if (name == nullptr) return fail(loaded);
        int32_t id = Variable_FindInstanceId(name);
        if (id < 0) {
            g_pRunnerLog->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
            RValue scratch;
            bool ok = RValue_Load(&scratch, buffer);
            RValue_Release(&scratch);
            MEM_FREE(name);
            if (!ok) return fail(loaded);
            continue;
        }
        MEM_FREE(name);
        CVariableListNode* node = NewIdNode(id);
        RValue_Release(&node->value);
        bool ok = RValue_Load(&node->value, buffer);
        // A variable saved twice keeps its last value.
        if (CVariableListNode* old = loaded.FindById(id)) loaded.Remove(old);
        loaded.InsertNode(node);
        if (!ok) return fail(loaded);
    }
    // Take the loaded nodes over.
    Clear();
    std::swap(m_buckets, loaded.m_buckets);
    std::swap(m_index, loaded.m_index);
    m_count = loaded.m_count;
    loaded.m_count = 0;
    return true;
}

bool Variable_SaveGlobals(CSaveBlock& out) {
    const int32_t count = Variable_GlobalNameCount();
    out.S32(count);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        RValue* slot = Variable_GlobalSlot(VARIABLE_ID_USER_BASE + i);
        RValue unset;
        unset.v64 = 0;
        unset.flags = 0;
        unset.kind = VALUE_UNSET;
        ok = RValue_Save(slot != nullptr ? slot : &unset, out);
    }
    out.S32(GlobalVarFlagsLength);
    for (int32_t i = 0; i < GlobalVarFlagsLength && ok; ++i) out.S32(GlobalVarFlags[i] ? 1 : 0);
    return ok;
}

bool Variable_SaveGlobals(IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [](CSaveBlock& out) { return Variable_SaveGlobals(out); });
}

void Variable_FreeGlobalsRecord(GlobalsRecord* record) {
    for (RValue& v : record->values) RValue_Release(&v);
    record->values.clear();
    record->flags.clear();
}

bool Variable_ReadGlobals(IBuffer* buffer, GlobalsRecord* record) {
    Variable_FreeGlobalsRecord(record);
    const int32_t start = buffer->m_Position;
    const int32_t expected = Variable_GlobalNameCount();
    int32_t count = 0;
    if (!ReadS32(buffer, &count)) {
        buffer->Seek(0, start);
        return false;
    }
    if (count != expected) {
        buffer->Seek(0, start);
        Error_Fatal("Save game format has changed");
        return false;
    }
    // Everything is read into the record: the globals change only when it is applied. Each value
    // takes at least its 4-byte kind word.
    bool ok = static_cast<int64_t>(count) * 4 <= BytesLeft(buffer);
    if (ok) record->values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && ok; ++i) {
        RValue v;
        ok = RValue_Load(&v, buffer);
        record->values.push_back(v);  // reserved: no element moves
        RValue& held = record->values.back();
        if (RValue_IsArray(&held) && held.pRefArray != nullptr && held.pRefArray->owner == &v)
            held.pRefArray->owner = &held;
    }
    int32_t length = 0;
    if (ok) ok = ReadS32(buffer, &length) && length >= 0 && static_cast<int64_t>(length) * 4 <= BytesLeft(buffer);
    if (ok) record->flags.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length && ok; ++i) {
        int32_t f = 0;
        ok = ReadS32(buffer, &f);
        record->flags.push_back(f != 0 ? 1 : 0);
    }
    if (!ok) {
        Variable_FreeGlobalsRecord(record);
        buffer->Seek(0, start);
    }
    return ok;
}

void Variable_ApplyGlobals(GlobalsRecord* record) {
    const int32_t count = static_cast<int32_t>(record->values.size());
    for (int32_t i = 0; i < count; ++i) {
        RValue& value = record->values[static_cast<size_t>(i)];
        RValue* slot = Variable_GlobalSlot(VARIABLE_ID_USER_BASE + i);
        if (slot != nullptr) {
            RValue_Release(slot);
            *slot = value;
            if (RValue_IsArray(slot) && slot->pRefArray != nullptr && slot->pRefArray->owner == &value)
                slot->pRefArray->owner = slot;
        } else {
            RValue_Release(&value);
        }
    }
    record->values.clear();
    const int32_t length = static_cast<int32_t>(record->flags.size());
    Variable_ResizeGlobalFlags(length);
    for (int32_t i = 0; i < length; ++i) GlobalVarFlags[i] = record->flags[static_cast<size_t>(i)];
    record->flags.clear();
}

bool Variable_LoadGlobals(IBuffer* buffer) {
    GlobalsRecord record;
    if (!Variable_ReadGlobals(buffer, &record)) return false;
    Variable_ApplyGlobals(&record);
    return true;
}
