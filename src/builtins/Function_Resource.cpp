// The resource family's registration: one table in the family's order, one row per built-in.
// A row names its routine, or kAbove when the routine lives on a floor above and is handed over
// by name (g_ResourceRoutines), or the placeholder while it is not built. The flag byte is 0 for
// the name, existence and property queries and the stubs, 1 for the rest; nothing reads it.
#include "builtins/Function_Resource.h"

#include "builtins/Function_ResourceFamily.h"
#include "foundation/Console.h"
#include "runner/GameFile_Load.h"

#include <cstring>
#include <iterator>

// Builds the list of resource built-ins for the data version of the loaded game and registers it
// as one family. Each row either carries its own routine or is matched by name against the sets
// held here, which start out empty and are filled from outside. The sets have to be filled before
// InitResourceFunctions runs, because the lookup happens once, at registration, and an entry added
// later would not reach a row that already took the placeholder. A separate check works the other
// way round and finds a supplied name that the table does not expect.
ResourceRoutineSet g_ResourceRoutines[RESOURCE_SOURCE_COUNT] = {};

namespace {

// One routine stands in for many rows, so it takes the name to print from CurrentBuiltinName
// instead of knowing it itself. It leaves the result untouched.
void F_NotAvailable(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("%s: not available yet\n", CurrentBuiltinName);
}

// The routine of a row handed over from a floor above.
constexpr BuiltinRoutine kAbove = nullptr;
// The argument count of a row that the data version leaves out.
constexpr int32_t kNone = -2;
// Any number of arguments.
constexpr int32_t kAny = -1;

// One built-in with its argument counts for both data versions. Either count may be kNone, which
// drops the row for that version alone.
struct ResourceRow {
    const char* name;
    // Null here is kAbove and makes registration look the routine up by name.
    BuiltinRoutine fn;
    int32_t argc;         // data version 800
    uint8_t flag;
    // The default 0 means the same count as argc, which keeps most rows short. It also means that
    // an old count of no arguments cannot be written here when argc is something else.
    int32_t argcOld = 0;  // below 800 when it differs: the count, or kNone
};

// The fifth value appears where the versions differ. The row for sprite_add takes 6 arguments at
// version 800 and 8 below it; sprite_add_alpha has kNone first and exists below 800 with 6;
// sprite_add_sprite is the reverse and exists at 800 with 1. Several names may share one routine,
// as path_name and path_get_name do. Names of kAbove rows must match the supplied sets letter for
// letter. Adding or removing a row also changes the totals asserted below.
constexpr ResourceRow kRows[] = {
    // Sprites: properties, masks and the cache stubs.
    {"sprite_name", kAbove, 1, 0},
    {"sprite_exists", kAbove, 1, 0},
    {"sprite_get_name", kAbove, 1, 0},
    {"sprite_get_number", kAbove, 1, 0},
    {"sprite_get_width", kAbove, 1, 0},
    {"sprite_get_height", kAbove, 1, 0},
    {"sprite_get_transparent", kAbove, 1, 0},
    {"sprite_get_smooth", kAbove, 1, 0},
    {"sprite_get_preload", kAbove, 1, 0},
    {"sprite_get_xoffset", kAbove, 1, 0},
    {"sprite_get_yoffset", kAbove, 1, 0},
    {"sprite_get_bbox_mode", kAbove, 1, 0},
    {"sprite_get_bbox_left", kAbove, 1, 0},
    {"sprite_get_bbox_right", kAbove, 1, 0},
    {"sprite_get_bbox_top", kAbove, 1, 0},
    {"sprite_get_bbox_bottom", kAbove, 1, 0},
    {"sprite_get_precise", kAbove, 1, 0},
    {"sprite_collision_mask", kAbove, 9, 0},
    {"sprite_set_cache_size", kAbove, 2, 0},
    {"sprite_set_cache_size_ext", kAbove, 3, 0},
    {"font_set_cache_size", kAbove, 2, 0},
    {"sprite_get_tpe", kAbove, 2, 0},
    {"sprite_set_offset", kAbove, 3, 1},
    {"sprite_set_bbox_mode", kAbove, 2, 1},
    {"sprite_set_bbox", kAbove, 5, 1},
    {"sprite_set_precise", kAbove, 2, 1},
    {"sprite_set_alpha_from_sprite", kAbove, 2, 1},
    // Sprites: creation and change, by data version.
    {"sprite_add", kAbove, 6, 1, 8},
    {"sprite_create_from_screen", kAbove, 8, 1, 10},
    {"sprite_add_from_screen", kAbove, 7, 1, 5},
    {"sprite_create_from_surface", kAbove, 9, 1, 11},
    {"sprite_add_from_surface", kAbove, 8, 1, 6},
    {"sprite_replace", kAbove, 7, 1, 9},
    {"sprite_add_alpha", kAbove, kNone, 1, 6},
    {"sprite_replace_alpha", kAbove, kNone, 1, 7},
    {"sprite_add_sprite", kAbove, 1, 1, kNone},
    {"sprite_replace_sprite", kAbove, 2, 1, kNone},
    {"sprite_save_strip", kAbove, 2, 1, kNone},
    {"sprite_delete", kAbove, 1, 1},
    {"sprite_duplicate", kAbove, 1, 1},
    {"sprite_assign", kAbove, 2, 1},
    {"sprite_merge", kAbove, 2, 1},
    {"sprite_save", kAbove, 3, 1},
    {"sprite_prefetch", kAbove, 1, 1},
    {"sprite_prefetch_multi", kAbove, 1, 1},
    // Backgrounds.
    {"background_name", kAbove, 1, 0},
    {"background_exists", kAbove, 1, 0},
    {"background_get_name", kAbove, 1, 0},
    {"background_get_width", kAbove, 1, 0},
    {"background_get_height", kAbove, 1, 0},
    {"background_get_transparent", kAbove, 1, 0},
    {"background_get_smooth", kAbove, 1, 0},
    {"background_get_preload", kAbove, 1, 0},
    {"background_set_alpha_from_background", kAbove, 2, 1},
    {"background_create_color", kAbove, 3, 1, 4},
    {"background_create_colour", kAbove, 3, 1, 4},
    {"background_replace", kAbove, 4, 1, 5},
    {"background_create_from_screen", kAbove, 6, 1, 7},
    {"background_create_from_surface", kAbove, 7, 1, 8},
    {"background_create_gradient", kAbove, 5, 1, 6},
    {"background_add", kAbove, 3, 1, 4},
    {"background_add_alpha", kAbove, kNone, 1, 2},
    {"background_add_background", kAbove, 1, 1, kNone},
    {"background_replace_alpha", kAbove, kNone, 1, 3},
    {"background_replace_background", kAbove, 2, 1, kNone},
    {"background_delete", kAbove, 1, 1},
    {"background_duplicate", kAbove, 1, 1},
    {"background_assign", kAbove, 2, 1},
    {"background_save", kAbove, 2, 1},
    {"background_prefetch", kAbove, 1, 1},
    {"background_prefetch_multi", kAbove, 1, 1},
    // Sounds.
    {"sound_name", kAbove, 1, 0},
    {"sound_exists", kAbove, 1, 0},
    {"sound_get_name", kAbove, 1, 0},
    {"sound_get_kind", kAbove, 1, 0},
    {"sound_get_preload", kAbove, 1, 0},
    {"sound_discard", kAbove, 1, 0},
    {"sound_restore", kAbove, 1, 0},
    {"sound_add", kAbove, 3, 1},
    {"sound_replace", kAbove, 4, 1},
    {"sound_delete", kAbove, 1, 1},
    // Fonts.
    {"font_name", kAbove, 1, 0},
    {"font_exists", kAbove, 1, 0},
    {"font_get_name", kAbove, 1, 0},
    {"font_get_fontname", kAbove, 1, 0},
    {"font_get_size", kAbove, 1, 0},
    {"font_get_bold", kAbove, 1, 0},
    {"font_get_italic", kAbove, 1, 0},
    {"font_get_first", kAbove, 1, 0},
    {"font_get_last", kAbove, 1, 0},
    {"font_add", kAbove, 6, 1},
    {"font_replace", kAbove, 7, 1},
    {"font_add_sprite", kAbove, 4, 1},
    {"font_add_sprite_ext", kAbove, 4, 1},
    {"font_replace_sprite", kAbove, 5, 1},
    {"font_replace_sprite_ext", kAbove, 5, 1},
    {"font_delete", kAbove, 1, 1},
    // Scripts.
    {"script_name", F_ScriptGetName, 1, 0},
    {"script_exists", F_ScriptExists, 1, 0},
    {"script_get_name", F_ScriptGetName, 1, 0},
    {"script_get_text", F_ScriptGetText, 1, 0},
    {"script_execute", F_ScriptExecute, kAny, 0},
    // Paths.
    {"path_name", F_PathGetName, 1, 0},
    {"path_exists", F_PathExists, 1, 0},
    {"path_get_name", F_PathGetName, 1, 0},
    {"path_get_length", F_PathGetLength, 1, 0},
    {"path_get_time", F_PathGetTime, 2, 0},
    {"path_get_kind", F_PathGetKind, 1, 0},
    {"path_get_closed", F_PathGetClosed, 1, 0},
    {"path_get_precision", F_PathGetPrecision, 1, 0},
    {"path_get_number", F_PathGetNumber, 1, 0},
    {"path_get_point_x", F_PathGetPointX, 2, 0},
    {"path_get_point_y", F_PathGetPointY, 2, 0},
    {"path_get_point_speed", F_PathGetPointSpeed, 2, 0},
    {"path_get_x", F_PathGetX, 2, 0},
    {"path_get_y", F_PathGetY, 2, 0},
    {"path_get_speed", F_PathGetSpeed, 2, 0},
    {"path_set_kind", F_PathSetKind, 2, 1},
    {"path_set_closed", F_PathSetClosed, 2, 1},
    {"path_set_precision", F_PathSetPrecision, 2, 1},
    {"path_add", F_PathAdd, 0, 1},
    {"path_duplicate", F_PathDuplicate, 1, 1},
    {"path_assign", F_PathAssign, 2, 1},
    {"path_append", F_PathAppend, 2, 1},
    {"path_delete", F_PathDelete, 1, 1},
    {"path_add_point", F_PathAddPoint, 4, 1},
    {"path_insert_point", F_PathInsertPoint, 5, 1},
    {"path_change_point", F_PathChangePoint, 5, 1},
    {"path_delete_point", F_PathDeletePoint, 2, 1},
    {"path_clear_points", F_PathClearPoints, 1, 1},
    {"path_reverse", F_PathReverse, 1, 1},
    {"path_mirror", F_PathMirror, 1, 1},
    {"path_flip", F_PathFlip, 1, 1},
    {"path_rotate", F_PathRotate, 2, 1},
    {"path_rescale", F_PathRescale, 3, 1},
    {"path_shift", F_PathShift, 3, 1},
    // Timelines.
    {"timeline_name", F_TimelineGetName, 1, 0},
    {"timeline_exists", F_TimelineExists, 1, 0},
    {"timeline_get_name", F_TimelineGetName, 1, 0},
    {"timeline_add", F_TimelineAdd, 0, 1},
    {"timeline_delete", F_TimelineDelete, 1, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2, 1},
    {"timeline_clear", F_TimelineClear, 1, 1},
    {"timeline_moment_add", F_TimelineMomentAdd, 3, 1},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3, 1},
    {"timeline_size", F_TimelineSize, 1, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1, 1},
    // Object types.
    {"object_name", F_ObjectGetName, 1, 0},
    {"object_exists", F_ObjectExists, 1, 0},
    {"object_get_name", F_ObjectGetName, 1, 0},
    {"object_get_sprite", F_ObjectGetSprite, 1, 0},
    {"object_get_solid", F_ObjectGetSolid, 1, 0},
    {"object_get_visible", F_ObjectGetVisible, 1, 0},
    {"object_get_depth", F_ObjectGetDepth, 1, 0},
    {"object_get_persistent", F_ObjectGetPersistent, 1, 0},
    {"object_get_mask", F_ObjectGetMask, 1, 0},
    {"object_get_parent", F_ObjectGetParent, 1, 0},
    {"object_get_physics", F_ObjectGetPhysics, 1, 0},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, 1},
    {"object_set_sprite", F_ObjectSetSprite, 2, 1},
    {"object_set_solid", F_ObjectSetSolid, 2, 1},
    {"object_set_visible", F_ObjectSetVisible, 2, 1},
    {"object_set_depth", F_ObjectSetDepth, 2, 1},
    {"object_set_persistent", F_ObjectSetPersistent, 2, 1},
    {"object_set_mask", F_ObjectSetMask, 2, 1},
    {"object_set_parent", F_ObjectSetParent, 2, 1},
    {"object_add", F_ObjectAdd, 0, 1},
    {"object_delete", F_ObjectDelete, 1, 1},
    {"object_event_clear", F_ObjectEventClear, 3, 1},
    {"object_event_add", F_ObjectEventAdd, 4, 1},
    // Rooms.
    {"room_name", F_RoomGetName, 1, 0},
    {"room_exists", F_RoomExists, 1, 0},
    {"room_get_name", F_RoomGetName, 1, 0},
    {"room_set_width", F_RoomSetWidth, 2, 1},
    {"room_set_height", F_RoomSetHeight, 2, 1},
    {"room_set_caption", F_RoomSetCaption, 2, 1},
    {"room_set_persistent", F_RoomSetPersistent, 2, 1},
    {"room_set_code", F_RoomSetCode, 2, 1},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background", F_RoomSetBackground, 12, 1},
    {"room_set_view", F_RoomSetView, 16, 1},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, 1},
    {"room_add", F_RoomAdd, 0, 1},
    {"room_duplicate", F_RoomDuplicate, 1, 1},
    {"room_assign", F_RoomAssign, 2, 1},
    {"room_instance_add", F_RoomInstanceAdd, 4, 1},
    {"room_instance_clear", F_RoomInstanceClear, 1, 1},
    {"room_tile_add", F_RoomTileAdd, 9, 1},
    {"room_tile_add_ext", F_RoomTileAddExt, 12, 1},
    {"room_tile_clear", F_RoomTileClear, 1, 1},
    // Assets.
    {"asset_get_index", F_AssetGetIndex, 1, 1},
    {"asset_get_type", F_AssetGetType, 1, 1},
};

// Picks the count that applies to the version. For sprite_add it gives 6 when old is false and 8
// when it is true; for sprite_delete, whose argcOld is 0, it gives 1 both times. The answer may be
// kNone, which callers must test before using it as a count, or kAny.
constexpr int32_t CountFor(const ResourceRow& row, bool old) {
    if (!old || row.argcOld == 0) return row.argc;
    return row.argcOld;
}
// Counts the rows that survive for a version, using the same test as InitResourceFunctions, so the
// totals checked at compile time are the numbers it registers at run time.
constexpr size_t Registered(bool old) {
    size_t n = 0;
    for (const ResourceRow& row : kRows) n += CountFor(row, old) != kNone ? 1 : 0;
    return n;
}
// Four of the 193 rows have kNone as their count for version 800, which leaves 189. A row lost or
// added by mistake stops the build here.
static_assert(Registered(false) == 189, "189 built-ins for data version 800");
// Five rows have kNone as their older count, which leaves 188 of the 193.
static_assert(Registered(true) == 188, "188 built-ins below 800");

// Finds the supplied routine for a name by exact comparison. The sets are searched in array order
// and the first match wins, so a name supplied twice takes its routine from the earlier set. A set
// that has not been filled has a count of 0 and is passed over. A name found nowhere gets the
// placeholder, so the built-in still exists for scripts and logs a line when it is called.
BuiltinRoutine RoutineAbove(const char* name) {
    for (const ResourceRoutineSet& set : g_ResourceRoutines)
        for (size_t i = 0; i < set.count; ++i)
            if (std::strcmp(set.rows[i].name, name) == 0) return set.rows[i].fn;
    // Returning the placeholder instead of null keeps an unmatched row callable.
    return F_NotAvailable;
}

}  // namespace

// Resolves every row for the loaded data version and hands the outcome over in table order. It
// depends on two things being ready: the data version from the game header, which decides the
// counts and which rows exist, and the sets in g_ResourceRoutines.
void InitResourceFunctions() {
    // Version 800 itself counts as new; 799 and lower use the older counts.
    const bool old = g_GameHeaderDataVersion < 800;
    // Sized for the whole table, since the number of rows that remain is known only after the
    // loop. It can therefore never overflow, and the entries from count onwards stay unfilled.
    BuiltinRegistration rows[std::size(kRows)];
    size_t count = 0;
    for (const ResourceRow& row : kRows) {
        const int32_t argc = CountFor(row, old);
        // A skipped row does not advance count, so the kept rows stay packed together with no
        // gaps.
        if (argc == kNone) continue;
        // A routine named in the table takes precedence, and the sets are not searched for it. The
        // lookup runs for kAbove rows alone.
        rows[count++] = {row.name, row.fn != kAbove ? row.fn : RoutineAbove(row.name), argc, row.flag};
    }
    // The placeholder is announced before the family that may contain it, so it is already known
    // when the rows arrive.
    Function_AddPlaceholder(F_NotAvailable);
    // Passes count and not the array's size, because the last entries hold nothing when rows were
    // left out.
    Function_AddFamily(rows, count);
}

// Returns the first supplied name that no kAbove row asks for, or null when every one is expected.
// It catches a misspelt name, which would otherwise show up merely as a built-in that logs the
// placeholder's line. The data version plays no part: sprite_add_alpha counts as known even where
// version 800 leaves it out.
const char* Resource_UnknownRoutine() {
    for (const ResourceRoutineSet& set : g_ResourceRoutines)
        for (size_t i = 0; i < set.count; ++i) {
            bool known = false;
            // The row must also be marked kAbove. A set that supplies path_add is reported
            // although the name is in the table, because that row has its own routine and the
            // supplied one would never be used.
            for (const ResourceRow& row : kRows) known = known || (row.fn == kAbove && std::strcmp(row.name, set.rows[i].name) == 0);
            // The pointer is the set's own string, not a copy, so it stays valid as long as the
            // set's rows do.
            if (!known) return set.rows[i].name;
        }
    return nullptr;
}
