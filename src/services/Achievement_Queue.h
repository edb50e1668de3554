// The achievement posts that must not be lost: a queue mirrored in the save area's
// "<user prefix>achievementcache.dat", loaded at start, rewritten on every change and at
// shutdown, and a sender that hands one post at a time to the platform's achievement service
// and waits for its answer. The service is unavailable on this platform: the sender stays idle,
// and the achievement built-ins only check and read their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;

// The file's records, in queue order: kind (int32 little-endian), the name and a 0 byte, the
// value (int32 little-endian); no header.
constexpr int32_t kAchievementQueueLimit = 2049;

enum AchievementSendState : int32_t {
    kAchievementReady = 0,
    kAchievementSending = 1,
    kAchievementSent = 2,
    kAchievementFailed = 3,
    kAchievementPausing = 4,
};

// The service's side (a port with an achievement service fills it; null entries do nothing and
// answer false): a post of kind 1 with its value, and a score-type post (kinds 2 and 3).
struct AchievementServiceHooks {
    bool (*postAchievement)(int32_t kind, const char* name, int32_t value);
    bool (*postScore)(int32_t kind, const char* name);
};
extern AchievementServiceHooks g_AchievementService;

struct AchievementPostView {
    int32_t kind;
    std::string name;
    int32_t value;
};

// Creates the queue's lock (once) and empties the queue.
void Achievement_Init();
// Appends every whole record of the cache file when the queue is empty; a record cut short by
// the file's end is dropped. The file is then written once.
void Achievement_LoadCache();
// Appends a post at the tail and rewrites the file; beyond the limit the post is dropped.
void Achievement_Queue(int32_t kind, const char* name, int32_t value);
// Rewrites the file whole from the queue (an empty queue leaves an empty file).
void Achievement_SaveCache();
// The same only when the queue changed since the file was last written (at shutdown: a game
// that never queued a post leaves no file behind).
void Achievement_SaveIfChanged();
// The sender, once a step.
void Achievement_SendNext();
void Achievement_SetAvailable(bool available);
bool Achievement_IsAvailable();
void Achievement_SetState(int32_t state);
int32_t Achievement_GetState();
// The queue's posts, head first (for the tests and the debugger).
std::vector<AchievementPostView> Achievement_Posts();
// The file's name in the save area.
std::string Achievement_CacheName();
// The records of a file's bytes, whole records only.
std::vector<AchievementPostView> Achievement_ParseCache(const uint8_t* bytes, size_t size);

// The achievement built-ins (registered in the service family's order).
void F_AchievementLogin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementLogout(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementAvailable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementPost(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementIncrement(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementPostScore(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementEvent(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Built-ins that read their arguments (texts and numbers, a wrong kind an error) for the service's
// hook.
void F_AchievementShow(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementUserQuery(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementLoadLeaderboard(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementSendChallenge(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementChallengeNotifications(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AchievementNothing(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
