// The built-in function table: a growable array of records whose index is the function id.
#include "vm/Code_Function.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"

BuiltinFunctionTable g_BuiltinFunctions = {nullptr, 0, 0};
const char* CurrentBuiltinName = "";

namespace {
FunctionNameLookup s_scriptLookup = nullptr;
FunctionNameLookup s_extensionLookup = nullptr;
constexpr int32_t kGrowBy = 500;

// An index from name to the first record of that name, so that a look-up by name does not
// compare every name of the table (about 2,200 at start-up, once for each function a game file
// calls). Open addressing over a power-of-two number of slots, at most half full; each slot
// holds a record's index and its name's hash. It covers the first `indexed` records of the
// table at `records`, and catches up with records added since on the next look-up; a table
// that was swapped for another or emptied is indexed anew.
struct NameSlot {
    int32_t index;  // -1 when free
    uint32_t hash;
};
struct NameIndex {
    NameSlot* slots = nullptr;
    uint32_t mask = 0;
    int32_t indexed = 0;
    const BuiltinFunction* records = nullptr;
};
NameIndex s_names;

uint32_t NameHash(const char* name) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

void ForgetNames() {
    MEM_FREE(s_names.slots);
    s_names = NameIndex{};
}

// Files record i unless an earlier record has its name (the first of a name is the one found).
void FileName(int32_t i) {
    const uint32_t hash = NameHash(g_BuiltinFunctions.records[i].name);
    uint32_t at = hash & s_names.mask;
    for (; s_names.slots[at].index >= 0; at = (at + 1) & s_names.mask) {
        const NameSlot& slot = s_names.slots[at];
        if (slot.hash == hash && std::strcmp(g_BuiltinFunctions.records[slot.index].name, g_BuiltinFunctions.records[i].name) == 0)
            return;
    }
    s_names.slots[at] = NameSlot{i, hash};
}

// Brings the index up to the table's records.
void IndexNames() {
    const BuiltinFunctionTable& t = g_BuiltinFunctions;
    if (s_names.records != t.records || s_names.indexed > t.count) ForgetNames();
    if (s_names.indexed == t.count) return;
    uint32_t capacity = s_names.mask + 1;
    if (s_names.slots == nullptr || static_cast<int64_t>(t.count) * 2 > static_cast<int64_t>(capacity)) {
        // Room for twice the records, refilled from the first record so that the first of a name
        // stays the one filed.
        capacity = 64;
        while (static_cast<int64_t>(capacity) < static_cast<int64_t>(t.count) * 2) capacity *= 2;
        MEM_FREE(s_names.slots);
        s_names.slots = static_cast<NameSlot*>(MEM_ALLOC(static_cast<size_t>(capacity) * sizeof(NameSlot)));
        for (uint32_t i = 0; i < capacity; ++i) s_names.slots[i] = NameSlot{-1, 0};
        s_names.mask = capacity - 1;
        s_names.indexed = 0;
    }
    s_names.records = t.records;
    for (; s_names.indexed < t.count; ++s_names.indexed) FileName(s_names.indexed);
}

// The index of the first record named name, or -1.
int32_t IndexOfName(const char* name) {
    IndexNames();
    if (s_names.slots == nullptr) return -1;
    const uint32_t hash = NameHash(name);
    for (uint32_t at = hash & s_names.mask; s_names.slots[at].index >= 0; at = (at + 1) & s_names.mask) {
        const NameSlot& slot = s_names.slots[at];
        if (slot.hash == hash && std::strcmp(g_BuiltinFunctions.records[slot.index].name, name) == 0) return slot.index;
    }
    return -1;
}
}  // namespace

void Function_SetScriptLookup(FunctionNameLookup lookup) { s_scriptLookup = lookup; }
void Function_SetExtensionLookup(FunctionNameLookup lookup) { s_extensionLookup = lookup; }

int32_t Function_Add(const char* name, BuiltinRoutine fn, int32_t argc, uint8_t flag) {
    BuiltinFunctionTable& t = g_BuiltinFunctions;
    if (t.count == t.capacity) {
        int32_t cap = t.capacity + kGrowBy;
        const bool indexed = s_names.records == t.records;
        t.records = static_cast<BuiltinFunction*>(MEM_REALLOC(t.records, size_t(cap) * sizeof(BuiltinFunction)));
        t.capacity = cap;
        // The records moved with their names: the index stays good.
        if (indexed) s_names.records = t.records;
    }
    BuiltinFunction& r = t.records[t.count];
    std::memset(&r, 0, sizeof r);
    if (name != nullptr) {
        size_t n = std::strlen(name);
        if (n >= sizeof r.name) {
            g_pRunnerLog->Output("Function_Add: name \"%s\" is longer than 63 characters and was cut\n", name);
            n = sizeof r.name - 1;
        }
        std::memcpy(r.name, name, n);
    }
    r.fn = fn;
    r.argc = argc;
    r.flag = flag;
    r.reserved = -1;
    r.fewestArgs = argc < 0 ? 0 : argc;
    return ++t.count;
}

namespace {
// The first record named name (exact), or null.
BuiltinFunction* Named(const char* name) {
    if (name == nullptr) return nullptr;
    const int32_t i = IndexOfName(name);
    return i >= 0 ? &g_BuiltinFunctions.records[i] : nullptr;
}
}  // namespace

int32_t Function_AddFamily(const BuiltinRegistration* table, size_t count, BuiltinRowFilter include) {
    int32_t added = 0;
    for (size_t i = 0; i < count; ++i) {
        const BuiltinRegistration& row = table[i];
        if (include != nullptr && !include(row)) continue;
        Function_Add(row.name, row.fn, row.argc, row.flag);
        ++added;
    }
    return added;
}

void Function_Replace(const char* name, BuiltinRoutine fn) {
    if (BuiltinFunction* f = Named(name)) f->fn = fn;
}

void Function_SetFewestArguments(const char* name, int32_t fewest) {
    if (BuiltinFunction* f = Named(name)) f->fewestArgs = fewest;
}

bool Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    if (s_scriptLookup != nullptr) {
        int32_t index = s_scriptLookup(name);
        if (index >= 0 && index < FUNCTION_ID_SCRIPT_EXECUTE - FUNCTION_ID_SCRIPT_BASE) {
            *id = FUNCTION_ID_SCRIPT_BASE + index;
            return true;
        }
    }
    if (s_extensionLookup != nullptr) {
        int32_t index = s_extensionLookup(name);
        if (index >= 0 && index <= INT32_MAX - FUNCTION_ID_EXTENSION_BASE) {
            *id = FUNCTION_ID_EXTENSION_BASE + index;
            return true;
        }
    }
    if (std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_ID_SCRIPT_EXECUTE;
        return true;
    }
    const int32_t i = IndexOfName(name);
    if (i < 0) return false;
    *id = i;
    return true;
}

void Function_Free() {
    ForgetNames();
    MEM_FREE(g_BuiltinFunctions.records);
    g_BuiltinFunctions.records = nullptr;
    g_BuiltinFunctions.count = 0;
    g_BuiltinFunctions.capacity = 0;
}
