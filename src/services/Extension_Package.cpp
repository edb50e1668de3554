/*
 * Reads the game's extension packages from their chunk and turns their functions into tables
 * indexed by function id, so that a call goes straight to a library definition or to nothing.
 * Extension_Load fills the package list and the name lookup. Extension_Prepare then registers the
 * library functions and builds the id tables, and until it has run Extension_Call refuses every
 * id. The start and end functions are found by name in the same records. All state is shared by
 * the whole file and held without a lock; a new load or Extension_Free clears it.
 */
#include "services/Extension_Package.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "foundation/GameFile_Reader.h"
#include "foundation/Random.h"
#include "runner/Instance.h"
#include "services/Extension_External.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"

namespace {

// A package of this name belongs to the tool that made the game: it is dropped at preparation.
const char kReservedPackage[] = "VostrelMakers";
constexpr int32_t kRouteLibrary = 0;
constexpr int32_t kRouteNothing = 2;
constexpr int32_t kTypeText = 1;

// Owns its packages. A position matches the chunk's table, so an entry is null where the table
// holds offset 0 or where preparation dropped the package; every walk has to test for that.
std::vector<CExtensionPackage*> s_packages;
// Per id, 0 to the top id: the library function's id, the route, the argument count (-100
// where no function has that id).
std::vector<int32_t> s_dllIds;
std::vector<uint8_t> s_routes;
std::vector<int32_t> s_argCounts;
std::unordered_map<std::string, int32_t> s_byName;

// Deletes the packages and empties the id tables and the name lookup together, so no id or name
// outlives its record. Definitions already made through External_Define are not touched here.
void FreePackages() {
    for (CExtensionPackage* p : s_packages) delete p;
    s_packages.clear();
    s_dllIds.clear();
    s_routes.clear();
    s_argCounts.clear();
    s_byName.clear();
}

// Building a std::string from a null pointer is undefined, so a text pointer that is still null
// after reading becomes an empty string.
std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The sum is done in 64 bits, so a large index cannot wrap round to a small offset.
uint64_t Slot(uint64_t first, uint32_t i) { return first + 4ull * i; }

// A count of entries whose offsets follow at `field` of rec: it must not be negative and the
// offsets must lie in the file.
bool ReadCount(const CChunkReader& r, const CFileRecord& rec, uint64_t countField, const char* what,
               CFileRecord& offsets, uint32_t& count) {
    // Read as signed, so a stored 0xFFFFFFFF is refused as -1 instead of being taken for
    // 4294967295 entries.
    const int32_t n = rec.I32(countField);
    if (n < 0) return r.FailAt(rec.At(countField), "%s %d is negative", what, n);
    count = static_cast<uint32_t>(n);
    return r.Record(rec.At(countField + 4), 4ull * count, what, offsets);
}

// The fixed part is 24 bytes and ends with the argument count at 20; the argument types follow it
// directly as values, not as offsets.
bool LoadFunction(const CChunkReader& r, const CFileRecord& offsets, uint32_t k, CExtensionFunction& f) {
    CFileRecord rec;
    if (!r.Follow(offsets, Slot(0, k), 24, "extension function", rec)) return false;
    const char* name = nullptr;
    const char* external = nullptr;
    if (!r.Text(rec, 0, &name, "extension function name") || !r.Text(rec, 16, &external, "extension export name"))
        return false;
    const int32_t id = rec.I32(4);
    // Extension_Prepare sizes its tables by the highest id, so this limit bounds that allocation.
    // A negative id passes and is kept in the record, but the name lookup and the id tables leave
    // it out.
    if (id >= kExtensionIdLimit) return r.FailAt(rec.At(4), "extension function id %d is too large", id);
    f.name = TextOrEmpty(name);
    f.id = id;
    f.callKind = rec.I32(8);
    f.returnType = rec.I32(12);
    f.externalName = TextOrEmpty(external);
    CFileRecord types;
    uint32_t count = 0;
    if (!ReadCount(r, rec, 20, "extension argument count", types, count)) return false;
    f.argumentCount = static_cast<int32_t>(count);
    // Only the first kExtensionArgumentTypes types are stored, while argumentCount keeps the full
    // number from the file.
    for (uint32_t a = 0; a < count && a < kExtensionArgumentTypes; ++a)
        f.SetArgumentType(static_cast<int32_t>(a), types.I32(4ull * a));
    return true;
}

bool LoadFile(const CChunkReader& r, const CFileRecord& offsets, uint32_t j, CExtensionFile& file) {
    CFileRecord rec;
    if (!r.Follow(offsets, Slot(0, j), 20, "extension file", rec)) return false;
    const char* name = nullptr;
    const char* finalName = nullptr;
    const char* initName = nullptr;
    if (!r.Text(rec, 0, &name, "extension file name") || !r.Text(rec, 4, &finalName, "extension end function") ||
        !r.Text(rec, 8, &initName, "extension start function"))
        return false;
    file.fileName = TextOrEmpty(name);
    file.finalName = TextOrEmpty(finalName);
    file.initName = TextOrEmpty(initName);
    file.kind = rec.I32(12);
    CFileRecord functions;
    uint32_t count = 0;
    if (!ReadCount(r, rec, 16, "extension function count", functions, count)) return false;
    file.functions.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        // An empty slot keeps a record that no lookup finds.
        if (functions.U32(4ull * k) == 0) {
            file.functions[k].present = false;
            file.functions[k].id = -1;
            continue;
        }
        if (!LoadFunction(r, functions, k, file.functions[k])) return false;
    }
    return true;
}

// Runs the start or end function `name` of package p: a script of that name, else the package's
// function. False after showing the fatal error.
bool RunPackageFunction(CExtensionPackage* p, const std::string& name, const char* missing) {
    // A script comes first: a package function of the same name runs only when no such script
    // exists.
    const int32_t script = Script_Find(name.c_str());
    if (script >= 0) {
        // A script needs an instance to run in, so a throwaway one serves as both self and other
        // and is deleted before an error is shown.
        CInstance* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
        RValue result = RValue_MakeReal(0.0);
        const bool ran = Script_Perform(script, temporary, temporary, 0, &result, nullptr);
        FREE_RValue(&result);
        delete temporary;
        if (!ran) {
            Error_Show(Error_PendingText != nullptr && Error_PendingText->Text() != nullptr ? Error_PendingText->Text()
                                                                                          : "",
                       true);
            return false;
        }
        return true;
    }
    for (const CExtensionFile& file : p->files)
        for (const CExtensionFunction& f : file.functions) {
            // The search covers all files of the package, not just the one that names the
            // function, and the first match ends it. What Extension_Call answers is not looked at:
            // being found counts as success.
            if (!f.present || f.name != name) continue;
            RValue result = RValue_MakeReal(0.0);
            Extension_Call(f.id, 0, nullptr, &result);
            FREE_RValue(&result);
            return true;
        }
    char text[1024];
    // `missing` is itself the format and must hold exactly one %s. A very long name is cut to fit
    // the buffer.
    std::snprintf(text, sizeof text, missing, name.c_str());
    Error_Show(text, true);
    return false;
}

// The lookup by name, from the chunk on (the code's names bind before the packages are
// prepared): the first function of a name with an id of 0 or more, the reserved package left out.
void IndexNames() {
    s_byName.clear();
    for (const CExtensionPackage* p : s_packages) {
        if (p == nullptr || p->name == kReservedPackage) continue;
        // emplace leaves an existing entry alone, which is what makes the first function win: with
        // ids 3 and 7 under one name, the lookup keeps 3.
        for (const CExtensionFile& file : p->files)
            for (const CExtensionFunction& f : file.functions)
                if (f.present && f.id >= 0) s_byName.emplace(f.name, f.id);
    }
}

// Goes through packages and files in table order, for the end functions as well as the start ones,
// and stops at the first failure, so later ones do not run.
bool RunAll(bool start) {
    for (CExtensionPackage* p : s_packages) {
        if (p == nullptr) continue;
        for (const CExtensionFile& file : p->files) {
            const std::string& name = start ? file.initName : file.finalName;
            if (name.empty()) continue;
            if (!RunPackageFunction(p, name,
                                    start ? "Could not locate initialization function %s"
                                          : "Could not locate finalization function %s"))
                return false;
        }
    }
    return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() {
    // Each record made draws once from the game's random sequence, as the name it starts with.
    name = "temp" + std::to_string(Random_IRandom(999));
}

namespace {
bool ReadPackages(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!r.U32(0, count, "extension package count")) return false;
    if (static_cast<int32_t>(count) < 0) return r.Fail(0, "extension package count %d is negative", static_cast<int32_t>(count));
    // Checked before the list is allocated, so a count larger than the chunk can hold never
    // reaches assign.
    if (!r.Has(4, 4ull * count)) return r.Fail(0, "extension package count %u too large", count);
    const CFileRecord table = r.Payload();
    s_packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (table.U32(Slot(4, i)) == 0) continue;
        CFileRecord rec;
        if (!r.Follow(table, Slot(4, i), 16, "extension package", rec)) return false;
        // The constructor's random draw happens here even though the name is replaced below. An
        // empty slot has already been skipped and draws nothing.
        auto* p = new CExtensionPackage();
        // Stored before the rest is read, so that when a later read fails FreePackages in
        // Extension_Load still finds and deletes it.
        s_packages[i] = p;
        const char* name = nullptr;
        const char* second = nullptr;
        const char* third = nullptr;
        if (!r.Text(rec, 0, &name, "extension package name") || !r.Text(rec, 4, &second, "extension package text") ||
            !r.Text(rec, 8, &third, "extension package text"))
            return false;
        p->name = TextOrEmpty(name);
        p->secondText = TextOrEmpty(second);
        p->thirdText = TextOrEmpty(third);
        CFileRecord files;
        uint32_t fileCount = 0;
        if (!ReadCount(r, rec, 12, "extension file count", files, fileCount)) return false;
        p->files.resize(fileCount);
        for (uint32_t j = 0; j < fileCount; ++j) {
            if (files.U32(4ull * j) == 0) continue;
            if (!LoadFile(r, files, j, p->files[j])) return false;
        }
    }
    return true;
}
}  // namespace

bool Extension_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    FreePackages();
    // A chunk that lies leaves no packages behind, not even the ones read before the lie.
    if (!ReadPackages(file, chunk)) {
        FreePackages();
        return false;
    }
    IndexNames();
    return true;
}

// Works in two passes because the tables can be sized only once the highest id is known, and they
// must exist before the second pass writes to them.
bool Extension_Prepare() {
    int32_t top = 0;
    for (CExtensionPackage*& p : s_packages) {
        if (p == nullptr) continue;
        if (p->name == kReservedPackage) {
            delete p;
            p = nullptr;
            continue;
        }
        for (const CExtensionFile& file : p->files) {
            for (const CExtensionConstant& c : file.constants) Constant_AddUser(c.name.c_str(), c.value.c_str());
            for (const CExtensionFunction& f : file.functions)
                if (f.present && f.id > top) top = f.id;
        }
    }
    // Ids count from 0, so a top id of 7 needs 8 entries; without any function one entry remains.
    const size_t entries = static_cast<size_t>(top) + 1;
    // An id in a gap keeps definition -1 on the library route. With functions 0 and 5 only, a call
    // of 3 reaches External_Call with an unknown id and gives the real 0.
    s_dllIds.assign(entries, -1);
    s_routes.assign(entries, kRouteLibrary);
    s_argCounts.assign(entries, -100);
    IndexNames();
    for (CExtensionPackage* p : s_packages) {
        if (p == nullptr) continue;
        for (CExtensionFile& file : p->files) {
            for (CExtensionFunction& f : file.functions) {
                if (!f.present) continue;
                f.package = p;
                const bool known = f.id >= 0;
                if (known) {
                    // The first function with an id sets its argument count. The marker -100
                    // cannot clash with a loaded count, since ReadCount refuses negative ones.
                    if (s_argCounts[static_cast<size_t>(f.id)] == -100)
                        s_argCounts[static_cast<size_t>(f.id)] = f.argumentCount;
                }
                if (file.kind == 1) {
                    bool isText[kExtensionArgumentTypes + 1] = {};
                    for (int32_t a = 0; a < kExtensionArgumentTypes; ++a) isText[a] = f.argumentTypes[a] == kTypeText;
                    // A failed definition answers -1, which is stored like any other id:
                    // preparation carries on, and calls of that function give the real 0.
                    const int32_t dll = External_Define(file.fileName.c_str(), f.externalName.c_str(),
                                                        f.callKind == 12 ? 0 : 1, f.argumentCount, isText,
                                                        f.returnType == kTypeText);
                    if (known) {
                        s_dllIds[static_cast<size_t>(f.id)] = dll;
                        s_routes[static_cast<size_t>(f.id)] = kRouteLibrary;
                    }
                } else if (file.kind == 4 && known) {
                    // Calls of such a function succeed without doing anything, and the result
                    // stays as the caller set it.
                    s_routes[static_cast<size_t>(f.id)] = kRouteNothing;
                }
            }
        }
    }
    return true;
}

int32_t Extension_FindFunction(const char* name) {
    if (name == nullptr) return -1;
    const auto it = s_byName.find(name);
    return it != s_byName.end() ? it->second : -1;
}

// The answer -100 keeps an unknown id apart from a function that takes 0 arguments. Before
// preparation the table is empty, so every id gets it.
int32_t Extension_GetArgCount(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_argCounts.size()) return -100;
    return s_argCounts[static_cast<size_t>(id)];
}

// True means that the id lies within the tables and has a route, not that a library function ran.
bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result) {
    if (id < 0 || static_cast<size_t>(id) >= s_routes.size()) return false;
    switch (s_routes[static_cast<size_t>(id)]) {
        case kRouteLibrary: External_Call(s_dllIds[static_cast<size_t>(id)], argc, args, result); return true;
        case kRouteNothing: return true;
        default: return false;
    }
}

// The code's function ids are shifted by a fixed base: base + 5 is extension function 5, and an id
// below the base turns negative and is refused.
bool Extension_CallByVMId(int32_t vmId, int32_t argc, RValue* args, RValue* result) {
    return Extension_Call(vmId - FUNCTION_ID_EXTENSION_BASE, argc, args, result);
}

bool Extension_RunInit() { return RunAll(true); }
bool Extension_RunFinal() { return RunAll(false); }

// Hands out the live list: entries can be null, and the pointers are good only until the next
// load, preparation or free.
const std::vector<CExtensionPackage*>& Extension_Packages() { return s_packages; }

void Extension_Free() { FreePackages(); }

// The order must match the fields of ExtensionHooks. The last three functions have the same
// signature, so swapping them would still compile.
ExtensionHooks Extension_RunnerHooks() {
    return {Extension_Load, Extension_Prepare, Extension_RunInit, Extension_RunFinal};
}
