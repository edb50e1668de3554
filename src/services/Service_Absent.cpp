/*
 * Gives script names of services that do not exist here a harmless body. A handler sets its fixed
 * answer first and then, where its kind asks for it, checks the arguments, so an argument error
 * still leaves a result behind. The rows of kAbsent tie names to handlers, many of them shared,
 * and templates produce the variants that differ only in signature or tile rule. Find hands out
 * these rows, and serves the names listed for -1 through one reusable row.
 */
#include "services/Service_Absent.h"

#include "foundation/Console.h"
#include "services/Platform_Queries.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <cstring>

namespace absent_services {
namespace {

// Reads the arguments given as the signature says ('s' text, 'i' integer, 'r' real), as the
// service's hook would get them; a wrong kind raises the readers' type errors.
void Reads(int32_t argc, RValue* args, const char* signature) {
    // Stops at the shorter of signature and argument list: "ssi" with two arguments reads two
    // texts and leaves the integer alone, and surplus arguments are not looked at. The values read
    // are dropped; the readers are called for their type errors.
    for (int32_t i = 0; signature[i] != '\0' && i < argc; ++i) {
        switch (signature[i]) {
        case 's': Argument_GetString(args, i); break;
        case 'i': Argument_GetInt32(args, i); break;
        default: Argument_GetReal(args, i); break;
        }
    }
}

// Spells out the parameter list shared by the handlers, so that a body can use result, argc and
// args by name.
#define ABSENT(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
// Marks the two parameters as used, for handlers that do not look at them.
#define UNUSED_ARGS (void)argc, (void)args

// Reads no argument, so wrong kinds pass without an error. Names that must check their arguments
// use ReadsZero or a handler of their own.
ABSENT(Zero) {
    UNUSED_ARGS;
    RValue_SetReal(result, 0.0);
}
ABSENT(MinusOne) {
    UNUSED_ARGS;
    RValue_SetReal(result, -1.0);
}
ABSENT(EmptyText) {
    UNUSED_ARGS;
    RValue_SetString(result, "");
}
// Hands on a null text where EmptyText gives a real string of length zero; the two answers are
// kept apart on purpose by separate handlers.
ABSENT(NoText) {
    UNUSED_ARGS;
    RValue_SetStringFrom(result, nullptr);
}
ABSENT(FacebookStatus) {
    UNUSED_ARGS;
    RValue_SetString(result, "IDLE");
}

ABSENT(EnableAds) {
    RValue_SetReal(result, 0.0);
    // The count is checked before the kinds, so the loop below cannot index past the arguments
    // given.
    if (argc != 5) return Code_Error("Illegal argument count", false);
    for (int32_t i = 0; i < 5; ++i)
        if (!RValue_IsReal(&args[i])) return Code_Error("Illegal argument type", false);
}

// The slot of an advertising call (slot 0 when none is given), checked.
bool SlotOk(int32_t argc, RValue* args, int32_t at) {
    // at is the position of the slot among the arguments: 0 for AdsSlot, 2 for AdsMove. A move
    // with only two arguments therefore works on slot 0. Slots 0 to 4 are valid.
    const int32_t slot = argc > at ? Argument_GetInt32(args, at) : 0;
    if (slot < 0 || slot > 4) {
        Code_Error("Illegal advertising slot number", false);
        return false;
    }
    return true;
}
ABSENT(AdsSlot) {
    RValue_SetReal(result, 0.0);
    // The returned flag is not needed, since there is no work to skip; the call is made for the
    // error it raises on a bad slot.
    SlotOk(argc, args, 0);
}
ABSENT(AdsMove) {
    RValue_SetReal(result, 0.0);
    // The two integers are read before the slot, so a wrong kind among them is reported ahead of a
    // bad slot number.
    Reads(argc, args, "ii");
    SlotOk(argc, args, 2);
}

// Makes one handler per signature. A built-in is called through a plain function pointer and is
// given no signature, so the signature has to be part of the function's type.
template <const char* Signature>
void ReadsZero(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    Reads(argc, args, Signature);
}
// The signatures for ReadsZero, each name spelling its letters. They are named arrays because a
// string literal cannot be a template argument.
constexpr char kI[] = "i";
constexpr char kIII[] = "iii";
constexpr char kS[] = "s";
constexpr char kSS[] = "ss";
constexpr char kSSS[] = "sss";
constexpr char kSSSS[] = "ssss";
constexpr char kSSI[] = "ssi";
constexpr char kIS[] = "is";
constexpr char kII[] = "ii";
constexpr char kSSII[] = "ssii";
constexpr char kSII[] = "sii";
constexpr char kSSSSSSS[] = "sssssss";
constexpr char kSSSSI[] = "ssssi";
constexpr char kRRRRR[] = "rrrrr";
constexpr char kRRRR[] = "rrrr";
constexpr char kR[] = "r";

ABSENT(PowerSave) {
    RValue_SetReal(result, 0.0);
    // Anything but a single real is ignored without an error, as the kind is tested before the
    // reader is called. Values above 0.5 count as true: 1 enables, 0.5 does not.
    if (argc == 1 && RValue_IsReal(&args[0])) Platform_SetPowerSave(Argument_GetReal(args, 0) > 0.5);
}
ABSENT(LockOrientation) {
    RValue_SetReal(result, 0.0);
    if (argc < 1) return;
    // Here the kind is not tested first, so a wrong one is left to Argument_GetReal. The one flag
    // then fills all four orientation parameters.
    const bool flag = Argument_GetReal(args, 0) > 0.5;
    Platform_SetAllowedOrientations(flag, flag, flag, flag);
}

// The phone tiles: the usage line of each name and whether it takes a real.
struct TileRule {
    const char* name;
    // True when the argument must be a real, false when it must be a string.
    bool real;
    // The text printed between the parentheses of the "incorrect arguments" line.
    const char* usage;
};
// Tile<N> picks its rule by position, so the order here must agree with the numbers used in
// kAbsent. Add new rules at the end; inserting one would shift the later names, and also the rows
// 10 and 11 that Tile mentions itself.
const TileRule kTileRules[] = {
    {"winphone_tile_title", false, "title"},
    {"winphone_tile_count", true, "count"},
    {"winphone_tile_back_title", false, "title"},
    {"winphone_tile_back_content", false, "content"},
    {"winphone_tile_back_content_wide", false, "content"},
    {"winphone_tile_front_image", false, "filename"},
    {"winphone_tile_front_image_small", false, "filename"},
    {"winphone_tile_front_image_wide", false, "filename"},
    {"winphone_tile_back_image", false, "filename"},
    {"winphone_tile_back_image_wide", false, "filename"},
    {"winphone_tile_background_color", true, "color"},
    {"winphone_tile_background_colour", true, "color"},
    {"winphone_tile_icon_image", false, "filename"},
    {"winphone_tile_small_icon_image", false, "filename"},
    {"winphone_tile_small_background_image", false, "filename"},
};
const char kTileNotSupported[] = "Windows Phone functionality not supported on this platform\n";

// The handler is not told which name called it, so the rule's index is fixed at compile time, one
// function per tile name.
template <int Rule>
void Tile(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    const TileRule& r = kTileRules[Rule];
    // The count is tested first, so args[0] is not touched in a call without arguments. A failed
    // check only writes a line: a text given to winphone_tile_count logs "incorrect arguments to
    // winphone_tile_count( count )" and raises no error.
    const bool ok = argc == 1 && (r.real ? RValue_IsReal(&args[0]) : RValue_IsString(&args[0]));
    if (ok) {
        g_pRunnerLog->Output("%s", kTileNotSupported);
        return;
    }
    // Both colour names print the American spelling's line.
    const char* name = Rule == 11 ? kTileRules[10].name : r.name;
    g_pRunnerLog->Output("incorrect arguments to %s( %s )\n", name, r.usage);
}
ABSENT(TileWideContent) {
    UNUSED_ARGS;
    RValue_SetReal(result, 0.0);
    g_pRunnerLog->Output("%s", kTileNotSupported);
}
ABSENT(TileCycleImages) {
    RValue_SetReal(result, 0.0);
    // The name is registered with -1 as its count, and the range of 1 to 9 is checked here. Only
    // the first argument's kind is tested; a first argument that is no string takes the same path
    // as a wrong count and raises the count error.
    if (argc >= 1 && argc <= 9 && RValue_IsString(&args[0])) {
        g_pRunnerLog->Output("%s", kTileNotSupported);
        return;
    }
    g_pRunnerLog->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Code_Error("Illegal argument count", false);
}

#undef ABSENT
#undef UNUSED_ARGS

// Argument counts as the family registers them; -1 for the names of the console and
// matchmaking services, which read nothing.
const BuiltinRegistration kAbsent[] = {
    {"Vostrel_EnableAds", EnableAds, 5},
    {"Vostrel_DisableAds", AdsSlot, 0},
    {"Vostrel_LeaveRating", ReadsZero<kSSSS>, 4},
    {"ads_enable", ReadsZero<kIII>, 3},
    {"ads_disable", AdsSlot, 1},
    {"ads_event", ReadsZero<kS>, 1},
    {"ads_event_preload", ReadsZero<kS>, 1},
    {"ads_get_display_width", AdsSlot, 1},
    {"ads_get_display_height", AdsSlot, 1},
    {"ads_move", AdsMove, 3},
    {"ads_interstitial_available", Zero, 0},
    {"ads_interstitial_display", Zero, 0},
    {"ads_engagement_available", Zero, 1},
    {"ads_engagement_launch", Zero, 1},
    {"ads_engagement_active", Zero, 1},
    {"ads_setup", ReadsZero<kSS>, 2},
    {"ads_set_reward_callback", ReadsZero<kR>, 1},
    {"playhaven_add_notification_badge", ReadsZero<kRRRRR>, 5},
    {"playhaven_hide_notification_badge", Zero, 0},
    {"playhaven_update_notification_badge", Zero, 0},
    {"playhaven_position_notification_badge", ReadsZero<kRRRR>, 4},
    {"pocketchange_display_reward", Zero, 0},
    {"pocketchange_display_shop", Zero, 0},
    {"clickable_add", Zero, 6},
    {"clickable_add_ext", Zero, 8},
    {"clickable_change", Zero, 4},
    {"clickable_change_ext", Zero, 5},
    {"clickable_delete", Zero, 1},
    {"clickable_exists", Zero, 1},
    {"clickable_set_style", Zero, 2},
    {"shop_leave_rating", ReadsZero<kSSSS>, 4},
    {"Vostrel_GetPlatform", Zero, 0},
    {"Vostrel_GetDevice", MinusOne, 0},
    {"Vostrel_GetCPUDetails", Zero, 0},
    {"code_is_compiled", Zero, 0},
    {"Vostrel_SelectPicture", MinusOne, 0},
    {"Vostrel_GetPictureSprite", MinusOne, 0},
    {"device_ios_get_imagename", MinusOne, 0},
    {"device_ios_get_image", MinusOne, 0},
    {"Vostrel_OF_StartDashboard", Zero, 0},
    {"Vostrel_OF_AddAchievement", ReadsZero<kSS>, 2},
    {"Vostrel_OF_AddLeaderboard", ReadsZero<kSSI>, 2},
    {"Vostrel_OF_SendChallenge", ReadsZero<kSSS>, 3},
    {"Vostrel_OF_SendInvite", ReadsZero<kS>, 1},
    {"Vostrel_OF_SendSocial", ReadsZero<kSSS>, 3},
    {"Vostrel_OF_SetURL", ReadsZero<kS>, 1},
    {"Vostrel_OF_AcceptChallenge", EmptyText, 0},
    {"Vostrel_OF_IsOnline", Zero, 0},
    {"Vostrel_OF_SendChallengeResult", ReadsZero<kIS>, 2},
    {"openfeint_start", Zero, 0},
    {"achievement_map_achievement", ReadsZero<kSS>, 2},
    {"achievement_map_leaderboard", ReadsZero<kSSI>, 2},
    {"openfeint_send_challenge", ReadsZero<kSSS>, 3},
    {"openfeint_send_invite", ReadsZero<kS>, 1},
    {"openfeint_send_social", ReadsZero<kSSS>, 3},
    {"openfeint_set_url", ReadsZero<kS>, 1},
    {"openfeint_accept_challenge", EmptyText, 0},
    {"achievement_login_status", Zero, 0},
    {"openfeint_send_result", ReadsZero<kIS>, 2},
    {"Vostrel_GetTiltX", Zero, 0},
    {"Vostrel_GetTiltY", Zero, 0},
    {"Vostrel_GetTiltZ", Zero, 0},
    {"Vostrel_IsKeypadOpen", Zero, 0},
    {"device_get_tilt_x", Zero, 0},
    {"device_get_tilt_y", Zero, 0},
    {"device_get_tilt_z", Zero, 0},
    {"device_is_keypad_open", Zero, 0},
    {"facebook_init", Zero, 0},
    {"facebook_login", ReadsZero<kII>, 2},
    {"facebook_status", FacebookStatus, 0},
    {"facebook_graph_request", ReadsZero<kSSII>, 4},
    {"facebook_dialog", ReadsZero<kSII>, 3},
    {"facebook_logout", Zero, 0},
    {"facebook_user_id", EmptyText, 0},
    {"facebook_accesstoken", EmptyText, 0},
    {"facebook_launch_offerwall", Zero, 1},
    {"facebook_post_message", ReadsZero<kSSSSSSS>, 7},
    {"facebook_send_invite", ReadsZero<kSSSSI>, 5},
    {"facebook_check_permission", Zero, 1},
    {"facebook_request_read_permissions", Zero, 1},
    {"facebook_request_publish_permissions", Zero, 1},
    {"os_powersave_enable", PowerSave, 1},
    {"os_lock_orientation", LockOrientation, 1},
    {"winphone_tile_title", Tile<0>, 1},
    {"winphone_tile_count", Tile<1>, 1},
    {"winphone_tile_back_title", Tile<2>, 1},
    {"winphone_tile_back_content", Tile<3>, 1},
    {"winphone_tile_back_content_wide", Tile<4>, 1},
    {"winphone_tile_front_image", Tile<5>, 1},
    {"winphone_tile_front_image_small", Tile<6>, 1},
    {"winphone_tile_front_image_wide", Tile<7>, 1},
    {"winphone_tile_back_image", Tile<8>, 1},
    {"winphone_tile_back_image_wide", Tile<9>, 1},
    {"winphone_tile_background_color", Tile<10>, 1},
    {"winphone_tile_background_colour", Tile<11>, 1},
    {"winphone_tile_icon_image", Tile<12>, 1},
    {"winphone_tile_small_icon_image", Tile<13>, 1},
    {"winphone_tile_wide_content", TileWideContent, 2},
    {"winphone_tile_cycle_images", TileCycleImages, -1},
    {"winphone_tile_small_background_image", Tile<14>, 1},
    {"voridevuvuLogin", NoText, 2},
    {"voridevuvuSave", NoText, 2},
    {"voridevuvuLoad", NoText, 1},
    {"voridevuvuIsLoggedIn", NoText, 0},
    {"voridevuvuIsLoaded", NoText, 0},
    {"immersion_play_effect", ReadsZero<kI>, 1},
    {"immersion_stop", Zero, 0},
};

}  // namespace

// The console and matchmaking names answered by one body, -1.
const char* const kAnswerMinusOne[] = {
#include "services/Service_StubNames.inc"
};

// Looks through kAbsent first, so a name standing in both tables gets its own row rather than the
// -1 stub. The match is exact, including case, and name must not be null because strcmp reads it.
// An unknown name answers null.
const BuiltinRegistration* Find(const char* name) {
    for (const BuiltinRegistration& r : kAbsent)
        if (std::strcmp(r.name, name) == 0) return &r;
    // One row serves the whole -1 list and is rewritten for each hit. After Find("a") and then
    // Find("b") both pointers are the same and show "b", so the caller must copy the row, or
    // finish with it, before the next call.
    static BuiltinRegistration stub{"", MinusOne, -1, 1};
    for (const char* n : kAnswerMinusOne)
        if (std::strcmp(n, name) == 0) {
            // Stores the table's pointer and not the caller's, so the row's name stays valid after
            // the caller's text is gone.
            stub.name = n;
            return &stub;
        }
    return nullptr;
}

}  // namespace absent_services
