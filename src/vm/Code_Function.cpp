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
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0) return &g_BuiltinFunctions.records[i];
    return nullptr;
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
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i) {
        if (std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

void Function_Free() {
    MEM_FREE(g_BuiltinFunctions.records);
    g_BuiltinFunctions.records = nullptr;
    g_BuiltinFunctions.count = 0;
    g_BuiltinFunctions.capacity = 0;
}
