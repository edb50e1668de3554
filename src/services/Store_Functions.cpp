/*
 * Binds the steam_* names a game can call to the functions that do the work. Each shell tests
 * whether the service is up, reads its arguments, calls one Steam_* function and puts the answer
 * in result as a real, a 64-bit integer or a string. While the service is down the shells answer a
 * fixed value of their own, in many cases -1 through Down. InitSteamFunctions starts the service
 * and then registers the whole table, so the names exist even when the start fails.
 */
#include "services/Store_Functions.h"

#include <string>
#include <vector>

#include "services/Store_Cloud.h"
#include "services/Store_Library.h"
#include "services/Store_Stats.h"
#include "services/Store_Workshop.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

// The shells' argument readers and answers.
#define S(i) Argument_GetString(args, i)
// The reader macros expect a parameter called args and the answer macros one called result, so
// they work just inside a shell; they are undefined again before the table.
#define I(i) Argument_GetInt32(args, i)
#define D(i) Argument_GetReal(args, i)
// Ids and handles are read as signed 64-bit values and their bits reused as unsigned: -1 becomes
// 18446744073709551615.
#define U64(i) static_cast<uint64_t>(Argument_GetInt64(args, i))
#define R(x) RValue_SetReal(result, (x))
#define L(x) RValue_SetInt64(result, (x))
// Takes a std::string, possibly a temporary; the temporary lives until RValue_SetString has
// returned, so the pointer stays valid for the call.
#define T(x) RValue_SetString(result, (x).c_str())

// While the service is down a shell answers -1.
bool Down(RValue* result) {
    if (g_bSteamInitialised) return false;
    RValue_SetReal(result, -1.0);
    return true;
}

// The index is read even while the service is down.
void F_SteamActivateOverlay(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = I(0);
    if (Down(result)) return;
    R(Steam_ActivateOverlay(index));
}

// Answers in both states, so a game can call this first to learn whether the -1 of another call
// means that the service is down.
void F_SteamInitialised(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    R(g_bSteamInitialised ? 1.0 : 0.0);
}

void F_SteamFileWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Down(result)) return;
    const char* name = S(0);
    const char* data = S(1);
    const int32_t size = I(2);
    // The text's real length goes along as the limit for the size the game asked for: "hello" with
    // size 3 writes "hel", and with size 50 it writes 5 bytes.
    R(Steam_FileWrite(name, data, size, static_cast<int64_t>(std::char_traits<char>::length(data))));
}

// A null text stands both for a service that is down and for a file that could not be read, so the
// game sees the same answer in the two cases.
void F_SteamFileRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetString(result, nullptr);
        return;
    }
    std::string text;
    if (Steam_FileRead(S(0), &text))
        T(text);
    else
        RValue_SetString(result, nullptr);
}

// The service test stands first in the condition, so the language is not asked for while the
// service is down. The argument declared in the table is not read.
void F_SteamCurrentGameLanguage(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string text;
    if (g_bSteamInitialised && Steam_CurrentGameLanguage(&text))
        T(text);
    else
        RValue_SetString(result, nullptr);
}

// The store gives one text with the language names separated by commas, and it is passed on
// unsplit.
void F_SteamAvailableLanguages(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string text;
    if (g_bSteamInitialised && Steam_AvailableLanguages(&text))
        T(text);
    else
        RValue_SetString(result, nullptr);
}

// The texts of the string elements of the array's first row, in order.
void F_SteamUgcSetItemTags(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Down(result)) return;
    const uint64_t update = U64(0);
    // The vector holds pointers into the game's own strings, good for the one call below and not
    // meant to be kept longer.
    std::vector<const char*> tags;
    const RValue* a = &args[1];
    // Anything but an array with at least one row leaves the list empty, and the call is still
    // made with no tags.
    if (RValue_IsArray(a) && a->pRefArray != nullptr && a->pRefArray->rowCount > 0 && a->pRefArray->rows != nullptr) {
        // The row's items are laid out like an argument list, so the usual reader works on them by
        // index. From "rpg", 5, "co-op" the number is skipped and two tags remain.
        const RefArrayRow& row = a->pRefArray->rows[0];
        for (int32_t i = 0; i < row.length; ++i)
            if (RValue_Kind(&row.items[i]) == VALUE_STRING) tags.push_back(Argument_GetString(row.items, i));
    }
    R(Steam_UGCSetItemTags(update, tags));
}

void F_SteamIsOverlayEnabled(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsOverlayEnabled());
}

// Reports the state last seen by the overlay callback, not a fresh query, so a change shows after
// the callback has been delivered.
void F_SteamIsOverlayActivated(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsOverlayActivated());
}

// A name is a string, so the answer while the service is down is a null text and not -1.
void F_SteamGetPersonaName(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetString(result, nullptr);
        return;
    }
    T(Steam_GetPersonaName());
}

// The store keeps one cloud switch for the application and another for the user's account; files
// sync when both are on, so a game asks for the two separately.
void F_SteamIsCloudEnabledForApp(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsCloudEnabledForApp());
}

void F_SteamIsCloudEnabledForAccount(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsCloudEnabledForAccount());
}

// Differs from steam_file_exists: a file can exist in the store's local storage without being kept
// in the cloud.
void F_SteamFilePersisted(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FilePersisted(S(0)));
}

// An answer of 0 can also mean that the storage interface is missing, while -1 is kept for a
// service that is down.
void F_SteamGetQuotaTotal(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetQuotaTotal());
}

void F_SteamGetQuotaFree(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetQuotaFree());
}

// The cloud name comes first and the local file second. The local one is looked up on the save
// side before the bundle side.
void F_SteamFileWriteFile(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FileWriteFile(S(0), S(1)));
}

void F_SteamFileDelete(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FileDelete(S(0)));
}

void F_SteamFileExists(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FileExists(S(0)));
}

// A missing storage interface gives 0, so 0 alone does not prove that the file is there and empty.
void F_SteamFileSize(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FileSize(S(0)));
}

// The file must already be in the cloud storage and the user logged on, otherwise the answer is 0
// and the log says why.
void F_SteamFileShare(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_FileShare(S(0)));
}

// The arguments are file, preview, title and description; an empty preview text publishes without
// one. An answer of 1 comes before the uploads finish, and the result of the publish is written to
// the log.
void F_SteamPublishWorkshopFile(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_PublishWorkshopFile(S(0), S(1), S(2), S(3)));
}

// The call clears the request it reports, so a game should ask once per step and keep the answer;
// a second call would see 0.
void F_SteamIsScreenshotRequested(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsScreenshotRequested());
}

// Here -1 covers a service that is down, a file not found and a missing screenshot interface
// alike.
void F_SteamSendScreenshot(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_SendScreenshot(S(0), I(1), I(2)));
}

void F_SteamIsUserLoggedOn(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_IsUserLoggedOn());
}

// Both answers are 64-bit integers, so the type is the same in either state and the id keeps all
// its digits; 0 means there is no user interface.
void F_SteamGetUserSteamId(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetInt64(result, -1);
        return;
    }
    L(Steam_GetUserSteamId());
}

// The shells for opening a page, a user dialog or a store page answer 0 while the service is down,
// unlike steam_activate_overlay with its -1.
void F_SteamActivateOverlayBrowser(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    R(Steam_ActivateOverlayBrowser(S(0)));
}

// The user id goes through the 64-bit reader, since reading it as a 32-bit integer could not hold
// it.
void F_SteamActivateOverlayUser(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    R(Steam_ActivateOverlayUser(S(0), U64(1)));
}

void F_SteamActivateOverlayStore(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    R(Steam_ActivateOverlayStore(I(0)));
}

// The answer is a request id to compare with the "id" entry of a later event. It is 0 while the
// service is down.
void F_SteamGetUserPersonaName(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    R(Steam_GetUserPersonaName(U64(0)));
}

void F_SteamSetAchievement(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_SetAchievement(S(0)));
}

void F_SteamGetAchievement(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetAchievement(S(0)));
}

void F_SteamClearAchievement(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_ClearAchievement(S(0)));
}

void F_SteamSetStatInt(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_SetStatInt(S(0), I(1)));
}

void F_SteamSetStatFloat(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_SetStatFloat(S(0), static_cast<float>(I(1))));
}

// Both numbers are read as reals, so a session value such as 0.5 is not cut to a whole number
// before the call.
void F_SteamSetStatAvgRate(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_SetStatAvgRate(S(0), D(1), D(2)));
}

void F_SteamGetStatInt(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetStatInt(S(0)));
}

void F_SteamGetStatFloat(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetStatFloat(S(0)));
}

void F_SteamGetStatAvgRate(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetStatFloat(S(0)));
}

// Shares its worker with the next shell. The flag makes the difference: false resets the stats and
// leaves the achievements alone.
void F_SteamResetAllStats(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    Steam_ResetAllStats(false);
}

// With true the reset takes the achievements along with the stats.
void F_SteamResetAllStatsAchievements(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    Steam_ResetAllStats(true);
}

// The answer has three cases for a caller: -1 while the service is down, otherwise whatever
// Steam_StatsReady reports.
void F_SteamStatsReady(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_StatsReady());
}

void F_SteamCreateLeaderboard(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_CreateLeaderboard(S(0), I(1), I(2)));
}

// Without a third argument from the game, -1 fills the place where steam_upload_score_buffer
// passes its own.
void F_SteamUploadScore(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UploadScore(S(0), I(1), -1));
}

// The second parameter selects the kind of request: 1 is the range around the user, 0 the global
// ranking and 2 the friends. The game's two numbers bound the range.
void F_SteamDownloadScoresAroundUser(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_DownloadScores(S(0), 1, I(1), I(2)));
}

void F_SteamDownloadScores(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_DownloadScores(S(0), 0, I(1), I(2)));
}

// The game gives no range here, so 0 and 0 fill the two places; a friends request covers all
// friends on the board.
void F_SteamDownloadFriendsScores(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_DownloadScores(S(0), 2, 0, 0));
}

// Same worker as steam_upload_score, with the game's third argument in place of the -1.
void F_SteamUploadScoreBuffer(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UploadScore(S(0), I(1), I(2)));
}

void F_SteamGetAppId(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetAppId());
}

// The low half of the steam id; it fits a real exactly, whereas the full id needs a 64-bit
// integer.
void F_SteamGetUserAccountId(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_GetUserAccountId());
}

void F_SteamUgcDownload(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCDownload(U64(0), S(1)));
}

void F_SteamUgcCreateItem(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCCreateItem(I(0), I(1)));
}

// First step of changing a workshop item. The answer is a 64-bit update handle, which the set
// calls and the submit call take as their first argument; while the service is down the answer is
// a real 0.
void F_SteamUgcStartItemUpdate(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetReal(result, 0.0);
        return;
    }
    L(Steam_UGCStartItemUpdate(I(0), U64(1)));
}

// The set calls work on an update handle, not on an item id, and belong between the start and the
// submit.
void F_SteamUgcSetItemTitle(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSetItemTitle(U64(0), S(1)));
}

void F_SteamUgcSetItemDescription(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSetItemDescription(U64(0), S(1)));
}

// The visibility is a whole number passed through as it is, with no range check in this shell.
void F_SteamUgcSetItemVisibility(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSetItemVisibility(U64(0), I(1)));
}

// The folder text is handed over unresolved; this shell does no path lookup of its own.
void F_SteamUgcSetItemContent(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSetItemContent(U64(0), S(1)));
}

void F_SteamUgcSetItemPreview(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSetItemPreview(U64(0), S(1)));
}

// Closes the sequence of start, set and submit. What was set on the handle reaches the store with
// this step, so it must come last.
void F_SteamUgcSubmitItemUpdate(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSubmitItemUpdate(U64(0), S(1)));
}

// Takes the update handle, so it has a meaning for an update that has been started, not for an
// item id.
void F_SteamUgcGetItemUpdateProgress(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCGetItemUpdateProgress(U64(0), I(1)));
}

// This and the unsubscribe call take the id of the published item itself, read in 64 bits.
void F_SteamUgcSubscribeItem(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSubscribeItem(U64(0)));
}

void F_SteamUgcUnsubscribeItem(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCUnsubscribeItem(U64(0)));
}

void F_SteamUgcNumSubscribedItems(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCNumSubscribedItems());
}

// The count from steam_ugc_num_subscribed_items is a separate call, so the two answers can differ
// if a subscription changes in between.
void F_SteamUgcGetSubscribedItems(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCGetSubscribedItems(I(0)));
}

void F_SteamUgcGetItemInstallInfo(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCGetItemInstallInfo(U64(0), I(1)));
}

void F_SteamUgcGetItemUpdateInfo(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCGetItemUpdateInfo(U64(0), I(1)));
}

void F_SteamUgcRequestItemDetails(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCRequestItemDetails(U64(0), I(1)));
}

// The first step of a query. The handle is a 64-bit integer, and so is the -1 given while the
// service is down; read back through U64 that -1 has all bits set, which is the store's invalid
// query handle.
void F_SteamUgcCreateQueryUser(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetInt64(result, -1);
        return;
    }
    L(Steam_UGCCreateQueryUser(I(0), I(1), I(2), I(3)));
}

// The long form reads seven numbers where the short one reads four, and answers the same kind of
// handle, so the same query calls follow it.
void F_SteamUgcCreateQueryUserEx(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetInt64(result, -1);
        return;
    }
    L(Steam_UGCCreateQueryUserEx(I(0), I(1), I(2), I(3), I(4), I(5), I(6)));
}

// Needs no user, hence three numbers against the four of the user query; the handle is used in the
// same way.
void F_SteamUgcCreateQueryAll(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetInt64(result, -1);
        return;
    }
    L(Steam_UGCCreateQueryAll(I(0), I(1), I(2)));
}

// Reads five numbers, 0 to 4, which matches the count in its table row; a change in one needs the
// other changed too.
void F_SteamUgcCreateQueryAllEx(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (!g_bSteamInitialised) {
        RValue_SetInt64(result, -1);
        return;
    }
    L(Steam_UGCCreateQueryAllEx(I(0), I(1), I(2), I(3), I(4)));
}

// The query options share one worker, Steam_UGCQuerySet, which takes the kind, the handle, a text
// and a number. An option with a text passes 0 as the number.
void F_SteamUgcQuerySetCloudFilenameFilter(RValue* result, CInstance*, CInstance*, int32_t,
                                           [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_CLOUD_FILENAME_FILTER, U64(0), S(1), 0));
}

// An option with a number passes a null text, so the worker must not read the text for this kind.
void F_SteamUgcQuerySetMatchAnyTag(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_MATCH_ANY_TAG, U64(0), nullptr, I(1)));
}

void F_SteamUgcQuerySetSearchText(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_SEARCH_TEXT, U64(0), S(1), 0));
}

// The number is a count of days and goes through unchecked.
void F_SteamUgcQuerySetRankedByTrendDays(RValue* result, CInstance*, CInstance*, int32_t,
                                         [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_RANKED_BY_TREND_DAYS, U64(0), nullptr, I(1)));
}

// Carries one tag per call, so a query that needs two tags takes two calls before it is sent.
void F_SteamUgcQueryAddRequiredTag(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_ADD_REQUIRED_TAG, U64(0), S(1), 0));
}

void F_SteamUgcQueryAddExcludedTag(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_ADD_EXCLUDED_TAG, U64(0), S(1), 0));
}

// The on or off switch arrives as a whole number, as it does for the total-only option.
void F_SteamUgcQuerySetReturnLongDescription(RValue* result, CInstance*, CInstance*, int32_t,
                                             [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_RETURN_LONG_DESCRIPTION, U64(0), nullptr, I(1)));
}

void F_SteamUgcQuerySetReturnTotalOnly(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_RETURN_TOTAL_ONLY, U64(0), nullptr, I(1)));
}

// Like the other options it has to be set on the handle before steam_ugc_send_query, since the
// store takes a query's settings as they stand when it is sent.
void F_SteamUgcQuerySetAllowCachedResponse(RValue* result, CInstance*, CInstance*, int32_t,
                                           [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCQuerySet(QUERY_ALLOW_CACHED_RESPONSE, U64(0), nullptr, I(1)));
}

// Last step of create, set and send. It takes the handle that one of the four create calls
// answered.
void F_SteamUgcSendQuery(RValue* result, CInstance*, CInstance*, int32_t, [[maybe_unused]] RValue* args) {
    if (Down(result)) return;
    R(Steam_UGCSendQuery(U64(0)));
}

#undef S
#undef I
#undef D
#undef U64
#undef R
#undef L
#undef T

// Each row holds the name, the shell and its argument count. The shells read args without looking
// at the count they are given, so a row must declare at least as many as the highest index used:
// steam_file_write reads index 2 and declares 3.
const BuiltinRegistration kSteamFunctions[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_ugc_download", F_SteamUgcDownload, 2},
    {"steam_ugc_create_item", F_SteamUgcCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2},
    {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2},
    {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2},
    {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2},
    {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 2},
    {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2},
    {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2},
    {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQuerySetCloudFilenameFilter, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamUgcQuerySetMatchAnyTag, 2},
    {"steam_ugc_query_set_search_text", F_SteamUgcQuerySetSearchText, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQuerySetRankedByTrendDays, 2},
    {"steam_ugc_query_add_required_tag", F_SteamUgcQueryAddRequiredTag, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryAddExcludedTag, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamUgcQuerySetReturnLongDescription, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamUgcQuerySetReturnTotalOnly, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQuerySetAllowCachedResponse, 2},
    {"steam_ugc_send_query", F_SteamUgcSendQuery, 1},
};
// Stops the build when a row is added or lost without this number being changed along with it.
static_assert(sizeof kSteamFunctions / sizeof kSteamFunctions[0] == 80);

}  // namespace

// The service starts first, and its outcome is not tested here: the names are registered either
// way, and the shells look at g_bSteamInitialised on every call.
void InitSteamFunctions() {
    Steam_Init();
    Function_AddFamily(kSteamFunctions, sizeof kSteamFunctions / sizeof kSteamFunctions[0]);
}
