// The built-in function table: a growable array of records whose index is the function id.
#include "vm/Code_Function.h"

#include <cstring>
#include <iterator>

#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/HashIndex.h"
#include "foundation/MemoryManager.h"
#include "foundation/Never_Destroyed.h"
#include "vm/Script_Main.h"
#include "vm/VM_Predecode.h"

BuiltinFunctionTable g_BuiltinFunctions = {nullptr, 0, 0};
const char* CurrentBuiltinName = "";
uint32_t g_BuiltinQuickEpoch = 1;

namespace {
// Every change of the table that may give an id another quick form (or none) makes the run
// loop's remembered quick forms stale. Never 0, which no record remembers.
void QuickFormsChanged() {
    if (++g_BuiltinQuickEpoch == 0) g_BuiltinQuickEpoch = 1;
}
}  // namespace

namespace {
FunctionNameLookup s_scriptLookup = Script_Find;
FunctionNameLookup s_extensionLookup = nullptr;
constexpr int32_t kGrowBy = 500;

// An index from the hash of a name to the records of that name, so that a look-up by name does
// not compare every name of the table (about 2,200 at start-up, once for each function a game
// file calls). Records enter in table order, so the first match is the first record of a name.
// It covers the first `indexed` records of the table at `records` and catches up with records
// added since on the next look-up; a table that moved, was swapped for another or emptied is
// indexed anew. Never destroyed, like the table it points into.
struct NameIndex {
    CHashIndex<BuiltinFunction> index;
    int32_t indexed = 0;
    const BuiltinFunction* records = nullptr;
};
constinit CNeverDestroyed<NameIndex> s_holder;
NameIndex& s_names = s_holder.value;

void ForgetNames() {
    s_names.index.Reset();
    s_names.indexed = 0;
    s_names.records = nullptr;
}

// The first record named name, or -1.
int32_t IndexOfName(const char* name) {
    const BuiltinFunctionTable& t = g_BuiltinFunctions;
    if (s_names.records != t.records || s_names.indexed > t.count) ForgetNames();
    s_names.records = t.records;
    s_names.index.Reserve(t.count);
    for (; s_names.indexed < t.count; ++s_names.indexed)
        s_names.index.Add(CRC32_String(t.records[s_names.indexed].name), &t.records[s_names.indexed]);
    const BuiltinFunction* f = s_names.index.Find(CRC32_String(name), [name](const BuiltinFunction* r) {
        return std::strcmp(r->name, name) == 0;
    });
    return f != nullptr ? static_cast<int32_t>(f - t.records) : -1;
}
}  // namespace

void Function_SetScriptLookup(FunctionNameLookup lookup) { s_scriptLookup = lookup; }
void Function_SetExtensionLookup(FunctionNameLookup lookup) { s_extensionLookup = lookup; }

int32_t Function_Add(const char* name, BuiltinRoutine fn, int32_t argc, uint8_t flag) {
    BuiltinFunctionTable& t = g_BuiltinFunctions;
    if (t.count == t.capacity) {
        int32_t cap = t.capacity + kGrowBy;
        t.records = static_cast<BuiltinFunction*>(MEM_REALLOC(t.records, size_t(cap) * sizeof(BuiltinFunction)));
        t.capacity = cap;
    }
    BuiltinFunction& r = t.records[t.count];
    std::memset(&r, 0, sizeof r);
    QuickFormsChanged();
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
        BuiltinFunction& record = g_BuiltinFunctions.records[g_BuiltinFunctions.count - 1];
        record.quick = row.quick;
        record.quickOnNumbers = row.quick != nullptr && row.quickOnNumbers;
        QuickFormsChanged();
        record.step = row.step;
        ++added;
    }
    return added;
}

namespace {
// A few families have a placeholder each.
BuiltinRoutine s_placeholders[8] = {};
size_t s_placeholderCount = 0;
}  // namespace

void Function_AddPlaceholder(BuiltinRoutine fn) {
    for (size_t i = 0; i < s_placeholderCount; ++i)
        if (s_placeholders[i] == fn) return;
    if (s_placeholderCount < std::size(s_placeholders)) s_placeholders[s_placeholderCount++] = fn;
}

bool Function_IsPlaceholder(const BuiltinFunction* f) {
    for (size_t i = 0; i < s_placeholderCount; ++i)
        if (s_placeholders[i] == f->fn) return true;
    return false;
}

void Function_Replace(const char* name, BuiltinRoutine fn, BuiltinQuick quick) {
    if (BuiltinFunction* f = Named(name)) {
        f->fn = fn;
        f->quick = quick;
        f->quickOnNumbers = false;
        f->step = nullptr;
        QuickFormsChanged();
    }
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
    QuickFormsChanged();
}
