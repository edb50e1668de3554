// The store service's client library through the real runner: when the service starts (the
// game's app id), where the app-id file and the library are looked for, what counts as a library
// of ours, the lines of each failed start, and every built-in's answer while the service is down.
#include <gtest/gtest.h>

#include <filesystem>

#include "Store_Support.h"

using namespace e2e;
using store_test::StoreGame;

namespace {

// A plain, case-sensitive substring search. An empty part is found in any text, so a check with
// one proves nothing. A part may hold several lines, and then one call also pins that they follow
// each other with nothing between them.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every built-in of the family with as many arguments as it declares (zeros: none is read while
// the service is down, but the overlay's index), and the answer each gives then: its value and
// whether it is a text or a 64-bit integer.
struct Down {
    const char* name;
    // DownCode pushes exactly this many zeros and passes the same number to the call, so the two
    // cannot differ within a row.
    int argc;
    // The printed form without its line break, which DownCode adds. An empty string here means
    // that an empty line is printed.
    const char* shown;
    char kind;  // 'r' real, 's' text, 'l' int64
};
// The order of the rows is the order of the calls in the game, and the output is compared as one
// text. A row may move freely, because code and expected text are both built from this table.
const Down kDown[] = {
    {"steam_activate_overlay", 1, "-1", 'r'},
    {"steam_is_overlay_enabled", 0, "-1", 'r'},
    {"steam_is_overlay_activated", 0, "-1", 'r'},
    {"steam_get_persona_name", 0, "", 's'},
    {"steam_initialised", 0, "0", 'r'},
    {"steam_is_cloud_enabled_for_app", 0, "-1", 'r'},
    {"steam_is_cloud_enabled_for_account", 0, "-1", 'r'},
    {"steam_file_persisted", 1, "-1", 'r'},
    {"steam_get_quota_total", 0, "-1", 'r'},
    {"steam_get_quota_free", 0, "-1", 'r'},
    {"steam_file_write", 3, "-1", 'r'},
    {"steam_file_write_file", 2, "-1", 'r'},
    {"steam_file_read", 1, "", 's'},
    {"steam_file_delete", 1, "-1", 'r'},
    {"steam_file_exists", 1, "-1", 'r'},
    {"steam_file_size", 1, "-1", 'r'},
    {"steam_file_share", 1, "-1", 'r'},
    {"steam_publish_workshop_file", 4, "-1", 'r'},
    {"steam_is_screenshot_requested", 0, "-1", 'r'},
    {"steam_send_screenshot", 3, "-1", 'r'},
    {"steam_is_user_logged_on", 0, "-1", 'r'},
    {"steam_get_user_steam_id", 0, "-1", 'l'},
    {"steam_current_game_language", 1, "", 's'},
    {"steam_available_languages", 1, "", 's'},
    {"steam_activate_overlay_browser", 1, "0", 'r'},
    {"steam_activate_overlay_user", 2, "0", 'r'},
    {"steam_activate_overlay_store", 1, "0", 'r'},
    {"steam_get_user_persona_name", 1, "0", 'r'},
    {"steam_set_achievement", 1, "-1", 'r'},
    {"steam_get_achievement", 1, "-1", 'r'},
    {"steam_clear_achievement", 1, "-1", 'r'},
    {"steam_set_stat_int", 2, "-1", 'r'},
    {"steam_set_stat_float", 2, "-1", 'r'},
    {"steam_set_stat_avg_rate", 3, "-1", 'r'},
    {"steam_get_stat_int", 1, "-1", 'r'},
    {"steam_get_stat_float", 1, "-1", 'r'},
    {"steam_get_stat_avg_rate", 1, "-1", 'r'},
    {"steam_reset_all_stats", 0, "0", 'r'},
    {"steam_reset_all_stats_achievements", 0, "0", 'r'},
    {"steam_stats_ready", 0, "-1", 'r'},
    {"steam_create_leaderboard", 3, "-1", 'r'},
    {"steam_upload_score", 2, "-1", 'r'},
    {"steam_download_scores_around_user", 3, "-1", 'r'},
    {"steam_download_scores", 3, "-1", 'r'},
    {"steam_download_friends_scores", 1, "-1", 'r'},
    {"steam_upload_score_buffer", 3, "-1", 'r'},
    {"steam_get_app_id", 0, "-1", 'r'},
    {"steam_get_user_account_id", 0, "-1", 'r'},
    {"steam_ugc_download", 2, "-1", 'r'},
    {"steam_ugc_create_item", 2, "-1", 'r'},
    {"steam_ugc_start_item_update", 2, "0", 'r'},
    {"steam_ugc_set_item_title", 2, "-1", 'r'},
    {"steam_ugc_set_item_description", 2, "-1", 'r'},
    {"steam_ugc_set_item_visibility", 2, "-1", 'r'},
    {"steam_ugc_set_item_tags", 2, "-1", 'r'},
    {"steam_ugc_set_item_content", 2, "-1", 'r'},
    {"steam_ugc_set_item_preview", 2, "-1", 'r'},
    {"steam_ugc_submit_item_update", 2, "-1", 'r'},
    {"steam_ugc_get_item_update_progress", 2, "-1", 'r'},
    {"steam_ugc_subscribe_item", 1, "-1", 'r'},
    {"steam_ugc_unsubscribe_item", 1, "-1", 'r'},
    {"steam_ugc_num_subscribed_items", 0, "-1", 'r'},
    {"steam_ugc_get_subscribed_items", 1, "-1", 'r'},
    {"steam_ugc_get_item_install_info", 2, "-1", 'r'},
    {"steam_ugc_get_item_update_info", 2, "-1", 'r'},
    {"steam_ugc_request_item_details", 2, "-1", 'r'},
    {"steam_ugc_create_query_user", 4, "-1", 'l'},
    {"steam_ugc_create_query_user_ex", 7, "-1", 'l'},
    {"steam_ugc_create_query_all", 3, "-1", 'l'},
    {"steam_ugc_create_query_all_ex", 5, "-1", 'l'},
    {"steam_ugc_query_set_cloud_filename_filter", 2, "-1", 'r'},
    {"steam_ugc_query_set_match_any_tag", 2, "-1", 'r'},
    {"steam_ugc_query_set_search_text", 2, "-1", 'r'},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, "-1", 'r'},
    {"steam_ugc_query_add_required_tag", 2, "-1", 'r'},
    {"steam_ugc_query_add_excluded_tag", 2, "-1", 'r'},
    {"steam_ugc_query_set_return_long_description", 2, "-1", 'r'},
    {"steam_ugc_query_set_return_total_only", 2, "-1", 'r'},
    {"steam_ugc_query_set_allow_cached_response", 2, "-1", 'r'},
    {"steam_ugc_send_query", 1, "-1", 'r'},
};
// Pins the number of rows, so that one lost or added by accident stops the build. Whoever adds a
// built-in on purpose raises the number with it.
static_assert(sizeof kDown / sizeof kDown[0] == 80);

// Code printing each row's answer and its kind; the text it should print.
std::string DownCode(std::string* expected) {
    // The expected text is appended to what the caller's string already holds, so the caller has
    // to pass an empty one.
    std::string code;
    for (const Down& d : kDown) {
        std::string call;
        // The arguments go on the stack before the call. For steam_file_write this gives three
        // pushes of 0, then "call.i steam_file_write 3".
        for (int i = 0; i < d.argc; ++i) call += Num(0);
        call += "    call.i " + std::string(d.name) + " " + std::to_string(d.argc) + "\n";
        // The text of the call is pasted in three times for each row: here to print the value,
        // then inside is_string and is_int64. The built-in therefore runs three times, and its
        // value is compared only for the first.
        code += Show(call);
        // Three lines per row tell apart answers that print alike. The real -1 of steam_get_app_id
        // gives "-1", "0", "0", while the 64-bit -1 of steam_get_user_steam_id gives "-1", "0",
        // "1".
        code += Show(Call("is_string", {call})) + Show(Call("is_int64", {call}));
        *expected +=
            std::string(d.shown) + "\n" + (d.kind == 's' ? "1" : "0") + "\n" + (d.kind == 'l' ? "1" : "0") + "\n";
    }
    return code;
}

TEST(StoreLibrary, AppIdZeroLoadsAndWritesNothing) {
    StoreGame g;
    std::string expected;
    // Built in a statement of its own because it also fills expected, which the comparison below
    // reads.
    const std::string code = DownCode(&expected);
    const runner_test::GameRun r = g.Run(code, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_FALSE(std::filesystem::exists(g.AppIdFile()));
    EXPECT_EQ(g.Log(), "") << "the library beside the game was never loaded";
    EXPECT_FALSE(Has(g.folder.RunnerLog(), "Steam_Init"));
}

TEST(StoreLibrary, NoLibraryWritesTheIdAndEveryBuiltinAnswersDown) {
    // An empty library name makes StoreGame copy nothing. The id is a usable 480, so the start is
    // tried and fails only at loading.
    StoreGame g("");
    std::string expected;
    const runner_test::GameRun r = g.Run(DownCode(&expected), 480);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // The file holds the bare digits, without a line break or a key in front.
    EXPECT_EQ(runner_test::ReadText(g.AppIdFile()), "480");
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log, "steamfile:" + g.AppIdFile() + "\n")) << log;
    // One text for all four lines, so their order counts too. The messages name steam_api.dll
    // although the file a StoreGame puts beside the game is steam_api.so.
    EXPECT_TRUE(Has(log,
                    "Steam_Init\nERROR: Failed to load steam_api.dll error 126\n"
                    "Failed LoadSteamLib() call: Error loading steam_api.dll\n"
                    "SteamInit failed: Error loading steam_api.dll\n"))
        << log;
}

// A game file run from where games write (here another game's save area) starts without the
// library beside it, as if there were none: a game could have written it there.
TEST(StoreLibrary, NoLibraryFromWhereGamesWrite) {
    // The library is copied next to the game file inside this subfolder, so it is present. Only
    // the place can explain that it is not loaded.
    StoreGame g(KORVANE_TEST_STORELIB, runner_test::GameSubfolder{"xdg/korvane/Writer"});
    g.Fixture("{}");
    const runner_test::GameRun r = g.Run(Show(Call("steam_initialised")) + Show(Call("steam_get_app_id")), 480);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Without the service steam_get_app_id answers -1, not the 480 from the game's header.
    EXPECT_EQ(r.out, "0\n-1\n");
    EXPECT_EQ(g.Log(), "") << "the library beside the game was never loaded";
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log,
                    "ERROR: Failed to load steam_api.dll error 126\n"
                    "Failed LoadSteamLib() call: Error loading steam_api.dll\n"))
        << log;
}

TEST(StoreLibrary, FailedStartsAndTheirLines) {
    struct Case {
        const char* what;
        std::string library;
        int appId;
        std::string fixture;
        std::vector<std::string> lines;
        // Texts that must be absent from the log. They guard against a start that went further, or
        // complained about more, than the case allows.
        std::vector<std::string> notLines;
        bool fileWritten;
        std::string standInLog;  // what the stand-in logged, "*" for anything
    };
    const Case cases[] = {
        {"negative id",
         KORVANE_TEST_STORELIB,
         -480,
         "{\"init\": false}",
         {"Steam being initialised with appId 480\n", "SteamAPI_InitSafe() failed\n",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"},
         {"steamfile:"},
         false,
         "*"},
        {"one export missing",
         KORVANE_TEST_STORELIB_NOSHUTDOWN,
         480,
         "{}",
         {"ERROR: Failed to find function SteamAPI_Shutdown error 127\n",
          "Failed LoadSteamLib() call: Failed to find steam api functions\n",
          "SteamInit failed: Failed to find steam api functions\n"},
         {"Failed to find function SteamAPI_Init "},
         true,
         "KorvaneStore_InterfaceVersion\n"},
        {"no version export",
         KORVANE_TEST_STORELIB_NOVERSION,
         480,
         "{}",
         {"ERROR: Failed to load steam_api.dll error 193\n", "SteamInit failed: Error loading steam_api.dll\n"},
         {},
         true,
         ""},
        {"another version",
         KORVANE_TEST_STORELIB,
         480,
         "{\"interface_version\": 2}",
         {"ERROR: Failed to load steam_api.dll error 193\n"},
         {},
         true,
         "KorvaneStore_InterfaceVersion\n"},
    };
    // Every case gets a StoreGame of its own, so an app-id file or a call log from one case cannot
    // decide the next.
    for (const Case& c : cases) {
        // The loop shares its checks between the cases, so a failure needs the name of the case
        // beside it.
        SCOPED_TRACE(c.what);
        StoreGame g(c.library);
        g.Fixture(c.fixture);
        const runner_test::GameRun r = g.Run(Show(Call("steam_initialised")) + Show(Call("steam_get_app_id")), c.appId);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "0\n-1\n");
        const std::string log = g.folder.RunnerLog();
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
        for (const std::string& line : c.notLines) EXPECT_FALSE(Has(log, line)) << line;
        EXPECT_EQ(std::filesystem::exists(g.AppIdFile()), c.fileWritten);
        if (c.standInLog != "*") {
            EXPECT_EQ(g.Log(), c.standInLog);
        }
    }
}

TEST(StoreLibrary, StartsFetchesTheEightInterfacesAndEndsAtShutdown) {
    StoreGame g;
    g.Fixture("{}");
    const runner_test::GameRun r = g.Run(Show(Call("steam_initialised")) + Show(Call("steam_get_app_id")), 480);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n480\n");
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log,
                    "Steam_Init\nSteam - SteamAPI_InitSafe\nSteam - SteamClient()->SetWarningMessageHook()\n"
                    "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\n"
                    "Steam - Steam_Screenshots_Init()\nSteam - Steam_Friends_Init()\nSteam - Steam_UGC_Init()\n"))
        << log;
    // The first message ends without a line break, so "Steam_Init" follows "true" directly. The
    // expected text keeps that join.
    EXPECT_TRUE(Has(log, "g_bSteamInitialised being set to trueSteam_Init\nLoadSteamLib and _steamInit both ok\n"))
        << log;
    EXPECT_TRUE(Has(log, "Steam_Shutdown\n")) << log;
    const std::string calls = g.Log();
    // The interfaces used, in the client's order, and no other.
    size_t at = 0;
    // Each search begins where the last one matched, so a fetch out of order is not found. After a
    // miss the position stays, and the remaining names are still checked. The version belongs to
    // each text, which keeps "GetUser" from matching "GetUserStats".
    for (const char* want :
         {"GetUser SteamUser018", "GetFriends SteamFriends015", "GetUtils SteamUtils007",
          "GetUserStats STEAMUSERSTATS_INTERFACE_VERSION011", "GetApps STEAMAPPS_INTERFACE_VERSION007",
          "GetRemoteStorage STEAMREMOTESTORAGE_INTERFACE_VERSION013",
          "GetScreenshots STEAMSCREENSHOTS_INTERFACE_VERSION002", "GetUGC STEAMUGC_INTERFACE_VERSION007"}) {
        const size_t next = calls.find(want, at);
        EXPECT_NE(next, std::string::npos) << want << "\n" << calls;
        if (next != std::string::npos) at = next;
    }
    // Counts the lines that begin with "Get" and takes away those of ordinary calls, such as
    // GetSteamID, which leaves the fetches. The leading line break ties each match to the start of
    // a line. If the client makes a new call beginning with "Get", it has to be subtracted here as
    // well.
    EXPECT_EQ(CountOf(calls, "\nGet") - CountOf(calls, "\nGetSteamID") - CountOf(calls, "\nGetNum") -
                  CountOf(calls, "\nGetSubscribed") - CountOf(calls, "\nGetItem"),
              8)
        << calls;
    // Every holder is gone from the library before it shuts down.
    EXPECT_TRUE(Has(calls, "SteamAPI_Shutdown\nstill registered 0\n")) << calls;
}

// A version the library does not offer leaves that interface and the ones after it unfetched;
// the start goes on.
TEST(StoreLibrary, AnInterfaceNotOfferedDoesNotStopTheStart) {
    StoreGame g;
    // Only the first two interfaces in the fetch order are offered, so the third, SteamUtils007,
    // is the one that stops the fetching.
    g.Fixture("{\"versions\": [\"SteamUser018\", \"SteamFriends015\"]}");
    const runner_test::GameRun r =
        g.Run(Show(Call("steam_initialised")) + Show(Call("steam_get_persona_name")) + Show(Call("steam_get_app_id")) +
                  Show(Call("steam_is_overlay_enabled")) + Show(Call("steam_ugc_num_subscribed_items")),
              480);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The persona name still works because the friends interface was fetched. The other three
    // answer 0 rather than the -1 they give while the service is down, since the start itself
    // succeeded.
    EXPECT_EQ(r.out, "1\nPlayer\n0\n0\n0\n");
    EXPECT_TRUE(Has(g.folder.RunnerLog(), "SteamUGC is NULL, stopping init\n"));
    EXPECT_FALSE(Has(g.Log(), "GetUserStats")) << "the fetch stops at the first one missing";
}

}  // namespace
