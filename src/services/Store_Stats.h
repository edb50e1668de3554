// The store's user statistics, achievements and leaderboards: stats set locally and stored by
// a deferred store once a step; leaderboards found by name, requests made before a leaderboard
// is known queued until it is; uploads and downloaded score lists reach the game as event 69.
#pragma once

#include <cstdint>
#include <string>

#include "host/Host_StoreClient.h"

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// The deferred store (after the library's callbacks).
void Steam_UserStats_StoreIfPending();

// Stats and achievements: 0 while the stats have not been received.
double Steam_SetAchievement(const char* name);
double Steam_GetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
double Steam_SetStatInt(const char* name, int32_t value);
double Steam_SetStatFloat(const char* name, float value);
double Steam_SetStatAvgRate(const char* name, double count, double seconds);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_ResetAllStats(bool achievementsToo);
double Steam_StatsReady();

// Leaderboards: 1 (create), the post id (upload), the request id (download); the failure
// answers when the user is not logged on.
double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
double Steam_UploadScore(const char* name, int32_t score, int32_t bufferId);
double Steam_DownloadScores(const char* name, int32_t kind, int32_t first, int32_t last);

// Downloaded scores as the game sees them.
constexpr int32_t kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardMaxDetails = 64;
struct LeaderboardDownload {
    uint64_t leaderboard = 0;
    std::string name;
    int32_t entryCount = 0;
    StoreLeaderboardEntry entries[kLeaderboardMaxEntries] = {};
    // Per entry: the kept detail count, then the details.
    int32_t details[kLeaderboardMaxEntries][kLeaderboardMaxDetails + 1] = {};
};
// The "entries" text of a download: JSON with each entry's persona name (personaName of its
// user; null gives ""), score, rank and, with details, their bytes in Base64. Counts beyond the
// limits are taken at the limits.
std::string Leaderboard_EntriesText(const LeaderboardDownload& download,
                                    const char* (*personaName)(void* context, uint64_t user), void* context);
// A persona name as a JSON string's contents: '"' and '\' escaped, control characters \u00XX.
void Leaderboard_AppendEscaped(std::string& out, const char* name);
