// The names the runner binds at load, as the build exported them from the engine's own
// registration (korvane-engine-names): built-in functions with their declared argument counts
// and the registration step (family) that adds them, built-in variables and built-in constants.
// The builder and the assembler check a game's names against these, so a name the runner would
// refuse at load is refused when the game file is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EngineFunction {
    const char* name;
    int32_t argc;    // declared argument count; -1 for any count
    bool available;  // false: registered on its family's placeholder, which only says
                     // "<name>: not available yet" on the runner's log when called
};
struct EngineFamily {
    const char* label;  // the registration step's label without its dots ("Game", "Math")
    int32_t first;      // the first function id it adds
    int32_t count;      // how many it adds (0: the family is not registered yet)
};
struct EngineConstant {
    const char* name;
    double value;
};

// The exported tables (each ends with a null entry after its count).
extern const EngineFamily kEngineFamilies[];
extern const int32_t kEngineFamilyCount;
extern const EngineFunction kEngineFunctions[];
extern const int32_t kEngineFunctionCount;
extern const char* const kEngineVariables[];
extern const int32_t kEngineVariableCount;
extern const EngineConstant kEngineConstants[];
extern const int32_t kEngineConstantCount;

// The built-in function named name (exact), with its id (its index in the runner's table), or
// null.
const EngineFunction* EngineNames_Function(const std::string& name, int32_t* id = nullptr);
// Whether some record of the name declares argc arguments (or any count): a name registered
// twice takes the count of either record.
bool EngineNames_TakesArgumentCount(const std::string& name, int32_t argc);
// Whether name is a built-in variable.
bool EngineNames_Variable(const std::string& name);
// The value of a constant that code may write by name: a built-in constant of the runner
// (c_white, vk_left, ev_step) or a constant the script compiler writes as a number
// (buffer_fixed, buffer_u8, buffer_seek_start, ds_type_map). Exact case.
bool EngineNames_Constant(const std::string& name, double& value);
// The built-in function (functions) or constant name, or the extra name, nearest to a misspelt
// word: at most two letters apart (one for words of four letters or fewer), the nearest first;
// empty when none is that near.
std::string EngineNames_Nearest(const std::string& word, bool functions, const std::vector<std::string>& extra = {});
// A short description of a family label, for the list of families not registered yet; the
// label itself for one it does not know.
std::string EngineNames_FamilyDescription(const std::string& label);
