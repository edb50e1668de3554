/*
 * Keeps achievement posts in a list that is written whole to a save file whenever a post is added,
 * removed or moved, and hands them to the service hooks one at a time. Achievement_Init comes
 * first, then Achievement_LoadCache, since the former empties the queue. After that
 * Achievement_SendNext runs a small state machine: it posts the head, waits until
 * Achievement_SetState reports sent or failed, then removes the post or moves it to the tail. One
 * mutex covers the queue's loading, changes, saves and copies. The script built-ins at the end
 * check or read arguments and never touch the queue.
 */
#include "services/Achievement_Queue.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Mutex.h"
#include "services/Platform_Queries.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <cstring>
#include <list>
#include <mutex>

// Both hooks start null, and the sender tests each before calling it.
AchievementServiceHooks g_AchievementService = {};

namespace {

struct Post {
    int32_t kind;
    std::string name;
    int32_t value;
};

// A list, because s_current must stay valid while other posts are appended behind it or the post
// itself is moved to the tail.
std::list<Post> s_queue;
std::list<Post>::iterator s_current;
// s_current may be used only while this is true.
bool s_hasCurrent = false;
int32_t s_state = kAchievementReady;
// Calls of Achievement_SendNext still to be waited out in the pausing state.
int32_t s_pause = 0;
bool s_available = false;
// True while the queue holds changes that the file does not; only a successful write clears it.
bool s_dirty = false;
Mutex* s_lock = nullptr;
std::once_flag s_lockOnce;

// Created on first use, exactly once even when threads race for it, and kept for the life of the
// process.
Mutex& Lock() {
    std::call_once(s_lockOnce, [] { s_lock = new Mutex("comsachievementcache"); });
    return *s_lock;
}

// Lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00. The unsigned copy
// makes the shifts well defined for negative values too.
void PutInt32(std::string& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Erasing ends the life of s_current, so the flag is dropped with it; a second call does nothing.
void RemoveCurrent() {
    if (!s_hasCurrent) return;
    s_queue.erase(s_current);
    s_hasCurrent = false;
    s_dirty = true;
}

}  // namespace

std::string Achievement_CacheName() { return std::string(Platform_GetUserPrefix()) + "achievementcache.dat"; }

void Achievement_Init() {
    Lock();
    s_queue.clear();
    s_hasCurrent = false;
    s_state = kAchievementReady;
    s_pause = 0;
    s_dirty = false;
}

// For kind 1, name "ab" and value 5 a record takes 11 bytes: the name starts at 4, its length is
// 2, the value is at 7 and the next record at 11. Each length is tested before the read, and
// valueAt never exceeds size, so the subtractions cannot wrap.
std::vector<AchievementPostView> Achievement_ParseCache(const uint8_t* bytes, size_t size) {
    std::vector<AchievementPostView> posts;
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) break;
        const int32_t kind = GetInt32(bytes + at);
        const size_t nameAt = at + 4;
        const void* end = std::memchr(bytes + nameAt, 0, size - nameAt);
        if (end == nullptr) break;
        const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(end) - (bytes + nameAt));
        const size_t valueAt = nameAt + nameLength + 1;
        if (size - valueAt < 4) break;
        posts.push_back({kind, std::string(reinterpret_cast<const char*>(bytes + nameAt), nameLength),
                         GetInt32(bytes + valueAt)});
        at = valueAt + 4;
    }
    return posts;
}

namespace {

// The caller holds the lock and does the saving. A null name is stored as empty text. The queue
// can reach 2049 posts; the next one is refused and leaves s_dirty as it was.
bool Append(int32_t kind, const char* name, int32_t value) {
    if (static_cast<int32_t>(s_queue.size()) >= kAchievementQueueLimit) return false;
    s_queue.push_back(Post{kind, name != nullptr ? name : "", value});
    s_dirty = true;
    return true;
}

// The caller must hold the lock. If the write fails, s_dirty stays set, so
// Achievement_SaveIfChanged will try again.
void SaveLocked() {
    std::string bytes;
    for (const Post& p : s_queue) {
        PutInt32(bytes, p.kind);
        bytes.append(p.name.c_str(), std::strlen(p.name.c_str()));
        bytes.push_back('\0');
        PutInt32(bytes, p.value);
    }
    // An emptied queue leaves an empty file: posts already delivered are never sent again.
    if (LoadSave_WriteSaveFile(Achievement_CacheName().c_str(), bytes.data(), bytes.size())) s_dirty = false;
}

}  // namespace

void Achievement_LoadCache() {
    Mutex& lock = Lock();
    lock.Lock();
    // Loading into a queue that already has posts could add the same ones twice, so the file is
    // then left unread.
    if (s_queue.empty()) {
        int64_t size = 0;
        void* data = LoadSave_ReadSaveFile(Achievement_CacheName().c_str(), &size);
        if (data != nullptr) {
            const std::vector<AchievementPostView> posts =
                Achievement_ParseCache(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
            // The parsed posts own copies of their names, so the buffer can go before they are
            // appended.
            MEM_FREE(data);
            for (const AchievementPostView& p : posts) Append(p.kind, p.name.c_str(), p.value);
            SaveLocked();
        }
    }
    lock.Unlock();
}

void Achievement_Queue(int32_t kind, const char* name, int32_t value) {
    Mutex& lock = Lock();
    lock.Lock();
    if (Append(kind, name, value)) SaveLocked();
    lock.Unlock();
}

void Achievement_SaveCache() {
    Mutex& lock = Lock();
    lock.Lock();
    SaveLocked();
    lock.Unlock();
}

void Achievement_SaveIfChanged() {
    Mutex& lock = Lock();
    lock.Lock();
    if (s_dirty) SaveLocked();
    lock.Unlock();
}

void Achievement_SendNext() {
    if (!s_available) return;
    Mutex& lock = Lock();
    lock.Lock();
    // With an empty queue the state does not move either: a pause counts down only while a post is
    // waiting.
    if (s_queue.empty()) {
        lock.Unlock();
        return;
    }
    switch (s_state) {
    case kAchievementReady: {
        if (s_queue.empty()) break;
        s_current = s_queue.begin();
        s_hasCurrent = true;
        // Set before the hook is called, so that an answer given from inside the hook through
        // Achievement_SetState is not overwritten. The post stays in the queue, and in the file,
        // until it is reported sent.
        s_state = kAchievementSending;
        const Post& p = *s_current;
        if (p.kind == 1) {
            if (g_AchievementService.postAchievement != nullptr)
                g_AchievementService.postAchievement(p.kind, p.name.c_str(), p.value);
        } else if (p.kind == 2 || p.kind == 3) {
            if (g_AchievementService.postScore != nullptr) g_AchievementService.postScore(p.kind, p.name.c_str());
        } else {
            // No hook takes any other kind, so the post is dropped rather than left to block the
            // head of the queue.
            RemoveCurrent();
            SaveLocked();
            s_pause = 600;
            s_state = kAchievementPausing;
        }
        break;
    }
    case kAchievementSending: break;
    case kAchievementSent:
        // The post leaves the file only now: if the program ends while waiting for the answer, the
        // post is loaded and sent again at the next start.
        RemoveCurrent();
        SaveLocked();
        s_state = kAchievementReady;
        break;
    case kAchievementFailed:
        s_pause = 600;
        s_state = kAchievementPausing;
        // The failed post goes to the tail, so the others get their turn before it is tried again.
        // Splicing moves the node without copying it, and the save records the new order.
        if (s_hasCurrent) s_queue.splice(s_queue.end(), s_queue, s_current);
        SaveLocked();
        s_hasCurrent = false;
        break;
    case kAchievementPausing:
        // A pause of 600 takes 600 calls to reach 0; call 601 sets the ready state and call 602
        // sends.
        if (s_pause < 1)
            s_state = kAchievementReady;
        else
            --s_pause;
        break;
    default: break;
    }
    lock.Unlock();
}

void Achievement_SetAvailable(bool available) { s_available = available; }
bool Achievement_IsAvailable() { return s_available; }
// Only this, or Achievement_Init, leads out of the sending state. It takes no lock, so a hook can
// call it while Achievement_SendNext holds the mutex.
void Achievement_SetState(int32_t state) { s_state = state; }
int32_t Achievement_GetState() { return s_state; }

// Returns copies made under the lock, so the caller may keep them while the queue changes.
std::vector<AchievementPostView> Achievement_Posts() {
    Mutex& lock = Lock();
    lock.Lock();
    std::vector<AchievementPostView> out;
    for (const Post& p : s_queue) out.push_back({p.kind, p.name, p.value});
    lock.Unlock();
    return out;
}

// ---- built-ins ----

namespace {
bool NoArguments(int32_t argc) {
    if (argc == 0) return true;
    Code_Error("Illegal argument count", false);
    return false;
}
// (name text, value real), exactly two.
bool NameAndValue(int32_t argc, RValue* args) {
    // The count is tested first, because the type test reads both arguments.
    if (argc != 2) {
        Code_Error("Illegal argument count", false);
        return false;
    }
    if (!RValue_IsString(&args[0]) || !RValue_IsNumber(&args[1])) {
        Code_Error("Illegal argument type", false);
        return false;
    }
    return true;
}
}  // namespace

// The result is set before the check, so it is 0 even when the count is wrong.
void F_AchievementLogin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    RValue_SetReal(result, 0.0);
    NoArguments(argc);
}
void F_AchievementLogout(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    RValue_SetReal(result, 0.0);
    NoArguments(argc);
}
void F_AchievementAvailable(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    RValue_SetReal(result, 0.0);
    if (NoArguments(argc)) RValue_SetReal(result, s_available ? 1 : 0);
}
void F_AchievementPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    // A wrong count or type raises its error even when the service is unavailable; the number is
    // converted only when it is available.
    if (!NameAndValue(argc, args) || !s_available) return;
    Argument_GetFloat(args, 1);
}
void F_AchievementIncrement(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (!NameAndValue(argc, args) || !s_available) return;
    Argument_GetFloat(args, 1);
}
void F_AchievementPostScore(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (!NameAndValue(argc, args) || !s_available) return;
    Argument_GetInt32(args, 1);
}
void F_AchievementEvent(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    g_pRunnerLog->Output("Calling F_Vostrel_AchievementEvent\n");
}
namespace {
// Reads the arguments the service's hook takes, one letter each: 'r' a number, 's' a text, 'x'
// either (the kind given). A wrong kind is the converters' error; there is no hook to hand the
// values to here.
void ReadArguments(const char* kinds, int32_t argc, const RValue* args) {
    // Stops at the shorter of the two lengths: "srrr" with two arguments reads a text and a
    // number. Missing arguments raise no error, and extra ones are ignored.
    for (int32_t i = 0; kinds[i] != '\0' && i < argc; ++i) {
        const bool text = kinds[i] == 's' || (kinds[i] == 'x' && RValue_IsString(&args[i]));
        if (text)
            Argument_GetString(args, i);
        else
            Argument_GetReal(args, i);
    }
}
}  // namespace

// achievement_show (type, value): the value is a flag or an achievement's name.
void F_AchievementShow(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    ReadArguments("rx", argc, args);
}
// achievement_get_pic (user), achievement_get_info (user).
void F_AchievementUserQuery(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    ReadArguments("s", argc, args);
}
// achievement_load_leaderboard (name, first, last, filter).
void F_AchievementLoadLeaderboard(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    ReadArguments("srrr", argc, args);
}
// achievement_send_challenge (to, challenge, score, type, message).
void F_AchievementSendChallenge(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    ReadArguments("ssrrs", argc, args);
}
// achievement_show_challenge_notifications (in game, as notifications, remove completed).
void F_AchievementChallengeNotifications(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    ReadArguments("rrr", argc, args);
}
void F_AchievementNothing(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 0.0); }
