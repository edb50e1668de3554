/*
 * Registers the platform services' built-ins under a fixed list of names, and passes on the
 * services' asynchronous and reset work. kServiceOrder alone decides the sequence, while the
 * bodies come from separate tables; RowFor joins each name to its row. InitServiceFunctions
 * prepares achievements and purchases, walks the names once and adds the interpreter operators at
 * the end. A new built-in therefore needs both a name in the list and a row in one of the tables:
 * a name without a row is logged and skipped, and a row without a name is not registered by this
 * walk.
 */
#include "services/Service_Functions.h"
#include "services/Store_Functions.h"

#include "foundation/Console.h"
#include "script_objects/JS_Runtime.h"
#include "services/Achievement_Queue.h"
#include "services/IAP_Functions.h"
#include "services/Platform_DeviceMouse.h"
#include "services/Push_Functions.h"
#include "services/Service_Absent.h"
#include "services/Service_Builtins.h"
#include "services/Service_Display.h"
#include "services/Service_VirtualKeys.h"

#include <cstring>
#include <vector>

namespace {

// The family's names in registration order (the order fixes their ids); the mouse-to-GUI pair
// stands twice, first without its argument, and lookups find the first.
const char* const kServiceOrder[] = {
    "Vostrel_AddVirtualKey", "Vostrel_DeleteVirtualKey", "Vostrel_ShowVirtualKey", "Vostrel_HideVirtualKey",
    "virtual_key_add", "virtual_key_delete", "virtual_key_show", "virtual_key_hide",
    "Vostrel_LoginAchievements", "Vostrel_LogoutAchievements", "Vostrel_PostAchievement", "Vostrel_PostScore",
    "Vostrel_AchievementsAvailable", "achievement_available", "achievement_post_score", "achievement_post",
    "achievement_increment", "achievement_event", "achievement_login", "achievement_logout",
    "achievement_reset", "achievement_show_achievements", "achievement_show", "achievement_show_leaderboards",
    "achievement_load_friends", "achievement_load_leaderboard", "achievement_get_pic", "achievement_get_info",
    "achievement_load_progress", "achievement_send_challenge", "achievement_get_challenges",
    "achievement_show_challenge_notifications", "cloud_file_save", "cloud_string_save", "cloud_synchronise",
    "Vostrel_OpenURL", "Vostrel_OpenURL_ext", "Vostrel_OpenURL_full", "url_open", "url_open_ext",
    "url_open_full", "url_get_domain", "Vostrel_EnableAds", "Vostrel_DisableAds", "Vostrel_LeaveRating",
    "ads_enable", "ads_disable", "ads_event", "ads_event_preload", "ads_get_display_width",
    "ads_get_display_height", "ads_move", "ads_interstitial_available", "ads_interstitial_display",
    "ads_engagement_available", "ads_engagement_launch", "ads_engagement_active", "ads_setup",
    "ads_set_reward_callback", "playhaven_add_notification_badge", "playhaven_hide_notification_badge",
    "playhaven_update_notification_badge", "playhaven_position_notification_badge",
    "pocketchange_display_reward", "pocketchange_display_shop", "clickable_add", "clickable_add_ext",
    "clickable_change", "clickable_change_ext", "clickable_delete", "clickable_exists", "clickable_set_style",
    "shop_leave_rating", "Vostrel_GetTimer", "Vostrel_GetPlatform", "Vostrel_GetDevice",
    "Vostrel_GetCPUDetails", "Vostrel_GetConfig", "get_timer", "os_get_config", "os_get_info",
    "os_get_language", "os_get_region", "code_is_compiled", "display_get_dpi_x", "display_get_dpi_y",
    "display_set_gui_size", "display_get_gui_width", "display_get_gui_height", "display_set_gui_maximise",
    "device_mouse_x_to_gui", "device_mouse_y_to_gui", "Vostrel_SelectPicture", "Vostrel_GetPictureSprite",
    "device_ios_get_imagename", "device_ios_get_image", "Vostrel_OF_StartDashboard",
    "Vostrel_OF_AddAchievement", "Vostrel_OF_AddLeaderboard", "Vostrel_OF_SendChallenge",
    "Vostrel_OF_SendInvite", "Vostrel_OF_SendSocial", "Vostrel_OF_SetURL", "Vostrel_OF_AcceptChallenge",
    "Vostrel_OF_IsOnline", "Vostrel_OF_SendChallengeResult", "openfeint_start", "achievement_map_achievement",
    "achievement_map_leaderboard", "openfeint_send_challenge", "openfeint_send_invite",
    "openfeint_send_social", "openfeint_set_url", "openfeint_accept_challenge", "achievement_login_status",
    "openfeint_send_result", "Vostrel_MouseCheckButton", "Vostrel_MouseCheckButtonPressed",
    "Vostrel_MouseCheckButtonReleased", "Vostrel_MouseX", "Vostrel_MouseY", "Vostrel_MouseXRaw",
    "Vostrel_MouseYRaw", "Vostrel_GetTiltX", "Vostrel_GetTiltY", "Vostrel_GetTiltZ", "Vostrel_IsKeypadOpen",
    "device_mouse_check_button", "device_mouse_check_button_pressed", "device_mouse_check_button_released",
    "device_mouse_x", "device_mouse_y", "device_mouse_raw_x", "device_mouse_raw_y", "device_mouse_x_to_gui",
    "device_mouse_y_to_gui", "device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z",
    "device_is_keypad_open", "facebook_init", "facebook_login", "facebook_status", "facebook_graph_request",
    "facebook_dialog", "facebook_logout", "facebook_user_id", "facebook_accesstoken",
    "facebook_launch_offerwall", "facebook_post_message", "facebook_send_invite", "facebook_check_permission",
    "facebook_request_read_permissions", "facebook_request_publish_permissions", "Vostrel_OSPauseEvent",
    "os_is_paused", "window_has_focus", "base64_encode", "base64_decode", "md5_string_unicode",
    "md5_string_utf8", "md5_file", "sha1_string_unicode", "sha1_string_utf8", "sha1_file",
    "os_is_network_connected", "os_powersave_enable", "os_lock_orientation", "analytics_event",
    "analytics_event_ext", "winphone_tile_title", "winphone_tile_count", "winphone_tile_back_title",
    "winphone_tile_back_content", "winphone_tile_back_content_wide", "winphone_tile_front_image",
    "winphone_tile_front_image_small", "winphone_tile_front_image_wide", "winphone_tile_back_image",
    "winphone_tile_back_image_wide", "winphone_tile_background_color", "winphone_tile_background_colour",
    "winphone_tile_icon_image", "winphone_tile_small_icon_image", "winphone_tile_wide_content",
    "winphone_tile_cycle_images", "winphone_tile_small_background_image", "voridevuvuLogin", "voridevuvuSave",
    "voridevuvuLoad", "voridevuvuIsLoggedIn", "voridevuvuIsLoaded", "immersion_play_effect", "immersion_stop",
    "ztl_release_mode", "application_surface_draw_enable", "application_get_position",
    "application_surface_enable", "application_surface_is_enabled", "qvz_player_run", "qvz_player_restarted",
    "qvz_player_launch_args", "extension_stubfunc_real", "extension_stubfunc_string",
    "ps4_share_screenshot_enable", "ps4_share_video_enable", "xboxone_get_user_count", "xboxone_get_user",
    "xboxone_get_activating_user", "xboxone_user_is_active", "xboxone_user_is_guest",
    "xboxone_user_is_signed_in", "xboxone_user_is_remote", "xboxone_gamedisplayname_for_user",
    "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user", "xboxone_agegroup_for_user",
    "xboxone_gamerscore_for_user", "xboxone_reputation_for_user", "xboxone_user_for_pad",
    "xboxone_pad_count_for_user", "xboxone_pad_for_user", "xboxone_sponsor_for_user",
    "xboxone_show_account_picker", "xboxone_sprite_add_from_gamerpicture",
    "xboxone_show_profile_card_for_user", "xboxone_set_savedata_user", "xboxone_get_savedata_user",
    "xboxone_get_file_error", "xboxone_was_terminated", "xboxone_is_suspending", "xboxone_is_constrained",
    "xboxone_suspend", "xboxone_show_help", "xboxone_check_privilege", "xboxone_fire_event",
    "xboxone_get_stats_for_user", "xboxone_stats_setup", "xboxone_set_rich_presence",
    "xboxone_matchmaking_create", "xboxone_matchmaking_find", "xboxone_matchmaking_start",
    "xboxone_matchmaking_stop", "xboxone_matchmaking_session_get_users", "xboxone_matchmaking_session_leave",
    "xboxone_matchmaking_send_invites", "xboxone_matchmaking_set_joinable_session",
    "xboxone_matchmaking_join_invite", "xboxone_chat_add_user_to_channel",
    "xboxone_chat_remove_user_from_channel", "xboxone_chat_set_muted", "xboxone_set_service_configuration_id",
    "xboxlive_get_user_count", "xboxlive_get_user", "xboxlive_get_activating_user", "xboxlive_user_is_active",
    "xboxlive_user_is_guest", "xboxlive_user_is_signed_in", "xboxlive_user_is_remote",
    "xboxlive_gamedisplayname_for_user", "xboxlive_appdisplayname_for_user", "xboxlive_user_id_for_user",
    "xboxlive_agegroup_for_user", "xboxlive_gamerscore_for_user", "xboxlive_reputation_for_user",
    "xboxlive_user_for_pad", "xboxlive_pad_count_for_user", "xboxlive_pad_for_user",
    "xboxlive_sponsor_for_user", "xboxlive_show_account_picker", "xboxlive_sprite_add_from_gamerpicture",
    "xboxlive_show_profile_card_for_user", "xboxlive_generate_player_session_id",
    "xboxlive_set_savedata_user", "xboxlive_get_savedata_user", "xboxlive_get_file_error",
    "uwp_was_terminated", "uwp_is_suspending", "uwp_is_constrained", "uwp_suspend", "uwp_show_help",
    "uwp_check_privilege", "xboxlive_fire_event", "xboxlive_get_stats_for_user", "xboxlive_stats_setup",
    "xboxlive_set_rich_presence", "xboxlive_matchmaking_create", "xboxlive_matchmaking_find",
    "xboxlive_matchmaking_start", "xboxlive_matchmaking_stop", "xboxlive_matchmaking_session_get_users",
    "xboxlive_matchmaking_session_leave", "xboxlive_matchmaking_send_invites",
    "xboxlive_matchmaking_set_joinable_session", "xboxlive_matchmaking_join_invite",
    "xboxlive_chat_add_user_to_channel", "xboxlive_chat_remove_user_from_channel", "xboxlive_chat_set_muted",
    "xboxlive_set_service_configuration_id", "psn_get_leaderboard_score_range", "psn_default_user_name",
    "psn_name_for_pad", "psn_unlock_trophy", "psn_init_np_libs", "psn_exit_np_libs",
    "psn_get_leaderboard_score", "psn_post_leaderboard_score", "psn_check_np_availability",
    "psn_tick_error_dialog", "psn_get_friends_scores", "psn_name_for_user", "psn_default_user",
    "psn_user_for_pad", "matchmaking_reset_create_params", "matchmaking_add_create_param",
    "matchmaking_session_create", "matchmaking_session_get_users", "matchmaking_session_get_owner",
    "matchmaking_session_set_closed", "matchmaking_session_set_open", "matchmaking_reset_find_params",
    "matchmaking_add_find_param", "matchmaking_session_find", "matchmaking_session_join",
    "matchmaking_session_leave", "matchmaking_session_update", "matchmaking_start", "matchmaking_stop",
    "matchmaking_send_invites", "matchmaking_tick_invites", "matchmaking_join_invite",
    "psn_np_commerce_dialog_open", "psn_np_commerce_dialog_tick", "psn_np_notify_plus_feature",
    "psn_set_content_restriction", "psn_load_modules", "psn_content_restriction_add", "psn_net_check",
    "psn_setup_trophies", "psn_tick", "psn_init_trophy", "psn_np_status",
};
// Stops the build when a name is added or dropped by accident, which would move the ids of the
// names behind it. It also catches a missing comma, because the compiler joins two neighbouring
// string literals into one and the count falls by one. Two names that change places are not
// noticed, as the count stays the same. Change the number only together with a deliberate change
// of the list.
static_assert(sizeof kServiceOrder / sizeof kServiceOrder[0] == 342);

// The names whose bodies do real work here (the absent services' names come from their own
// table). The record flag marks the cloud names and the release-mode switch.
const BuiltinRegistration kServiceRows[] = {
    {"Vostrel_LoginAchievements", F_AchievementLogin, 0},
    {"Vostrel_LogoutAchievements", F_AchievementLogout, 0},
    {"Vostrel_PostAchievement", F_AchievementPost, 2},
    {"Vostrel_PostScore", F_AchievementPostScore, 2},
    {"Vostrel_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"achievement_post_score", F_AchievementPostScore, 2},
    {"achievement_post", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementIncrement, 2},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_login", F_AchievementLogin, 0},
    {"achievement_logout", F_AchievementLogout, 0},
    {"achievement_reset", F_AchievementNothing, 0},
    {"achievement_show_achievements", F_AchievementNothing, 0},
    {"achievement_show", F_AchievementShow, 2},
    {"achievement_show_leaderboards", F_AchievementNothing, 0},
    {"achievement_load_friends", F_AchievementNothing, 0},
    {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4},
    {"achievement_get_pic", F_AchievementUserQuery, 1},
    {"achievement_get_info", F_AchievementUserQuery, 1},
    {"achievement_load_progress", F_AchievementNothing, 0},
    {"achievement_send_challenge", F_AchievementSendChallenge, 5},
    {"achievement_get_challenges", F_AchievementNothing, 0},
    {"achievement_show_challenge_notifications", F_AchievementChallengeNotifications, 3},
    {"cloud_file_save", F_CloudFileSave, 2, 1},
    {"cloud_string_save", F_CloudStringSave, 2, 1},
    {"cloud_synchronise", F_CloudSynchronise, 0, 1},
    {"Vostrel_OpenURL", F_UrlOpen, 1},
    {"Vostrel_OpenURL_ext", F_UrlOpen, 2},
    {"Vostrel_OpenURL_full", F_UrlOpen, 3},
    {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpen, 2},
    {"url_open_full", F_UrlOpen, 3},
    {"url_get_domain", F_UrlGetDomain, 0},
    {"Vostrel_GetTimer", F_GetTimer, 0},
    {"Vostrel_GetConfig", F_OsGetConfig, 0},
    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"Vostrel_MouseCheckButton", F_DeviceMouseCheckButton, 2},
    {"Vostrel_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
    {"Vostrel_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
    {"Vostrel_MouseX", F_DeviceMouseX, 1},
    {"Vostrel_MouseY", F_DeviceMouseY, 1},
    {"Vostrel_MouseXRaw", F_DeviceMouseRawX, 1},
    {"Vostrel_MouseYRaw", F_DeviceMouseRawY, 1},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"Vostrel_OSPauseEvent", F_OsIsPaused, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_file", F_Sha1File, 1},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"ztl_release_mode", F_ZtlReleaseMode, 1, 1},
    {"qvz_player_run", F_QvzPlayerRun, 4},
    {"qvz_player_restarted", F_QvzPlayerRestarted, 0},
    {"qvz_player_launch_args", F_QvzPlayerLaunchArgs, 0},
    {"extension_stubfunc_real", F_ExtensionStubReal, 0},
    {"extension_stubfunc_string", F_ExtensionStubString, 0},
};

// A borrowed view of one row table, so that RowFor can search tables of different origin and
// length with the same loop. It owns nothing; the rows must outlive the view, and registration
// keeps pointers to them in its taken list as well.
struct Source {
    const BuiltinRegistration* rows;
    size_t count;
};

// The row a name takes: the first row of that name not taken yet, from the family's own bodies,
// its virtual keys and display names, then the absent services.
const BuiltinRegistration* RowFor(const char* name, std::vector<const BuiltinRegistration*>& taken) {
    // The two row functions report their table's length through these, and the lengths bound the
    // search below.
    size_t keyCount = 0, displayCount = 0;
    const BuiltinRegistration* keys = ServiceVirtualKeyRows(&keyCount);
    const BuiltinRegistration* display = ServiceDisplayRows(&displayCount);
    // The order of the sources is the order of precedence. A name found in kServiceRows wins over
    // the same name among the virtual keys or display rows, and all three win over the absent
    // services, so giving a name a working body here is enough to replace its absent one.
    const Source sources[] = {{kServiceRows, sizeof kServiceRows / sizeof kServiceRows[0]}, {keys, keyCount},
                              {display, displayCount}};
    for (const Source& s : sources) {
        // The search starts from the first row for every name, so the rows need not stand in the
        // order of kServiceOrder. Only among rows that share a name does their order in the table
        // matter.
        for (size_t i = 0; i < s.count; ++i) {
            const BuiltinRegistration* row = &s.rows[i];
            // The match is exact, including upper and lower case, so a spelling in the list that
            // differs from its row leaves that row unused and sends the search on to the absent
            // services.
            if (std::strcmp(row->name, name) != 0) continue;
            bool used = false;
            // Rows are compared by address, not by name, because two rows may carry the same name
            // and still be different registrations. For device_mouse_x_to_gui the first request
            // takes the row with 0 arguments; the second finds that row taken, passes over it and
            // takes the later one with 1 argument.
            for (const BuiltinRegistration* t : taken) used |= t == row;
            if (used) continue;
            // Recorded before returning, so that the next request for the same name moves on to
            // the next row. Without this both entries of a repeated name would be registered with
            // the first row's argument count.
            taken.push_back(row);
            return row;
        }
    }
    // Reached when no row of that name is left in the three tables, either because none exists or
    // because all were taken. Rows found here are not recorded as taken, so a repeated name is
    // simply looked up again. The result can be null, and the caller has to check it.
    return absent_services::Find(name);
}

}  // namespace

// Prepares the services first, then registers the names in list order. RowFor supplies the body,
// argument count and flag, while the list supplies the name and its position.
void InitServiceFunctions() {
    // The achievement state is set up before the cache is loaded into it, and availability is set
    // only after both, so neither call has the last word on it.
    Achievement_Init();
    Achievement_LoadCache();
    // Runs ahead of the loop, so anything it registers comes before the names of kServiceOrder.
    // Moving it below the loop could change ids.
    InitIAPFunctions();
    // The achievement service is not available on this platform.
    Achievement_SetAvailable(false);
    // Holds the rows handed out during this one walk. It has to be shared by all the RowFor calls,
    // since a fresh list for each name would make every repeated name take its first row again;
    // being local, it starts empty if the function runs again.
    std::vector<const BuiltinRegistration*> taken;
    for (const char* name : kServiceOrder) {
        const BuiltinRegistration* row = RowFor(name, taken);
        // A name without a body is reported and left out, and the walk goes on. No placeholder is
        // added for it, so the names after it register one place earlier than the list suggests;
        // the log line is the sign to look for when ids do not match.
        if (row == nullptr) {
            g_pRunnerLog->Output("InitServiceFunctions: no body for %s\n", name);
            continue;
        }
        // The argument count and flag pass through unchanged, including the -1 of
        // analytics_event_ext. Names that share a body differ only here: url_open, url_open_ext
        // and url_open_full all run F_UrlOpen, registered with 1, 2 and 3 arguments.
        Function_Add(name, row->fn, row->argc, row->flag);
    }
    // The interpreter operators come last, whether or not the game uses the object runtime.
    JS_RegisterOperators();
}

// The sequence of these calls matters as much as the order inside kServiceOrder, because ids
// follow registration. Whatever an earlier call registers shifts everything after it, so a new
// family placed in the middle would renumber the ones behind it.
void InitServiceFamilies() {
    InitSteamFunctions();
    InitPushFunctions();
    // Also brings in the purchase functions and the interpreter operators, which therefore stand
    // between the push family and the one below.
    InitServiceFunctions();
    InitWin8Functions();
}

// Gives the purchase and push services their turn, purchases first. It only forwards: the events
// themselves are held by those services, and nothing is kept here between calls.
void Services_AsyncEvents() {
    IAP_ProcessEvents();
    Push_Step();
}

// Puts the services' state back for a new run in the same process without registering anything
// again, so the function table and its ids stay as they are. A service that gains state outliving
// a run needs its reset added here.
void Services_ResetProcess() {
    IAP_Reset();
    Services_ResetPause();
    // Only this first step of the achievement set-up is repeated; the cache load and the
    // availability call belong to InitServiceFunctions and are not run from here.
    Achievement_Init();
}
