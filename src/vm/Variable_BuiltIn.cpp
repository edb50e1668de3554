/*
 * Fills the built-in variable table and answers lookups in it by name or id; it also holds the
 * value conversion and the error report that accessors share. BuiltinVariable_Init clears the
 * table and walks two lists of names, and each name is looked up in the accessor families of
 * g_BuiltinVariableSources, so those sources must be set before it runs. A variable's id is the
 * table's count at the moment it is added, which makes the order of the lists and of the
 * registration calls part of the result. BuiltinVariable_IsGlobalName works from a separate list
 * of names and does not look at the table.
 */
#include "vm/Variable_BuiltIn.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"
#include "vm/Argument_Convert.h"
#include "vm/JS_Conversion.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_State.h"

// Starts with null names and a count of 0, so the first BuiltinVariable_Init finds no names to
// free.
BuiltinVariableTable g_BuiltinVariables = {};
// Until this is filled there are no families to search: BuiltinVariable_Init would then log every
// listed name as missing and leave the table empty.
BuiltinVariableSources g_BuiltinVariableSources = {};

namespace {

// Registration order: this order fixes the ids of a run (names are resolved by text at load,
// so no file stores the numbers). Read-only is a property of each accessor (no setter).
const char* const kInstanceOrder[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible",
    "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
    "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
    "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed",
    "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
    "timeline_speed", "timeline_running", "timeline_loop", "async_load", "iap_data", "phy_rotation",
    "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
    "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
};

// Registered after the instance names, so a name inserted in either list moves the ids of all that
// follow it. A new name here does not make BuiltinVariable_IsGlobalName answer true; that takes an
// entry in kGlobalVariableNames as well.
const char* const kGlobalOrder[] = {
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11",
    "argument12", "argument13", "argument14", "argument15", "argument_count", "debug_mode",
    "pointer_invalid", "pointer_null", "undefined", "null", "room", "room_first", "room_last",
    "transition_kind", "transition_steps", "score", "lives", "health", "game_id", "game_guid",
    "game_display_name", "game_project_name", "game_save_id", "working_directory", "temp_directory",
    "program_directory", "instance_count", "instance_id", "room_width", "room_height", "room_caption",
    "room_speed", "room_persistent", "background_color", "background_showcolor", "background_colour",
    "background_showcolour", "background_visible", "background_foreground", "background_index",
    "background_x", "background_y", "background_width", "background_height", "background_htiled",
    "background_vtiled", "background_xscale", "background_yscale", "background_hspeed",
    "background_vspeed", "background_blend", "background_alpha", "view_enabled", "view_current",
    "view_visible", "view_xview", "view_yview", "view_wview", "view_hview", "view_xport", "view_yport",
    "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder", "view_hspeed",
    "view_vspeed", "view_object", "view_surface_id", "mouse_x", "mouse_y", "mouse_button",
    "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string",
    "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score", "caption_lives",
    "caption_health", "fps", "fps_real", "current_time", "current_year", "current_month", "current_day",
    "current_weekday", "current_hour", "current_minute", "current_second", "event_type", "event_number",
    "event_object", "event_action", "secure_mode", "error_occurred", "error_last", "application_surface",
};

// Finds the accessors of a name in the families and registers them. Every name of the lists
// above has exactly one accessor entry; a missing one is a build fault shown at start-up.
void RegisterByName(const char* name) {
    // Families are searched in their order and the first match ends the search, so a name present
    // in two families takes its accessors from the earlier one.
    for (int32_t k = 0; k < g_BuiltinVariableSources.familyCount; ++k) {
        const BuiltinVariableFamily& f = g_BuiltinVariableSources.families[k];
        for (int32_t i = 0; i < f.count; ++i) {
            if (std::strcmp(f.items[i].name, name) == 0) {
                // The index is taken before the add because BuiltinVariable_Add raises the count.
                // When the table is full the count stays at 500 and the field is not stored, since
                // records[500] would lie past the end.
                const int32_t at = g_BuiltinVariables.count;
                BuiltinVariable_Add(name, f.items[i].getter, f.items[i].setter);
                if (g_BuiltinVariables.count > at) g_BuiltinVariables.records[at].field = f.items[i].field;
                return;
            }
        }
    }
    // The name gets no record and start-up goes on, so later ids close up: if "y" had no accessor,
    // "xprevious" would get id 1 instead of 2.
    g_pRunnerLog->Output("INTERNAL ERROR: no accessor for built-in variable %s\n", name);
}

}  // namespace

// Does not look for an existing record of the name. A second one gets its own id, but
// BuiltinVariable_Find keeps answering the first.
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (g_BuiltinVariables.count >= BUILTIN_VARIABLE_CAPACITY) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& r = g_BuiltinVariables.records[g_BuiltinVariables.count];
    // BuiltinVariable_Init and BuiltinVariable_Free clear all records, so a slot at the count
    // normally has no name; one left there is freed rather than lost.
    MEM_FREE(r.name);
    r.name = VM_StrDup(name);
    r.getter = getter;
    r.setter = setter;
    r.canSet = setter != nullptr ? 1 : 0;
    // Reset to "no plain field" here; RegisterByName fills it in afterwards from the family's
    // entry. A variable added by a direct call keeps the empty field and is reached through its
    // accessors.
    r.field = BuiltinVariableField{};
    ++g_BuiltinVariables.count;
}

// Compares with each record in turn, so the cost grows with the table; the index it answers is the
// variable's id.
int32_t BuiltinVariable_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i) {
        const char* n = g_BuiltinVariables.records[i].name;
        if (n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

const char* BuiltinVariable_GetName(int32_t index) {
    const BuiltinVariable* r = BuiltinVariable_Get(index);
    return r != nullptr && r->name != nullptr ? r->name : "<unknown built-in variable>";
}

// Has to run on an empty table for "x" to get id 0 and "y" id 1, which is why BuiltinVariable_Init
// resets the count first.
void BuiltinVariable_RegisterInstance() {
    for (const char* name : kInstanceOrder) RegisterByName(name);
}

void BuiltinVariable_RegisterGlobal() {
    for (const char* name : kGlobalOrder) RegisterByName(name);
    // Comes last so that the variables it adds take ids after both lists and cannot shift those of
    // the listed names.
    if (g_BuiltinVariableSources.registerMore != nullptr) g_BuiltinVariableSources.registerMore();
}

void BuiltinVariable_Init() {
    // Names left in the records are freed, so a second start-up does not leak them.
    for (BuiltinVariable& r : g_BuiltinVariables.records) {
        // The loop covers the whole capacity and not just the first count records, so nothing of
        // an earlier run survives in a slot that this run leaves unused.
        MEM_FREE(r.name);
        r = BuiltinVariable{};
    }
    g_BuiltinVariables.count = 0;
    BuiltinVariable_RegisterInstance();
    BuiltinVariable_RegisterGlobal();
}

// Afterwards the count is 0, so BuiltinVariable_Get answers null for every id and
// BuiltinVariable_Find answers -1 until the next BuiltinVariable_Init.
void BuiltinVariable_Free() {
    for (BuiltinVariable& r : g_BuiltinVariables.records) {
        MEM_FREE(r.name);
        r = BuiltinVariable{};
    }
    g_BuiltinVariables.count = 0;
    Variable_FreeGlobalFlags();
}

namespace {
// The built-in variables of the game as a whole, in the order of the table the object runtime
// was given (it is not quite sorted: a linear search keeps the first match).
const char* const kGlobalVariableNames[] = {
    "application_surface",
    "argument",
    "argument0",
    "argument1",
    "argument10",
    "argument11",
    "argument12",
    "argument13",
    "argument14",
    "argument15",
    "argument2",
    "argument3",
    "argument4",
    "argument5",
    "argument6",
    "argument7",
    "argument8",
    "argument9",
    "argument_count",
    "argument_relative",
    "async_load",
    "background_alpha",
    "background_blend",
    "background_color",
    "background_colour",
    "background_foreground",
    "background_height",
    "background_hspeed",
    "background_htiled",
    "background_index",
    "background_showcolor",
    "background_showcolour",
    "background_visible",
    "background_vspeed",
    "background_vtiled",
    "background_width",
    "background_x",
    "background_xscale",
    "background_y",
    "background_yscale",
    "browser_height",
    "browser_width",
    "caption_health",
    "caption_lives",
    "caption_score",
    "current_day",
    "current_hour",
    "current_minute",
    "current_month",
    "current_second",
    "current_time",
    "current_weekday",
    "current_year",
    "cursor_sprite",
    "debug_mode",
    "delta_time",
    "display_aa",
    "error_last",
    "error_occurred",
    "event_action",
    "event_number",
    "event_object",
    "event_type",
    "fps",
    "fps_real",
    "game_display_name",
    "game_id",
    "game_project_name",
    "game_save_id",
    "korvane_version",
    "health",
    "iap_data",
    "instance_count",
    "instance_id",
    "keyboard_key",
    "keyboard_lastchar",
    "keyboard_lastkey",
    "keyboard_string",
    "lives",
    "mouse_button",
    "mouse_lastbutton",
    "mouse_x",
    "mouse_y",
    "os_browser",
    "os_device",
    "os_type",
    "os_version",
    "pointer_invalid",
    "pointer_null",
    "program_directory",
    "room",
    "room_caption",
    "room_first",
    "room_height",
    "room_last",
    "room_persistent",
    "room_speed",
    "room_width",
    "score",
    "secure_mode",
    "show_health",
    "show_lives",
    "show_score",
    "temp_directory",
    "transition_color",
    "transition_kind",
    "transition_steps",
    "undefined",
    "view_angle",
    "view_current",
    "view_enabled",
    "view_hborder",
    "view_hport",
    "view_hspeed",
    "view_hview",
    "view_object",
    "view_surface_id",
    "view_vborder",
    "view_visible",
    "view_vspeed",
    "view_wport",
    "view_wview",
    "view_xport",
    "view_xview",
    "view_yport",
    "view_yview",
    "webgl_enabled",
};
}  // namespace

// Needs no filled table. Its answer is independent of the registration lists: "delta_time" is
// registered among the instance names yet counts as global here, and "browser_width" counts
// although neither list registers it.
bool BuiltinVariable_IsGlobalName(const char* name) {
    if (name == nullptr) return false;
    for (const char* n : kGlobalVariableNames)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// The kind is masked first because the field can carry other bits beside the kind. When the answer
// is false, out is left untouched, so a caller must not read it then.
bool Variable_ValueToReal(const RValue* value, double* out) {
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: *out = value->val; return true;
    case VALUE_INT32: *out = value->v32; return true;
    // Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case VALUE_INT64: *out = static_cast<double>(value->v64); return true;
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_NULL: {
        // The script's own conversion: null gives 0, undefined 0 (NaN once the object runtime
        // has started), a text its number or NaN.
        RValue number = RValue_MakeReal(0.0);
        // The conversion writes an RValue, not a double, so it goes through a local one whose real
        // is then copied out.
        F_JS_ToNumber(&number, value);
        *out = number.val;
        return true;
    }
    case VALUE_PTR: *out = RValue_ConvertReal(value); return true;
    default: return false;
    }
}

// Suppression applies to fatal errors only; a non-fatal one still goes to Code_Error while
// Error_Suppressed is set.
void Variable_ReportError(const char* message, bool fatal) {
    if (fatal && Error_Suppressed) {
        // Watch evaluation: the code stops without a report.
        Error_CodeFailed = true;
    } else {
        Code_Error(message, fatal);
    }
    // Done after the report or the failure mark, and in both cases, so a suppressed fatal error
    // stops the code too. With no code running or no stop hook installed, the error is only
    // reported or recorded.
    if (fatal && g_pCurrentExec != nullptr && g_ErrorStopContext != nullptr) g_ErrorStopContext(g_pCurrentExec);
}
