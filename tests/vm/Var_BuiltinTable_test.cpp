// The built-in variable table: registration order and count, read-only records, lookups, and
// one table-driven walk that writes and reads every variable against the state it stands for.
#include <functional>
#include <new>
#include <set>
#include <sys/utsname.h>

#include "Var_Fixture.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_State.h"

namespace {

// Adds nothing to VarFixture; it only gives these tests their suite name. The log_, user_, self_,
// room_ and args_ members they use, and the Get, Set, SetText and Var helpers, are inherited.
class VarTableTest : public VarFixture {};

TEST_F(VarTableTest, RegistersEveryVariableOnceInOrder) {
    // The three groups lie one after another: indices 0 to 83, then 84 to 200, then 201 to 206.
    // The names checked below sit at those edges, so a variable added, removed or moved between
    // groups shifts at least one of them.
    EXPECT_EQ(g_BuiltinVariables.count, 84 + 117 + 6);
    EXPECT_STREQ(BuiltinVariable_GetName(0), "x");
    EXPECT_STREQ(BuiltinVariable_GetName(83), "webgl_enabled");
    EXPECT_STREQ(BuiltinVariable_GetName(84), "argument_relative");
    EXPECT_STREQ(BuiltinVariable_GetName(86), "argument0");
    EXPECT_STREQ(BuiltinVariable_GetName(200), "application_surface");
    EXPECT_STREQ(BuiltinVariable_GetName(206), "browser_height");
    std::set<std::string> names;
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        const BuiltinVariable& r = g_BuiltinVariables.records[i];
        // A fatal assert, so a record without a getter ends the test here and the message gives
        // its name. A setter may be null, but a getter may not.
        ASSERT_NE(r.getter, nullptr) << r.name;
        // canSet repeats what the setter pointer already tells, and the two must agree: 1 with a
        // setter, 0 without one.
        EXPECT_EQ(r.canSet, r.setter != nullptr ? 1 : 0);
        // insert() reports false in second when the name is already in the set, which is how a
        // variable registered twice is found.
        EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
    }
    // find() gives 0 only when the log starts with this text. An empty log gives npos and passes.
    EXPECT_NE(log_.text.find("INTERNAL ERROR"), 0u) << log_.text;
    EXPECT_EQ(log_.text.find("no accessor"), std::string::npos) << log_.text;
}

// Compares the list with the table's canSet flags. A variable that gains or loses its setter must
// be added to or taken from the list in the same change.
TEST_F(VarTableTest, ReadOnlyRecordsAreExactlyTheMarkedOnes) {
    const std::set<std::string> readOnly = {
        "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "image_number",
        "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index", "async_load",
        "iap_data", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic",
        "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
        "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
        "display_aa", "delta_time", "webgl_enabled", "argument_relative", "argument_count", "debug_mode",
        "pointer_invalid", "pointer_null", "undefined", "null", "room_first", "room_last", "game_id",
        "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory",
        "temp_directory", "program_directory", "instance_count", "instance_id", "background_width",
        "background_height", "view_current", "mouse_x", "mouse_y", "fps", "fps_real", "current_time",
        "current_year", "current_month", "current_day", "current_weekday", "current_hour", "current_minute",
        "current_second", "event_type", "event_number", "event_object", "event_action", "secure_mode",
        "application_surface", "os_type", "os_device", "os_version", "os_browser", "browser_width",
        "browser_height"};
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        const BuiltinVariable& r = g_BuiltinVariables.records[i];
        // Comparing two booleans catches both directions: a listed variable that can be written,
        // and a read-only one that is not listed.
        EXPECT_EQ(r.canSet == 0, readOnly.count(r.name) == 1) << r.name;
    }
}

// A lookup is case-sensitive and answers -1 for a miss, and a null name counts as a miss. Asking
// for the name of a bad index yields a fixed text instead of a null pointer, so callers can print
// it directly.
TEST_F(VarTableTest, LookupsAreExactAndNamesOfBadIdsAreTheUnknownText) {
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("X"), -1);
    EXPECT_EQ(BuiltinVariable_Find("nothing_like_this"), -1);
    EXPECT_EQ(BuiltinVariable_Find(nullptr), -1);
    EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
    // The count itself is the first index past the end: with 207 records the last valid one is
    // 206. This pins the upper bound check, as -1 pins the lower.
    EXPECT_STREQ(BuiltinVariable_GetName(g_BuiltinVariables.count), "<unknown built-in variable>");
}

// Fills the table to its capacity, then adds one more record. The fillers share one name, so the
// loop relies on BuiltinVariable_Add accepting duplicates; if it refused them, the count would
// stop growing and the loop would not end.
TEST_F(VarTableTest, TheFiveHundredFirstRecordIsDropped) {
    // Captures nothing, so it can convert to a plain function pointer. It has the getter shape:
    // instance, array index and result slot in, success out.
    auto get = [](CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, 1.0); };
    while (g_BuiltinVariables.count < BUILTIN_VARIABLE_CAPACITY) BuiltinVariable_Add("filler", get, nullptr);
    BuiltinVariable_Add("one_too_many", get, nullptr);
    // The count must stay at the capacity, and the failed lookup that follows shows the extra name
    // did not replace an existing record either.
    EXPECT_EQ(g_BuiltinVariables.count, BUILTIN_VARIABLE_CAPACITY);
    EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
}

// Free has to clear the variable records and the global flag array together, leaving the pointer
// null and the length 0 so that neither describes released memory.
TEST_F(VarTableTest, FreeEmptiesTheTableAndTheGlobalFlags) {
    Variable_InitGlobalFlags();
    EXPECT_EQ(GlobalVarFlagsLength, 10000);
    BuiltinVariable_Free();
    EXPECT_EQ(g_BuiltinVariables.count, 0);
    EXPECT_EQ(GlobalVarFlags, nullptr);
    EXPECT_EQ(GlobalVarFlagsLength, 0);
    // Init after Free must build the table from index 0 again. The total is 207 once more, with
    // nothing left over from the first registration.
    BuiltinVariable_Init();
    EXPECT_EQ(g_BuiltinVariables.count, 207);
}

// ---------------------------------------------------------------------------------------------
// Every variable against its state.

struct Expect {
    // Selects which field counts: REAL uses real, TEXT uses text, KIND uses valueKind, and FAILS
    // uses none because the getter itself must report failure.
    enum Kind { REAL, TEXT, KIND, FAILS } kind;
    // Compared for exact equality, so rows whose state is a float use numbers a float holds
    // exactly, such as 12.5 or -3.25. A value like 0.1 would come back slightly different as a
    // double and fail.
    double real;
    // Only the pointer is kept, so the text must outlive the table. The rows pass string literals.
    const char* text;
    uint32_t valueKind;
};
Expect Real(double d) { return {Expect::REAL, d, nullptr, 0}; }
Expect Text(const char* t) { return {Expect::TEXT, 0, t, 0}; }
// For results whose exact value is not pinned, such as the directories, current_time or the
// pointer constants. Only the type of the value is checked.
Expect Kind(uint32_t k) { return {Expect::KIND, 0, nullptr, k}; }
Expect Fails() { return {Expect::FAILS, 0, nullptr, 0}; }

// The kernel's version as os_version gives it: major x 65536 + minor of the release.
double KernelVersion() {
    struct utsname names;
    unsigned major = 0, minor = 0;
    // A release with only a major number still counts, and minor then stays 0. If uname fails or
    // no number can be read, the answer is -1.
    if (uname(&names) != 0 || std::sscanf(names.release, "%u.%u", &major, &minor) < 1) return -1.0;
    // A release starting with "6.8" gives 6 x 65536 + 8 = 393224. The double factor makes the
    // whole sum a double, the type Real() takes.
    return major * 65536.0 + minor;
}

using Arrange = std::function<void(VarFixture&)>;
using Check = std::function<bool(VarFixture&)>;

// One row is one scenario, run in field order: arrange the state, write if asked, check the state,
// then read. A variable may have several rows, as alarm does for an index inside its range and one
// outside.
struct VarCase {
    const char* name;
    // NONE for a variable used without brackets, otherwise the array element to write and read.
    int32_t index;
    Arrange arrange;       // state before the access (may be empty)
    bool write;            // a write of writeValue first
    double writeValue;
    // When set it takes precedence over writeValue, and index is not used for the write.
    const char* writeText; // a string written instead of the number
    // Runs only when write is true; a row that just reads leaves it empty.
    Check state;           // after the write: the state holds it (may be empty)
    // Kept apart from the written value because the two can differ. Writing 5 to room sets
    // RoomChangeCode to 5, while the read still gives the current room, 2.
    Expect read;           // what the getter answers afterwards
};

constexpr int32_t NONE = ARRAY_INDEX_NONE;
// Variadic because the preprocessor splits arguments at commas inside braces: g_RoomOrder = {3, 5,
// 8} would otherwise arrive as three arguments. The lambda captures nothing and reaches the
// fixture through f; the cast to void avoids an unused parameter warning in bodies that touch only
// globals.
#define F(...) [](VarFixture & f) { (void)f; __VA_ARGS__; }
// Takes a single argument, so an expression with a comma outside parentheses does not fit.
#define C(expr) [](VarFixture & f) { (void)f; return (expr); }
// Writes v, checks the state, then reads. The expected read is spelled out since setters may
// change the value: direction 450 is stored and read as 90, and transition_kind takes a 5 yet
// stays 0.
#define RW(name, v, check, read) {name, NONE, {}, true, v, nullptr, C(check), read}
#define RWI(name, index, v, check, read) {name, index, {}, true, v, nullptr, C(check), read}
// Describes the row, not the variable: it reads without writing first. Writable variables use it
// too, such as phy_rotation, which is not in the read-only list above.
#define RO(name, arrange, read) {name, NONE, arrange, false, 0, nullptr, {}, read}

// Knows one sprite, index 4. Its numbers are all different so that mixed-up fields show:
// sprite_width at xscale 2 is 32 x 2 = 64, sprite_height at yscale 0.5 is 16 x 0.5 = 8,
// sprite_xoffset at xscale 2 is 8 x 2 = 16, sprite_yoffset is 4 and image_number is 6.
bool SpriteInfoHook(int32_t index, SpriteInfo* out) {
    if (index != 4) return false;
    *out = SpriteInfo{32, 16, 8, 4, 6};
    return true;
}
// Knows one background, index 9, which the background_width and background_height rows put in slot
// 2. Expecting 128 and 64 there proves that the getter passes on the slot's background index and
// not the slot number.
bool BackgroundSizeHook(int32_t index, int32_t* w, int32_t* h) {
    if (index != 9) return false;
    *w = 128;
    *h = 64;
    return true;
}
// Ignores its first argument and gives x and y different values, so a getter that returns the
// wrong coordinate is caught.
void PointerAt123And45(int32_t, int32_t* x, int32_t* y) {
    *x = 123;
    *y = 45;
}
// The year counts from 1900 and the month from 0, so 126 and 11 must be read as 2026 and 12. Day
// 14, weekday 1 and the time 7:30:15 must come through unchanged.
void DateHook(VariableDate* d) { *d = VariableDate{126, 11, 14, 1, 7, 30, 15}; }

// Built before the tests start, since it holds std::function objects and calls KernelVersion().
// Some expected values follow from conventions: vspeed -4 gives direction 90 because y grows
// downwards; argument4 to argument14 read as 10 plus their number, the values UseArguments leaves
// in place; background_colour 4294967295 is stored as -1 and read back unsigned. Rows do not
// depend on one another, so their order is free.
const VarCase kCases[] = {
    // ---- instance ----
    RW("x", 12.5, f.self_.x == 12.5f && f.self_.bboxDirty, Real(12.5)),
    RW("y", -3.25, f.self_.y == -3.25f, Real(-3.25)),
    RW("xprevious", 1.5, f.self_.xprevious == 1.5f, Real(1.5)),
    RW("yprevious", 2.5, f.self_.yprevious == 2.5f, Real(2.5)),
    RW("xstart", 3.5, f.self_.xstart == 3.5f, Real(3.5)),
    RW("ystart", 4.5, f.self_.ystart == 4.5f, Real(4.5)),
    RW("hspeed", 3, f.self_.hspeed == 3.0f && f.self_.speed == 3.0f && f.self_.direction == 0.0f, Real(3)),
    RW("vspeed", -4, f.self_.vspeed == -4.0f && f.self_.speed == 4.0f && f.self_.direction == 90.0f, Real(-4)),
    RW("direction", 450, f.self_.direction == 90.0f, Real(90)),
    RW("speed", 2, f.self_.speed == 2.0f && f.self_.hspeed == 2.0f && f.self_.vspeed == 0.0f, Real(2)),
    RW("friction", 0.5, f.self_.friction == 0.5f, Real(0.5)),
    RW("gravity", 0.25, f.self_.gravity == 0.25f, Real(0.25)),
    RW("gravity_direction", 180, f.self_.gravityDirection == 180.0f, Real(180)),
    RO("object_index", F(f.self_.objectIndex = 7), Real(7)),
    RO("id", F(f.self_.id = 100004), Real(100004)),
    RWI("alarm", 3, 7, f.self_.GetAlarm(3) == 7, Real(7)),
    RWI("alarm", 12, 9, f.self_.GetAlarm(0) == 9, Real(9)),  // outside 0..11: alarm 0
    RW("solid", 1, f.self_.solid == 1, Real(1)),
    RW("visible", 0, f.self_.visible == 0, Real(0)),
    RW("persistent", 2, f.self_.persistent == 1, Real(1)),
    RW("depth", -10, f.self_.depth == -10.0f && g_DepthChangedInstances.count == 1, Real(-10)),
    RO("bbox_left", F(f.self_.x = 5; f.self_.y = 6; f.self_.bboxDirty = 1), Real(5)),
    RO("bbox_right", F(f.self_.x = 5; f.self_.bboxDirty = 1), Real(5)),
    RO("bbox_top", F(f.self_.y = 6; f.self_.bboxDirty = 1), Real(6)),
    RO("bbox_bottom", F(f.self_.bboxBottom = 44; f.self_.bboxDirty = 0), Real(44)),
    RW("sprite_index", 4, f.self_.spriteIndex == 4, Real(4)),
    RW("image_index", 2.5, f.self_.imageIndex == 2.5f, Real(2.5)),
    RW("image_single", 3, f.self_.imageIndex == 3.0f && f.self_.imageSpeed == 0.0f, Real(3)),
    RO("image_number", F(f.self_.spriteIndex = 4), Real(6)),
    RO("sprite_width", F(f.self_.spriteIndex = 4; f.self_.imageXscale = 2), Real(64)),
    RO("sprite_height", F(f.self_.spriteIndex = 4; f.self_.imageYscale = 0.5f), Real(8)),
    RO("sprite_xoffset", F(f.self_.spriteIndex = 4; f.self_.imageXscale = 2), Real(16)),
    RO("sprite_yoffset", F(f.self_.spriteIndex = 4), Real(4)),
    RW("image_xscale", 2, f.self_.imageXscale == 2.0f && f.self_.bboxDirty, Real(2)),
    RW("image_yscale", 3, f.self_.imageYscale == 3.0f, Real(3)),
    RW("image_angle", 45, f.self_.imageAngle == 45.0f, Real(45)),
    RW("image_alpha", 0.5, f.self_.imageAlpha == 0.5f, Real(0.5)),
    RW("image_blend", 255, f.self_.imageBlend == 255, Real(255)),
    RW("image_speed", 0.25, f.self_.imageSpeed == 0.25f, Real(0.25)),
    RW("mask_index", 2, f.self_.maskIndex == 2, Real(2)),
    RO("path_index", F(f.self_.pathIndex = 3), Real(3)),
    RW("path_position", 1.5, f.self_.pathPosition == 1.0f, Real(1)),  // clamped to 0..1
    RW("path_positionprevious", 0.25, f.self_.pathPositionPrevious == 0.25f, Real(0.25)),
    RW("path_speed", 3, f.self_.pathSpeed == 3.0f, Real(3)),
    RW("path_scale", 2, f.self_.pathScale == 2.0f, Real(2)),
    RW("path_orientation", 90, f.self_.pathOrientation == 90.0f, Real(90)),
    RW("path_endaction", 2, f.self_.pathEndAction == 2, Real(2)),
    RW("timeline_index", 1, f.self_.timelineIndex == 1, Real(1)),
    RW("timeline_position", 5, f.self_.timelinePosition == 5.0f, Real(5)),
    RW("timeline_speed", 2, f.self_.timelineSpeed == 2.0f, Real(2)),
    RW("timeline_running", 1, f.self_.timelineRunning == 1, Real(1)),
    RW("timeline_loop", 1, f.self_.timelineLoop == 1, Real(1)),
    RO("async_load", F(g_RunnerGameState.asyncLoadMap = 12), Real(12)),
    RO("iap_data", {}, Real(-1)),
    // Physics: self has no body, so every access fails.
    RO("phy_rotation", {}, Fails()),
    RO("phy_position_x", {}, Fails()),
    RO("phy_position_y", {}, Fails()),
    RO("phy_angular_velocity", {}, Fails()),
    RO("phy_linear_velocity_x", {}, Fails()),
    RO("phy_linear_velocity_y", {}, Fails()),
    RO("phy_speed_x", {}, Fails()),
    RO("phy_speed_y", {}, Fails()),
    RO("phy_angular_damping", {}, Fails()),
    RO("phy_linear_damping", {}, Fails()),
    RO("phy_bullet", {}, Fails()),
    RO("phy_fixed_rotation", {}, Fails()),
    RO("phy_active", {}, Fails()),
    RO("phy_mass", {}, Fails()),
    RO("phy_inertia", {}, Fails()),
    RO("phy_com_x", {}, Fails()),
    RO("phy_com_y", {}, Fails()),
    RO("phy_speed", {}, Fails()),
    RO("phy_dynamic", {}, Fails()),
    RO("phy_kinematic", {}, Fails()),
    RO("phy_sleeping", {}, Fails()),
    RO("phy_position_xprevious", {}, Fails()),
    RO("phy_position_yprevious", {}, Fails()),
    RO("phy_collision_points", {}, Fails()),
    RO("phy_collision_x", {}, Fails()),
    RO("phy_collision_y", {}, Fails()),
    RO("phy_col_normal_x", {}, Fails()),
    RO("phy_col_normal_y", {}, Fails()),
    RO("display_aa", {}, Real(0)),
    RO("delta_time", F(g_RunnerGameState.deltaTime = 16666), Real(16666)),
    RO("webgl_enabled", {}, Real(1)),
    // ---- engine-wide ----
    RO("argument_relative", F(g_RunnerGameState.argumentRelative = 1), Real(1)),
    {"argument", 1, F(f.UseArguments(3)), true, 42, nullptr, C(f.args_[1].val == 42), Real(42)},
    {"argument0", NONE, F(f.UseArguments(1)), true, 5, nullptr, C(f.args_[0].val == 5), Real(5)},
    {"argument1", NONE, F(f.UseArguments(2)), true, 6, nullptr, C(f.args_[1].val == 6), Real(6)},
    {"argument2", NONE, F(f.UseArguments(3)), true, 7, nullptr, C(f.args_[2].val == 7), Real(7)},
    {"argument3", NONE, F(f.UseArguments(4)), true, 8, nullptr, C(f.args_[3].val == 8), Real(8)},
    {"argument4", NONE, F(f.UseArguments(5)), false, 0, nullptr, {}, Real(14)},
    {"argument5", NONE, F(f.UseArguments(6)), false, 0, nullptr, {}, Real(15)},
    {"argument6", NONE, F(f.UseArguments(7)), false, 0, nullptr, {}, Real(16)},
    {"argument7", NONE, F(f.UseArguments(8)), false, 0, nullptr, {}, Real(17)},
    {"argument8", NONE, F(f.UseArguments(9)), false, 0, nullptr, {}, Real(18)},
    {"argument9", NONE, F(f.UseArguments(10)), false, 0, nullptr, {}, Real(19)},
    {"argument10", NONE, F(f.UseArguments(11)), false, 0, nullptr, {}, Real(20)},
    {"argument11", NONE, F(f.UseArguments(12)), false, 0, nullptr, {}, Real(21)},
    {"argument12", NONE, F(f.UseArguments(13)), false, 0, nullptr, {}, Real(22)},
    {"argument13", NONE, F(f.UseArguments(14)), false, 0, nullptr, {}, Real(23)},
    {"argument14", NONE, F(f.UseArguments(15)), false, 0, nullptr, {}, Real(24)},
    {"argument15", NONE, F(f.UseArguments(16)), true, 99, nullptr, C(f.args_[15].val == 99), Real(99)},
    RO("argument_count", F(f.UseArguments(3)), Real(3)),
    RO("debug_mode", F(static const uint8_t h[1] = {0}; g_RunnerGameState.gameHeader = h), Real(1)),
    RO("pointer_invalid", {}, Kind(VALUE_PTR)),
    RO("pointer_null", {}, Kind(VALUE_PTR)),
    RO("undefined", {}, Kind(VALUE_UNDEFINED)),
    RO("null", {}, Kind(VALUE_NULL)),
    {"room", NONE, F(g_RunnerGameState.currentRoom = 2; g_RoomTemplates.assign(6, &f.room_)), true, 5, nullptr,
     C(RoomChangeCode == 5), Real(2)},
    RO("room_first", F(g_RoomOrder = {3, 5, 8}), Real(3)),
    RO("room_last", F(g_RoomOrder = {3, 5, 8}), Real(8)),
    RW("transition_kind", 5, g_RunnerGameState.transitionKind == 0, Real(0)),
    RW("transition_steps", 5, true, Real(0)),
    RW("score", 120.5, g_RunnerGameState.score == 120, Real(120)),  // halves to even
    RW("lives", 3, g_RunnerGameState.lives == 3, Real(3)),
    RW("health", 55.5, g_RunnerGameState.health == 55.5, Real(55.5)),
    RO("game_id", F(g_RunnerGameState.gameId = 777), Real(777)),
    RO("game_guid", {}, Kind(VALUE_STRING)),
    RO("game_display_name", F(g_RunnerGameState.displayName = "My Game"), Text("My Game")),
    RO("game_project_name", F(g_RunnerGameState.projectName = "proj"), Text("proj")),
    RO("game_save_id", {}, Kind(VALUE_STRING)),
    RO("working_directory", {}, Kind(VALUE_STRING)),
    RO("temp_directory", {}, Kind(VALUE_STRING)),
    RO("program_directory", {}, Kind(VALUE_STRING)),
    RO("instance_count", F(f.room_.active.count = 4), Real(4)),
    RO("instance_id", {}, Real(-4)),
    RW("room_width", 800, f.room_.width == 800, Real(800)),
    RW("room_height", 600, f.room_.height == 600, Real(600)),
    {"room_caption", NONE, {}, true, 0, "Level 1", C(std::string(f.room_.caption) == "Level 1"), Text("Level 1")},
    RW("room_speed", 60, f.room_.speed == 60, Real(60)),
    RW("room_persistent", 1.5, f.room_.persistent == 1, Real(1)),
    RW("background_color", 16777215, f.room_.backgroundColour == 0xFFFFFF, Real(16777215)),
    RW("background_showcolor", 0, f.room_.showColour == 0, Real(0)),
    RW("background_colour", 4294967295.0, f.room_.backgroundColour == -1, Real(4294967295.0)),
    RW("background_showcolour", 1, f.room_.showColour == 1, Real(1)),
    RWI("background_visible", 2, 1, f.backgrounds_[2].visible == 1, Real(1)),
    RWI("background_foreground", 2, 1, f.backgrounds_[2].foreground == 1, Real(1)),
    RWI("background_index", 2, 9, f.backgrounds_[2].index == 9, Real(9)),
    RWI("background_x", 2, 10.5, f.backgrounds_[2].x == 10.5f, Real(10.5)),
    RWI("background_y", 2, 11.5, f.backgrounds_[2].y == 11.5f, Real(11.5)),
    {"background_width", 2, F(f.backgrounds_[2].index = 9), false, 0, nullptr, {}, Real(128)},
    {"background_height", 2, F(f.backgrounds_[2].index = 9), false, 0, nullptr, {}, Real(64)},
    RWI("background_htiled", 2, 1, f.backgrounds_[2].htiled == 1, Real(1)),
    RWI("background_vtiled", 2, 1, f.backgrounds_[2].vtiled == 1, Real(1)),
    RWI("background_xscale", 2, 2, f.backgrounds_[2].xscale == 2.0f, Real(2)),
    RWI("background_yscale", 2, 3, f.backgrounds_[2].yscale == 3.0f, Real(3)),
    RWI("background_hspeed", 2, 1.5, f.backgrounds_[2].hspeed == 1.5f, Real(1.5)),
    RWI("background_vspeed", 2, -1.5, f.backgrounds_[2].vspeed == -1.5f, Real(-1.5)),
    RWI("background_blend", 2, 255, f.backgrounds_[2].blend == 255, Real(255)),
    RWI("background_alpha", 2, 0.5, f.backgrounds_[2].alpha == 0.5f, Real(0.5)),
    RW("view_enabled", 1, f.room_.viewsEnabled == 1, Real(1)),
    RO("view_current", F(g_RunnerGameState.viewCurrent = 3), Real(3)),
    RWI("view_visible", 3, 1, f.views_[3].visible == 1, Real(1)),
    RWI("view_xview", 3, 10.5, f.views_[3].xview == 10.5f, Real(10.5)),
    RWI("view_yview", 3, 20.5, f.views_[3].yview == 20.5f, Real(20.5)),
    RWI("view_wview", 3, 320, f.views_[3].wview == 320.0f, Real(320)),
    RWI("view_hview", 3, 240, f.views_[3].hview == 240.0f, Real(240)),
    RWI("view_xport", 3, 5, f.views_[3].xport == 5, Real(5)),
    RWI("view_yport", 3, 6, f.views_[3].yport == 6, Real(6)),
    RWI("view_wport", 3, 800, f.views_[3].wport == 800, Real(800)),
    RWI("view_hport", 3, 600, f.views_[3].hport == 600, Real(600)),
    RWI("view_angle", 3, 30, f.views_[3].angle == 30.0f, Real(30)),
    RWI("view_hborder", 3, 64, f.views_[3].hborder == 64, Real(64)),
    RWI("view_vborder", 3, 48, f.views_[3].vborder == 48, Real(48)),
    RWI("view_hspeed", 3, 4, f.views_[3].hspeed == 4, Real(4)),
    RWI("view_vspeed", 3, 5, f.views_[3].vspeed == 5, Real(5)),
    RWI("view_object", 3, 2, f.views_[3].object == 2, Real(2)),
    RWI("view_surface_id", 3, 7, f.views_[3].surfaceId == 7, Real(7)),
    RO("mouse_x", F(IO_MouseRoomPositionHook = PointerAt123And45), Real(123)),
    RO("mouse_y", F(IO_MouseRoomPositionHook = PointerAt123And45), Real(45)),
    RW("mouse_button", 1, IO_GetButton(0) == 1, Real(1)),
    RW("mouse_lastbutton", 2, IO_GetLastButton(0) == 2, Real(2)),
    RW("keyboard_key", 37, IO_GetCurrentKey() == 37, Real(37)),
    RW("keyboard_lastkey", 38, IO_GetLastKey() == 38, Real(38)),
    {"keyboard_lastchar", NONE, {}, true, 0, "Abc", C(IO_GetLastChar() == 'A'), Text("A")},
    {"keyboard_string", NONE, {}, true, 0, "typed", C(std::string(IO_GetKeyboardString()) == "typed"), Text("typed")},
    RW("cursor_sprite", 3, g_RunnerGameState.cursorSprite == 3, Real(3)),
    RW("show_score", 0, g_RunnerGameState.showScore == 0 && g_RunnerGameState.captionSettingsChanged == 1, Real(0)),
    RW("show_lives", 1, g_RunnerGameState.showLives == 1, Real(1)),
    RW("show_health", 1, g_RunnerGameState.showHealth == 1, Real(1)),
    {"caption_score", NONE, {}, true, 0, "Points: ", C(g_RunnerGameState.captionScore != nullptr), Text("Points: ")},
    {"caption_lives", NONE, {}, true, 0, "Ships: ", C(g_RunnerGameState.captionLives != nullptr), Text("Ships: ")},
    {"caption_health", NONE, {}, true, 0, "HP: ", C(g_RunnerGameState.captionHealth != nullptr), Text("HP: ")},
    RO("fps", F(g_RunnerGameState.fps = 59), Real(59)),
    RO("fps_real", F(g_RunnerGameState.fpsReal = 120.5f), Real(120.5)),
    RO("current_time", {}, Kind(VALUE_REAL)),
    RO("current_year", F(g_VariableDates.currentDate = DateHook), Real(2026)),
    RO("current_month", F(g_VariableDates.currentDate = DateHook), Real(12)),
    RO("current_day", F(g_VariableDates.currentDate = DateHook), Real(14)),
    RO("current_weekday", F(g_VariableDates.currentDate = DateHook), Real(1)),
    RO("current_hour", F(g_VariableDates.currentDate = DateHook), Real(7)),
    RO("current_minute", F(g_VariableDates.currentDate = DateHook), Real(30)),
    RO("current_second", F(g_VariableDates.currentDate = DateHook), Real(15)),
    RO("event_type", F(g_RunnerGameState.eventType = 3), Real(3)),
    RO("event_number", F(g_RunnerGameState.eventNumber = 2), Real(2)),
    RO("event_object", F(g_RunnerGameState.eventObject = 11), Real(11)),
    RO("event_action", F(g_RunnerGameState.eventAction = 4), Real(4)),
    RO("secure_mode", {}, Real(0)),
    RW("error_occurred", 0.5, g_ErrorState.occurred, Real(1)),
    {"error_last", NONE, {}, true, 0, "oops", C(g_ErrorState.lastText != nullptr), Text("oops")},
    RO("application_surface", F(g_VariableGraphics.applicationSurface = [] { return 0; }), Real(0)),
    RO("os_type", {}, Real(0)),
    RO("os_device", {}, Real(-1)),
    RO("os_version", {}, Real(KernelVersion())),
    RO("os_browser", {}, Real(-1)),
    RO("browser_width", {}, Real(0)),
    RO("browser_height", {}, Real(0)),
};

// Runs each row on a newly built fixture state. A write is checked against the state before the
// getter is asked, then the names seen are matched against the table, so a new variable needs a
// row in kCases before this test passes.
TEST_F(VarTableTest, EveryVariableReadsAndWritesItsState) {
    std::set<std::string> covered;
    for (const VarCase& c : kCases) {
        // Adds the variable's name to any failure reported in this pass; without it the shared
        // assertions below would not tell which row failed.
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once before the test body, so each pass first
        // closes the previous setup and then opens its own. The last SetUp is matched by the
        // framework's own TearDown.
        TearDown();
        // A fresh instance for each case.
        self_.~CInstance();
        // Rebuilds the instance at the same address, so values from earlier rows are gone and
        // pointers to self_ stay good. It must directly follow the destructor call: the fixture
        // destroys self_ once more at its end and needs a live object there.
        new (&self_) CInstance();
        SetUp();
        // Installed after SetUp, so nothing SetUp does can undo them, and before arrange, so a row
        // could still replace them.
        g_VariableDrawing.spriteInfo = SpriteInfoHook;
        g_VariableDrawing.backgroundSize = BackgroundSizeHook;
        covered.insert(c.name);
        // An empty std::function tests false; calling it would throw.
        if (c.arrange) c.arrange(*this);
        if (c.write) {
            bool ok = c.writeText != nullptr ? SetText(c.name, c.writeText) : Set(c.name, RValue_MakeReal(c.writeValue), c.index);
            EXPECT_TRUE(ok);
            if (c.state) {
                // Looks at the stored field itself, not through the getter. A setter and getter
                // that both used the same wrong field would agree with each other and pass a plain
                // write-then-read test.
                EXPECT_TRUE(c.state(*this)) << "state after the write";
            }
        }
        // Starts as false, so a REAL, TEXT or KIND row passes only if Get reports success.
        bool ok = false;
        RValue v = Get(c.name, c.index, &ok);
        switch (c.read.kind) {
        case Expect::REAL:
            EXPECT_TRUE(ok);
            EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
            EXPECT_EQ(v.val, c.read.real);
            break;
        case Expect::TEXT:
            EXPECT_TRUE(ok);
            // Fatal, because the text of a value that is not a string cannot be compared. It
            // leaves the whole test, so later rows do not run.
            ASSERT_EQ(RValue_Kind(&v), VALUE_STRING);
            EXPECT_STREQ(RValue_GetString(&v), c.read.text);
            break;
        case Expect::KIND:
            EXPECT_TRUE(ok);
            EXPECT_EQ(RValue_Kind(&v), c.read.valueKind);
            break;
        case Expect::FAILS:
            EXPECT_FALSE(ok);
            // A failing row covers writing too. Variables with a setter, such as phy_position_x,
            // have it called directly and it must refuse as well; read-only ones such as phy_mass
            // have a null setter and are skipped.
            if (const BuiltinVariable* r = Var(c.name); r != nullptr && r->setter != nullptr) {
                EXPECT_FALSE(r->setter(&self_, NONE, &v));
            }
            break;
        }
        // The value belongs to this loop, and strings among the results hold storage that has to
        // be given back on each pass.
        RValue_Release(&v);
        // Applies to the failing rows as well: physics access without a body has to report failure
        // through its return value alone, with no message in user_.
        EXPECT_EQ(user_.text, "") << "no error expected";
    }
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        // Walks the table rather than the rows, so a registered variable that no row names is
        // reported. Several rows for one variable still count as 1 because covered is a set.
        EXPECT_EQ(covered.count(g_BuiltinVariables.records[i].name), 1u) << "no case for " << g_BuiltinVariables.records[i].name;
    }
}

}  // namespace
