/*
 * Keeps the variable names of the loaded game in file-level tables and translates between names
 * and ids. Loading fills them: Variable_InitNameTables sizes the global and instance tables before
 * Variable_SetName can store into their slots, Code_LoadLocals builds one record per code entry,
 * and Variable_FindOrAddInstance grows a separate list for the old format. Lookups scan linearly
 * and hand back either a slot, the slot plus 100000, or a pointer to the text the table itself
 * owns. Such a pointer lasts only until that slot is renamed or its table is freed.
 */
#include "vm/Code_Variable.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"

namespace {

const char kUnknownVariable[] = "<unknown variable>";

// The table owns both the array and each string in it. A null entry is a slot without a name,
// which searches skip and TableName reports as unknown.
struct NameTable {
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// The strings come from VM_StrDup and are released with MEM_FREE, while the names array comes from
// Code_Alloc and goes back through Code_Free; the pairs must not be mixed.
struct LocalsRecord {
    char* codeName;
    int32_t count;
    char** names;
};

NameTable s_globals;
NameTable s_instances;
NameTable s_oldInstances;  // old format: grows by one name at a time
LocalsRecord* s_locals = nullptr;
int32_t s_localsCount = 0;

void FreeTable(NameTable& table) {
    for (int32_t i = 0; i < table.count; ++i) MEM_FREE(table.names[i]);
    MEM_FREE(table.names);
    table = NameTable{};
}

void SizeTable(NameTable& table, int32_t count) {
    FreeTable(table);
    if (count <= 0) return;
    table.names = static_cast<char**>(MEM_ALLOCZ(MemoryManager_ArrayBytes(count, sizeof(char*))));
    table.count = count;
    table.capacity = count;
}

// Also undoes a load that stopped halfway: records not yet reached are still zeroed, so their
// count of 0 skips the inner loop.
void FreeLocals() {
    for (int32_t i = 0; i < s_localsCount; ++i) {
        LocalsRecord& r = s_locals[i];
        MEM_FREE(r.codeName);
        for (int32_t k = 0; k < r.count; ++k) MEM_FREE(r.names[k]);
        Code_Free(r.names);
    }
    Code_Free(s_locals);
    s_locals = nullptr;
    s_localsCount = 0;
}

int32_t FindInTable(const NameTable& table, const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < table.count; ++i)
        if (table.names[i] != nullptr && std::strcmp(table.names[i], name) == 0) return i;
    return -1;
}

const char* TableName(const NameTable& table, int64_t n) {
    if (n < 0 || n >= table.count || table.names[n] == nullptr) return kUnknownVariable;
    return table.names[n];
}

// Reads a u32 at offset (which the caller checked).
uint32_t ReadU32(const uint8_t* data, uint32_t offset) {
    // Copied bytewise because an offset from the file need not be aligned for a 32-bit read.
    uint32_t v;
    std::memcpy(&v, data + offset, 4);
    return v;
}

// The NUL-terminated text at offset inside data (0 is "no name"). False when the offset or
// the text runs outside the data.
bool TextAt(const uint8_t* data, uint32_t size, uint32_t offset, const char** out) {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= size) return false;
    if (std::memchr(data + offset, 0, size - offset) == nullptr) return false;
    *out = reinterpret_cast<const char*>(data + offset);
    return true;
}

}  // namespace

bool Variable_IsOldFormat() { return g_CodeGameData.version <= 14; }

bool Variable_InitNameTables(int32_t globals, int32_t instances, int32_t /*locals*/) {
    bool ok = globals >= 0 && instances >= 0 && globals <= VARIABLE_NAME_TABLE_LIMIT &&
              instances <= VARIABLE_NAME_TABLE_LIMIT;
    // Refused counts still pass through SizeTable as 0, which frees the previous names. The
    // old-format list is not touched here.
    SizeTable(s_globals, ok ? globals : 0);
    SizeTable(s_instances, ok ? instances : 0);
    return ok;
}

int32_t Variable_SetName(const char* name, int32_t instanceType, int32_t index) {
    if (instanceType == -6) return BuiltinVariable_Find(name);
    // Keeps the sum below within int32: the largest index accepted is 2147383647, which gives the
    // id 2147483647.
    if (index < 0 || index > 0x7FFFFFFF - VARIABLE_ID_USER_BASE) return -1;
    NameTable* table = instanceType == -5 ? &s_globals : instanceType == -1 ? &s_instances : nullptr;
    if (table != nullptr && index < table->count) {
        MEM_FREE(table->names[index]);
        table->names[index] = VM_StrDup(name);
    }
    return index + VARIABLE_ID_USER_BASE;
}

int32_t Variable_FindInstance(const char* name) {
    int32_t i = FindInTable(s_oldInstances, name);
    return i < 0 ? -1 : i + VARIABLE_ID_USER_BASE;
}

int32_t Variable_FindOrAddInstance(const char* name) {
    int32_t id = Variable_FindInstance(name);
    if (id >= 0 || name == nullptr) return id;
    NameTable& t = s_oldInstances;
    if (t.count >= t.capacity) {
        // Capacity runs 32, 64, 128 and so on, so most additions need no reallocation.
        int32_t capacity = t.capacity > 0 ? t.capacity * 2 : 32;
        t.names = static_cast<char**>(MEM_REALLOC(t.names, MemoryManager_ArrayBytes(capacity, sizeof(char*))));
        t.capacity = capacity;
    }
    t.names[t.count] = VM_StrDup(name);
    // The id uses the count before it is raised: the first name gets 100000, the second 100001.
    return VARIABLE_ID_USER_BASE + t.count++;
}

int32_t Variable_FindOrAddName(const char* name) {
    // Built-ins are tried first, so a built-in's name is never appended to the old-format list by
    // this route.
    int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0) return builtin;
    return Variable_FindOrAddInstance(name);
}

int32_t Variable_FindInstanceSlot(const char* name) { return FindInTable(s_instances, name); }
int32_t Variable_FindGlobalSlot(const char* name) { return FindInTable(s_globals, name); }

int32_t Variable_FindSlot(QVObjectBase* object, const char* name) {
    QVObjectBase* global = g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr;
    if (object != nullptr && object == global && !g_VMObjectRuntime) return Variable_FindGlobalSlot(name);
    return Variable_FindInstanceSlot(name);
}

int32_t Variable_FindInstanceId(const char* name) {
    if (Variable_IsOldFormat()) return Variable_FindInstance(name);
    int32_t slot = Variable_FindInstanceSlot(name);
    return slot < 0 ? -1 : slot + VARIABLE_ID_USER_BASE;
}

bool Code_LoadLocals(const uint8_t* data, uint32_t dataSize, uint32_t sectionOffset, uint32_t sectionSize) {
    FreeLocals();
    // The size is compared with what remains after the offset, since adding the two could wrap.
    // With 100 bytes of data and offset 90, a size of 20 is refused because only 10 remain.
    if (data == nullptr || sectionOffset > dataSize || sectionSize > dataSize - sectionOffset || sectionSize < 4)
        return false;
    uint32_t pos = sectionOffset;
    const uint32_t end = sectionOffset + sectionSize;
    uint32_t entries = ReadU32(data, pos);
    pos += 4;
    // Each entry takes at least 8 bytes: refuse a count the section cannot hold before allocating.
    if (entries > (end - pos) / 8) return false;
    auto* records = static_cast<LocalsRecord*>(Code_Alloc(MemoryManager_ArrayBytes(entries, sizeof(LocalsRecord))));
    if (entries > 0) std::memset(records, 0, sizeof(LocalsRecord) * entries);
    // Published before it is filled, so that FreeLocals can release the partial table on every
    // failure below.
    s_locals = records;
    s_localsCount = static_cast<int32_t>(entries);
    for (uint32_t e = 0; e < entries; ++e) {
        // Checked again for each entry, because the names of earlier entries have used up part of
        // the section.
        if (end - pos < 8) {
            FreeLocals();
            return false;
        }
        uint32_t n = ReadU32(data, pos);
        const char* codeName = nullptr;
        bool ok = TextAt(data, dataSize, ReadU32(data, pos + 4), &codeName);
        pos += 8;
        // Each name takes 8 bytes, so this bound covers all the reads of the name loop, which does
        // not check the section's end itself. With 20 bytes left, 2 names pass and 3 are refused.
        if (!ok || n > (end - pos) / 8) {
            FreeLocals();
            return false;
        }
        LocalsRecord& r = records[e];
        r.codeName = VM_StrDup(codeName);
        r.count = static_cast<int32_t>(n);
        if (n > 0) {
            r.names = static_cast<char**>(Code_Alloc(MemoryManager_ArrayBytes(n, sizeof(char*))));
            std::memset(r.names, 0, sizeof(char*) * n);
        }
        for (uint32_t k = 0; k < n; ++k) {
            const char* localName = nullptr;
            // Only the second word of each 8-byte pair is used, as the name's offset; the first is
            // skipped.
            if (!TextAt(data, dataSize, ReadU32(data, pos + 4), &localName)) {
                FreeLocals();
                return false;
            }
            r.names[k] = VM_StrDup(localName);
            pos += 8;
        }
    }
    return true;
}

const char* Variable_GetNameInContext(const char* codeName, int32_t t, int32_t id) {
    // Widened first, as subtracting 100000 from a very low id would overflow int32.
    int64_t n = int64_t(id) - VARIABLE_ID_USER_BASE;
    // The old format has a single list, so the instance type and code name play no part.
    if (Variable_IsOldFormat()) return TableName(s_oldInstances, n);
    if (n < 0) return kUnknownVariable;
    if (t == -5) return TableName(s_globals, n);
    if (t == -7 || t == -12) {
        if (codeName == nullptr) return kUnknownVariable;
        // The first record with the code's name decides; a slot missing there is unknown, even if
        // a later record has the same name.
        for (int32_t i = 0; i < s_localsCount; ++i) {
            const LocalsRecord& r = s_locals[i];
            if (r.codeName == nullptr || std::strcmp(r.codeName, codeName) != 0) continue;
            if (n < r.count && r.names[n] != nullptr) return r.names[n];
            return kUnknownVariable;
        }
        return kUnknownVariable;
    }
    if (t == -1 || t == -9 || t == -11 || t >= VARIABLE_ID_USER_BASE) return TableName(s_instances, n);
    return kUnknownVariable;
}

const char* Variable_GetName(const char* codeName, int32_t instanceType, int32_t id) {
    // The split is at 100000, so ids from 10000 to 99999 also go to the built-in lookup.
    if (id < VARIABLE_ID_USER_BASE) return BuiltinVariable_GetName(id);
    return Variable_GetNameInContext(codeName, instanceType, id);
}

int32_t Variable_GlobalNameCount() { return s_globals.count; }
int32_t Variable_InstanceNameCount() { return Variable_IsOldFormat() ? s_oldInstances.count : s_instances.count; }
int32_t Variable_LocalsRecordCount() { return s_localsCount; }

void Variable_Shutdown() {}

void Variable_FreeNameTables() {
    FreeTable(s_globals);
    FreeTable(s_instances);
    FreeTable(s_oldInstances);
    FreeLocals();
}
