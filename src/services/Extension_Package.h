// Extension packages: the groups of files a game carries, each file a native library (or none
// on this platform) listing the functions scripts call by name, with a start and an end
// function. Read from the game file's extension chunk, prepared once every chunk is loaded (the
// library functions are defined then), looked up by name and called by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/Runner_Extensions.h"
#include "vm/RValue.h"

class CGameFileReader;
struct GameFileChunk;

constexpr int32_t kExtensionArgumentTypes = 16;
// Ids size the per-id tables: a chunk naming one at or above this fails to load.
constexpr int32_t kExtensionIdLimit = 1 << 24;

class CExtensionPackage;

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    std::string name, externalName;
    int32_t callKind = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentTypes[kExtensionArgumentTypes] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t returnType = 2;
    bool present = true;  // false: a record the file left empty, which no lookup finds
    CExtensionPackage* package = nullptr;
    void SetArgumentType(int32_t index, int32_t type) {
        if (index >= 0 && index < kExtensionArgumentTypes) argumentTypes[index] = type;
    }
};

class CExtensionConstant {
public:
    virtual ~CExtensionConstant() = default;
    std::string name, value;
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    std::string fileName, initName, finalName;
    int32_t kind = 0;
    std::vector<CExtensionFunction> functions;
    std::vector<CExtensionConstant> constants;
};

class CExtensionPackage {
public:
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    std::string name, secondText, thirdText;
    std::vector<CExtensionFile> files;
};

// Builds the package table from the chunk. False with the game file's error set (naming the
// chunk and the offset), which fails the load, when a count, an offset or a text does not lie in
// the file, or an id is at or above kExtensionIdLimit.
bool Extension_Load(const CGameFileReader& file, const GameFileChunk& chunk);
// Drops the reserved package, registers the constants, sizes the per-id tables and defines
// every library function. Answers true.
bool Extension_Prepare();
// The id of the first function of that exact name over the kept packages, or -1.
int32_t Extension_FindFunction(const char* name);
// The argument count of the function with that id, or -100.
int32_t Extension_GetArgCount(int32_t id);
// Calls function id (not the interpreter's id): false when id is outside 0 to the top id.
bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result);
bool Extension_CallByVMId(int32_t vmId, int32_t argc, RValue* args, RValue* result);
// The start and end functions of every file, in order; false after the first that is missing
// or fails (shown as a fatal error).
bool Extension_RunInit();
bool Extension_RunFinal();
// The packages in chunk order (null: an empty slot).
const std::vector<CExtensionPackage*>& Extension_Packages();
// Forgets the packages and tables (a new game file is loaded).
void Extension_Free();

// The runner's seam.
ExtensionHooks Extension_RunnerHooks();
