/*
 * Looks up engine names in the exported function, constant and variable tables, adding two tables
 * written here: constants the compiler folds, and argument counts that differ from the registered
 * ones. Exact lookups go through hash maps built on first use and then shared by later calls; they
 * match case and need no set-up call. The argument-count check and the nearest-name search walk
 * the arrays directly, so they also see records that the maps drop as duplicates. A caller would
 * normally try an exact lookup first and ask for the nearest name when that fails.
 */
#include "EngineNames.h"

#include "data/Buffer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// The static belongs to one pair of Map and Fill types. Each lambda has its own type, so the
// function and variable maps stay separate although their Map type is the same; passing plain
// function pointers of one signature would make them share the first map built.
template <typename Map, typename Fill>
const Map& Once(Fill fill) {
    static const Map map = fill();
    return map;
}

const std::unordered_map<std::string_view, int32_t>& Functions() {
    return Once<std::unordered_map<std::string_view, int32_t>>([] {
        // The keys are views that own no text, so the table's names must outlive the map. Walking
        // down lets the lowest index write last: with a name at 3 and 10, 10 is stored first and 3
        // replaces it.
        std::unordered_map<std::string_view, int32_t> m;
        // The runner binds a name to its first record.
        for (int32_t i = kEngineFunctionCount - 1; i >= 0; --i) m[kEngineFunctions[i].name] = i;
        return m;
    });
}

// Constants the script compiler folds into numbers, so the runner never registers them; the
// buffer kinds and value types come from the engine's own enumerations.
struct CompilerConstant {
    const char* name;
    double value;
};
const CompilerConstant kCompilerConstants[] = {
    {"buffer_fixed", buffer_fixed},   {"buffer_grow", buffer_grow},   {"buffer_wrap", buffer_wrap},
    {"buffer_fast", buffer_fast},     {"buffer_vbuffer", buffer_vbuffer},
    {"buffer_u8", buffer_u8},         {"buffer_s8", buffer_s8},       {"buffer_u16", buffer_u16},
    {"buffer_s16", buffer_s16},       {"buffer_u32", buffer_u32},     {"buffer_s32", buffer_s32},
    {"buffer_f16", buffer_f16},       {"buffer_f32", buffer_f32},     {"buffer_f64", buffer_f64},
    {"buffer_bool", buffer_bool},     {"buffer_string", buffer_string}, {"buffer_u64", buffer_u64},
    {"buffer_text", buffer_text},
    {"buffer_seek_start", 0},         {"buffer_seek_relative", 1},    {"buffer_seek_end", 2},
    {"ds_type_map", 1},               {"ds_type_list", 2},            {"ds_type_stack", 3},
    {"ds_type_queue", 4},             {"ds_type_grid", 5},            {"ds_type_priority", 6},
};

const std::unordered_map<std::string_view, double>& Constants() {
    return Once<std::unordered_map<std::string_view, double>>([] {
        std::unordered_map<std::string_view, double> m;
        // These go in first, so an engine constant of the same name replaces the value given here.
        for (const CompilerConstant& c : kCompilerConstants) m[c.name] = c.value;
        // The runner searches its constants from the newest down: the last of a name wins.
        for (int32_t i = 0; i < kEngineConstantCount; ++i) m[kEngineConstants[i].name] = kEngineConstants[i].value;
        return m;
    });
}

}  // namespace

// The id is the record's index in the function table. An unknown name gives null and leaves id
// untouched; id may be null when only the record is wanted.
const EngineFunction* EngineNames_Function(const std::string& name, int32_t* id) {
    auto it = Functions().find(name);
    if (it == Functions().end()) return nullptr;
    if (id != nullptr) *id = it->second;
    return &kEngineFunctions[it->second];
}

namespace {

// Calls whose argument count differs from the one the function is registered with, and which
// compiled games make all the same, because the function reads that many.
struct ReadCount {
    const char* name;
    int32_t argc;
};
// An entry adds an accepted count and does not replace the registered one, which the table loop
// below still accepts.
constexpr ReadCount kReadCounts[] = {
    // Registered with no arguments, these read their first one.
    {"audio_free_play_queue", 1},
    {"audio_get_listener_info", 1},
    // Registered with one argument, shader_reset takes none.
    {"shader_reset", 0},
    // Registered with one argument more than they read (the group shapes) or one less (the
    // one-particle export).
    {"physics_particle_group_circle", 1},
    {"physics_particle_group_box", 2},
    {"physics_particle_group_polygon", 0},
    {"physics_particle_group_add_point", 2},
    {"physics_particle_get_data_particle", 3},
    // Registered with one argument, skeleton_attachment_create reads eight.
    {"skeleton_attachment_create", 8},
};

}  // namespace

// A negative registered count accepts any number of arguments. An unknown name answers false, just
// as a wrong count does, so a caller that must tell them apart has to look the name up as well.
bool EngineNames_TakesArgumentCount(const std::string& name, int32_t argc) {
    for (const ReadCount& r : kReadCounts)
        if (r.argc == argc && name == r.name) return true;
    // Goes through the whole table because the map keeps one record per name, while here a match
    // in any record of that name is enough.
    for (int32_t i = 0; i < kEngineFunctionCount; ++i)
        if (name == kEngineFunctions[i].name && (kEngineFunctions[i].argc < 0 || kEngineFunctions[i].argc == argc))
            return true;
    return false;
}

bool EngineNames_Variable(const std::string& name) {
    static const auto& names = Once<std::unordered_map<std::string_view, int32_t>>([] {
        std::unordered_map<std::string_view, int32_t> m;
        for (int32_t i = 0; i < kEngineVariableCount; ++i) m.emplace(kEngineVariables[i], i);
        return m;
    });
    return names.count(name) != 0;
}

// On false, value keeps what the caller had in it.
bool EngineNames_Constant(const std::string& name, double& value) {
    auto it = Constants().find(name);
    if (it == Constants().end()) return false;
    value = it->second;
    return true;
}

namespace {

// Letters two names differ by (insertions, deletions, substitutions), stopping early once past
// limit.
size_t Distance(std::string_view a, std::string_view b, size_t limit) {
    // The lengths alone force at least this many insertions or deletions, so a hopeless pair is
    // dropped before the row is allocated.
    const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) return limit + 1;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row serves the whole table: diagonal holds the previous row's entry to the left,
        // saved before it was overwritten. For "ab" against "b" the row goes 0 1, then 1 1, then 2
        // 1, giving 1.
        size_t diagonal = row[0], least = i;
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
            least = std::min(least, row[j]);
        }
        // The smallest entry of a row never drops in later rows, so the final distance must exceed
        // limit too.
        if (least > limit) return limit + 1;
    }
    return row[b.size()];
}

}  // namespace

std::string EngineNames_Nearest(const std::string& word, bool functions, const std::vector<std::string>& extra) {
    // Short words allow one edit, as two would match nearly unrelated names. Swapped neighbours
    // cost two, so "teh" does not find "the".
    const size_t limit = word.size() <= 4 ? 1 : 2;
    std::string best;
    // Starts at the value Distance returns for a rejected name, so such a name can't win. If
    // nothing is close enough, the result is empty.
    size_t bestDistance = limit + 1;
    auto consider = [&](std::string_view name) {
        if (name.empty() || name == word) return;
        const size_t d = Distance(word, name, limit);
        // Strictly less keeps the first name found on a tie, so the caller's extra names, tried
        // first, beat the engine's.
        if (d < bestDistance) {
            bestDistance = d;
            best = std::string(name);
        }
    };
    for (const std::string& name : extra) consider(name);
    if (functions) {
        for (int32_t i = 0; i < kEngineFunctionCount; ++i)
            if (kEngineFunctions[i].name[0] != '@') consider(kEngineFunctions[i].name);
    } else {
        for (const CompilerConstant& c : kCompilerConstants) consider(c.name);
        for (int32_t i = 0; i < kEngineConstantCount; ++i) consider(kEngineConstants[i].name);
    }
    return best;
}

std::string EngineNames_FamilyDescription(const std::string& label) {
    static const std::unordered_map<std::string_view, const char*> kDescriptions = {
        {"HighScore", "the high-score table"},
        {"Game", "instances, rooms, motion and collisions"},
        {"Math", "numbers, random numbers, strings and arrays"},
        {"Graphic", "drawing, sprites, backgrounds, fonts, surfaces and views"},
        {"Action", "the drag-and-drop actions"},
        {"File", "files, INI files and folders"},
        {"Resource", "resource queries and resources made at run time"},
        {"Interaction", "dialogs, keyboard, mouse and joystick input"},
        {"3D", "3-D drawing, models and matrices"},
        {"Particle", "particle systems"},
        {"Misc", "events, variables, dates and the window"},
        {"DS", "data structures"},
        {"Sound", "sound and audio"},
        {"Physics", "physics"},
        {"Gamepad", "gamepads"},
        {"Buffers", "buffers and vertex buffers"},
        {"Networking", "networking and HTTP"},
        {"Shaders", "shaders and vertex formats"},
        {"Vostrel", "the store service, push notifications and platform services"},
    };
    auto it = kDescriptions.find(label);
    // An unlisted label comes back unchanged; "DS" becomes "DS (data structures)".
    return it == kDescriptions.end() ? label : std::string(label) + " (" + it->second + ")";
}
