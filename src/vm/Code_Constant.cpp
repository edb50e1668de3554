/*
 * Turns names into values, from a growing table of named constants and from one lookup or list for
 * each kind of asset. Constant_InitBuiltins fills the table from a fixed list and then runs an
 * optional hook; Constant_AddUser appends checked names. Entries are only appended and searches
 * run from the newest back, so a later entry hides an earlier one of the same name. Asset_GetIndex
 * asks the asset kinds first and the constants last, so an asset hides a constant. Constant_Free
 * empties the table so that it can be filled again. The state is global and unlocked, so filling
 * must not overlap with searching.
 */
#include "vm/Code_Constant.h"

#include <cstdio>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"
#include "vm/Script_Main.h"
#include "vm/VM_Settings.h"

// Two parallel arrays: names[i] belongs to values[i] for i below count. The slots from count up to
// the capacity, which is kept apart in s_constantCapacity, hold nothing yet.
ConstantTable g_ConstantTable = {0, nullptr, nullptr};
// Run at the end of Constant_InitBuiltins when it is set, so it must be installed before that
// call. Names it appends win over built-in ones spelled the same.
void (*g_MoreConstants)() = nullptr;
// Indexed by asset kind. A null entry sends Asset_Find to the same kind's list below; a set entry
// replaces that list entirely.
AssetFindFunction g_AssetLookups[ASSET_LOOKUP_COUNT] = {};
// The script list is the interpreter's own; the other lists come from the floors above.
static_assert(ASSET_LOOKUP_SCRIPT == 8 && ASSET_LOOKUP_COUNT == 11, "the script list's place below");
// The position is the kind, so the eight empty entries before the script list matter; inserting or
// removing one would file scripts under another kind. An entry left empty makes Asset_Find answer
// -1 for its kind.
AssetList g_AssetLists[ASSET_LOOKUP_COUNT] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {Script_Count, Script_Exists, Script_GetName}, {}, {}};

namespace {

// The slots the table's two arrays hold (count of them in use).
int32_t s_constantCapacity = 0;

// Names need not be in any sort order, as searches are linear, and several may share a value:
// vk_enter and vk_return are both 13. Each becomes its own table entry.
struct BuiltinConstant {
    const char* name;
    // Colours keep red in the low byte, then green, then blue: c_orange is 255 + 160 * 256 + 64 *
    // 65536 = 4235519. The sound effects are single bits, so echo and reverb together make 2 + 16
    // = 18. The pi entry is the single-precision value widened to a double, slightly above the
    // double nearest to pi.
    double value;
};

// In registration order; families as the language documents them.
const BuiltinConstant kBuiltinConstants[] = {
    // Instances and logic
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
    {"false", 0}, {"pi", 3.1415927410125732},
    // Primitive types
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4},
    {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
    // Colours
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935},
    {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_maroon", 128},
    {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256},
    {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    // Blend modes and factors
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    // Sound effects
    {"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8}, {"se_reverb", 16},
    {"se_compressor", 32}, {"se_equalizer", 64},
    // Text alignment
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    // Mouse buttons
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    // Keys
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
    {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9},
    {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38}, {"vk_down", 40},
    {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33},
    {"vk_pagedown", 34}, {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116},
    {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122},
    {"vk_f12", 123}, {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99},
    {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104},
    {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107},
    {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164}, {"vk_rshift", 161},
    {"vk_rcontrol", 163}, {"vk_ralt", 165},
    // Gamepad
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772}, {"gp_shoulderl", 32773},
    {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776}, {"gp_select", 32777},
    {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780}, {"gp_padu", 32781}, {"gp_padd", 32782},
    {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787},
    {"gp_axisrv", 32788},
    // Events
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5}, {"ev_mouse", 6},
    {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9}, {"ev_keyrelease", 10},
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21},
    {"ev_joystick1_button2", 22}, {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24},
    {"ev_joystick1_button5", 25}, {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27},
    {"ev_joystick1_button8", 28}, {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32},
    {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34}, {"ev_joystick2_button1", 36},
    {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38}, {"ev_joystick2_button4", 39},
    {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41}, {"ev_joystick2_button7", 42},
    {"ev_joystick2_button8", 43}, {"ev_global_left_button", 50}, {"ev_global_right_button", 51},
    {"ev_global_middle_button", 52}, {"ev_global_left_press", 53}, {"ev_global_right_press", 54},
    {"ev_global_middle_press", 55}, {"ev_global_left_release", 56}, {"ev_global_right_release", 57},
    {"ev_global_middle_release", 58}, {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61}, {"ev_outside", 0},
    {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3}, {"ev_room_start", 4}, {"ev_room_end", 5},
    {"ev_no_more_lives", 6}, {"ev_animation_end", 7}, {"ev_end_of_path", 8}, {"ev_no_more_health", 9},
    {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12}, {"ev_user3", 13}, {"ev_user4", 14}, {"ev_user5", 15},
    {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18}, {"ev_user9", 19}, {"ev_user10", 20},
    {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24}, {"ev_user15", 25},
    {"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2}, {"ev_gui", 64},
    // Types and external calls
    {"ty_real", 0}, {"ty_string", 1}, {"dll_cdecl", 0}, {"dll_stdcall", 1},
    // File attributes
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    // Cursors
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4},
    {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9}, {"cr_uparrow", -10},
    {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15},
    {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20},
    {"cr_handpoint", -21}, {"cr_size_all", -22},
    // Particles and effects
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3},
    {"pt_shape_star", 4}, {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7},
    {"pt_shape_flare", 8}, {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11},
    {"pt_shape_smoke", 12}, {"pt_shape_snow", 13}, {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1},
    {"ps_distr_invgaussian", 2}, {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2},
    {"ps_shape_line", 3}, {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2},
    {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1}, {"ps_change_all", 0}, {"ps_change_shape", 1},
    {"ps_change_motion", 2}, {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3},
    {"ef_smoke", 4}, {"ef_smokeup", 5}, {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9},
    {"ef_rain", 10}, {"ef_snow", 11},
    // Display orientation
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
    // Physics
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18}, {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32}, {"phy_debug_render_collision_pairs", 64},
    // Audio
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2}, {"audio_falloff_linear_distance", 3},
    {"audio_falloff_linear_distance_clamped", 4}, {"audio_falloff_exponent_distance", 5},
    {"audio_falloff_exponent_distance_clamped", 6}, {"audio_old_system", 0}, {"audio_new_system", 1},
    {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2},
    // Overlay, leaderboards and user content
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
    {"ov_achievements", 5}, {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2},
    {"lb_disp_none", 0}, {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    {"ugc_result_success", 1}, {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
    {"ugc_visibility_public", 0}, {"ugc_visibility_friends_only", 1}, {"ugc_visibility_private", 2},
    {"ugc_query_RankedByVote", 0}, {"ugc_query_RankedByPublicationDate", 1},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2}, {"ugc_query_RankedByTrend", 3},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5}, {"ugc_query_RankedByNumTimesReported", 6},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7}, {"ugc_query_NotYetRated", 8},
    {"ugc_query_RankedByTotalVotesAsc", 9}, {"ugc_query_RankedByVotesUp", 10},
    {"ugc_query_RankedByTextSearch", 11}, {"ugc_sortorder_CreationOrderDesc", 0},
    {"ugc_sortorder_CreationOrderAsc", 1}, {"ugc_sortorder_TitleAsc", 2}, {"ugc_sortorder_LastUpdatedDesc", 3},
    {"ugc_sortorder_SubscriptionDateDesc", 4}, {"ugc_sortorder_VoteScoreDesc", 5},
    {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Published", 0}, {"ugc_list_VotedOn", 1},
    {"ugc_list_VotedUp", 2}, {"ugc_list_VotedDown", 3}, {"ugc_list_WillVoteLater", 4},
    {"ugc_list_Favorited", 5}, {"ugc_list_Subscribed", 6}, {"ugc_list_UsedOrPlayed", 7},
    {"ugc_list_Followed", 8}, {"ugc_match_Items", 0}, {"ugc_match_Items_Mtx", 1},
    {"ugc_match_Items_ReadyToUse", 2}, {"ugc_match_Collections", 3}, {"ugc_match_Artwork", 4},
    {"ugc_match_Videos", 5}, {"ugc_match_Screenshots", 6}, {"ugc_match_AllGuides", 7},
    {"ugc_match_WebGuides", 8}, {"ugc_match_IntegratedGuides", 9}, {"ugc_match_UsableInGame", 10},
    {"ugc_match_ControllerBindings", 11},
    // Time zones
    {"timezone_local", 0}, {"timezone_utc", 1},
};

// Folds only A to Z, whatever the locale. Bytes of 128 and above must match exactly, so accented
// letters in UTF-8 stay case-sensitive. Neither pointer may be null.
bool EqualsIgnoreCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // For example 'Q' is 81 - 65 + 97 = 113, which is 'q'.
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        // Tested before the end of text, so strings of unequal length stop at the shorter one's
        // terminator: "ab" against "abc" compares 0 with 'c' and neither is read further.
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Plain ranges rather than isalpha, so the answer does not change with the locale and a negative
// char is no problem.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Appends without looking for the name, so duplicates are allowed and the newest is the one found.
// The value must not point into the table itself, because growing may move the array before the
// value is copied.
void Constant_Add(const char* name, const RValue* value) {
    int32_t n = g_ConstantTable.count;
    // The table grows by doubling: the built-in set alone is thousands of names.
    if (n >= s_constantCapacity) {
        // Capacities run 1024, 2048, 4096 and so on: adding the 1025th constant finds n at 1024
        // and grows to 2048. Both arrays must grow together, since a single capacity stands for
        // the two.
        s_constantCapacity = s_constantCapacity > 0 ? s_constantCapacity * 2 : 1024;
        MemoryManager::SetLength(g_ConstantTable.names, MemoryManager_ArrayBytes(s_constantCapacity, sizeof(char*)),
                                 __FILE__, __LINE__);
        MemoryManager::SetLength(g_ConstantTable.values, MemoryManager_ArrayBytes(s_constantCapacity, sizeof(RValue)),
                                 __FILE__, __LINE__);
    }
    // The table keeps its own copy of the name, released in Constant_Free, so the caller may free
    // or reuse its text.
    g_ConstantTable.names[n] = VM_StrDup(name);
    COPY_RValue(&g_ConstantTable.values[n], value);
    // Raised last, once both the name and the value of the new slot are in place.
    g_ConstantTable.count = n + 1;
}

void Constant_AddReal(const char* name, double value) {
    RValue v = RValue_MakeReal(value);
    Constant_Add(name, &v);
}

// Ignores ASCII case, so "C_RED" finds c_red and its 255. The result points into the table: use it
// at once or copy it, since a later Constant_Add may move the array and Constant_Free releases it.
// A miss costs a walk over the whole table.
const RValue* Constant_Find(const char* name) {
    if (name == nullptr) return nullptr;
    // Walks down from the last entry so that the newest of equal names is met first.
    for (int32_t i = g_ConstantTable.count - 1; i >= 0; --i)
        if (EqualsIgnoreCase(g_ConstantTable.names[i], name)) return &g_ConstantTable.values[i];
    return nullptr;
}

// The case-sensitive form, used by Asset_GetIndex: "C_RED" is not found here. The pointer is as
// short-lived as that of Constant_Find.
const RValue* Constant_FindExact(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = g_ConstantTable.count - 1; i >= 0; --i)
        if (std::strcmp(g_ConstantTable.names[i], name) == 0) return &g_ConstantTable.values[i];
    return nullptr;
}

// Accepts an ASCII letter or underscore followed by letters, digits and underscores: "_x1" passes,
// while "1x", "a b" and the empty name fail. It looks only at the spelling, not at whether the
// name is already taken.
bool Constant_IsValidName(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    if (!IsAsciiLetter(name[0]) && name[0] != '_') return false;
    for (const char* p = name + 1; *p; ++p)
        if (!IsAsciiLetter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
    return true;
}

// Answers false and adds nothing when the name is badly formed. The name is checked and stored in
// its trimmed form, and that temporary copy is freed on both ways out.
bool Constant_AddUser(const char* name, const char* valueText) {
    char* trimmed = nullptr;
    String_TrimDuplicate(trimmed, name);
    if (!Constant_IsValidName(trimmed)) {
        char message[1024];
        // A null name also fails the check and arrives here, so it is printed as empty text. A
        // name too long for the buffer is cut, still terminated.
        std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed != nullptr ? trimmed : "");
        // The box is not shown in a headless run: the log keeps the reason.
        g_pRunnerLog->Output("%s\n", message);
        ShowMessageBox(message);
        MEM_FREE(trimmed);
        return false;
    }
    // The value text stays in the game file unread: every user constant is the real 0.
    (void)valueText;
    Constant_AddReal(trimmed, 0.0);
    // Safe to release now because the table has duplicated the name.
    MEM_FREE(trimmed);
    return true;
}

// Only appends: a second call without Constant_Free between them would leave every built-in in the
// table twice.
void Constant_InitBuiltins() {
    for (const BuiltinConstant& c : kBuiltinConstants) {
        // Calls into native libraries are off for this run: their calling conventions are not
        // offered.
        if (Runner_ExternalsDisabled && (std::strcmp(c.name, "dll_cdecl") == 0 || std::strcmp(c.name, "dll_stdcall") == 0))
            continue;
        Constant_AddReal(c.name, c.value);
    }
    // Comes after the loop so that added names, being newer, take precedence over the fixed list.
    if (g_MoreConstants != nullptr) g_MoreConstants();
}

// Releases what each used slot owns before the arrays that hold the slots. The asset lookups, the
// asset lists and the hook are left as they are, so Constant_InitBuiltins can run again straight
// away.
void Constant_Free() {
    for (int32_t i = 0; i < g_ConstantTable.count; ++i) {
        MEM_FREE(g_ConstantTable.names[i]);
        FREE_RValue(&g_ConstantTable.values[i]);
    }
    MEM_FREE(g_ConstantTable.names);
    MEM_FREE(g_ConstantTable.values);
    g_ConstantTable = {0, nullptr, nullptr};
    // Must be cleared along with the pointers: with an old capacity of 1024 the next Constant_Add
    // would skip the allocation and write through a null array.
    s_constantCapacity = 0;
}

// Answers the asset's index within its kind, or -1 for a null name, a kind out of range or a name
// not found.
int32_t Asset_Find(int32_t kind, const char* name) {
    if (name == nullptr || kind < 0 || kind >= ASSET_LOOKUP_COUNT) return -1;
    // The lookup's answer is final: when it finds nothing, the list is not tried as well.
    if (AssetFindFunction find = g_AssetLookups[kind]) return find(name);
    // Without a lookup of its own, the kind's list is searched by name.
    const AssetList& list = g_AssetLists[kind];
    // A list is usable only with all three of its functions; a partly filled one counts as absent.
    if (list.count == nullptr || list.exists == nullptr || list.name == nullptr) return -1;
    const int32_t count = list.count();
    for (int32_t i = 0; i < count; ++i) {
        // Indices may have gaps. A missing asset is skipped but still counted, so with only 0 and
        // 2 present, a match on the second asset answers 2.
        if (!list.exists(i)) continue;
        const char* n = list.name(i);
        // Case matters here, and of two assets with the same name the lower index wins. An asset
        // without a name is passed over.
        if (n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

// The return value, not the number, tells whether the name was found: with no asset called "self",
// that constant gives -1 in out and still returns true.
bool Asset_GetIndex(const char* name, RValue* out) {
    // Set before anything can fail, so out holds -1 on every way out that finds nothing.
    RValue_SetReal(out, -1.0);
    if (name == nullptr) return false;
    // Kinds are tried in ascending order, so a name used in two kinds gives the index from the
    // lower-numbered one. The index alone does not tell which kind it came from.
    for (int32_t kind = 0; kind < ASSET_LOOKUP_COUNT; ++kind) {
        const int32_t index = Asset_Find(kind, name);
        // Index 0 is a valid asset; only a negative answer moves on to the next kind.
        if (index >= 0) {
            RValue_SetReal(out, index);
            return true;
        }
    }
    // The name must match in case, as for the listed assets, so "PI" is not found although
    // Constant_Find would accept it.
    if (const RValue* c = Constant_FindExact(name)) {
        RValue_Assign(out, c);
        return true;
    }
    return false;
}
