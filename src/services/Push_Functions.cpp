/*
 * Answers the push and tablet-shell built-ins with fixed values and keeps a locked, singly linked
 * list of push events. The two Init functions hand their tables to Function_AddFamily, which binds
 * the script names to three small handlers. Apart from that, Push_QueueEvent adds to the list and
 * Push_QueuedCount walks it. Both create the lock on first use, so neither depends on the
 * registration having run.
 */
#include "services/Push_Functions.h"

#include "foundation/Console.h"
#include "foundation/Mutex.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <mutex>
#include <string>

namespace {

// A list node, allocated by Push_QueueEvent; text is the node's own copy, so the caller's buffer
// may go away after queuing.
struct PushEvent {
    PushEvent* next;
    uint8_t flag;
    int32_t type;
    std::string text;
};

// Read and changed only while s_pushLock is held.
PushEvent* s_pushHead = nullptr;
Mutex* s_pushLock = nullptr;
std::once_flag s_pushInit;

void Push_Init() {
    // The lock pointer is null until this has run, so a function must call Push_Init before
    // locking. call_once makes threads that arrive together wait for the one Mutex.
    std::call_once(s_pushInit, [] { s_pushLock = new Mutex("PushQMutex"); });
}

void F_PushLocalNotification(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    g_pRunnerLog->Output("Push notification functionality not supported on this platform\n");
}

void F_PushAnswerMinusOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, -1.0); }

void F_TabletShell(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    g_pRunnerLog->Output("Windows8 functionality not supported\n");
}

// The number in a row is the argument count registered for the name; the handlers themselves
// ignore their arguments.
const BuiltinRegistration kPushFunctions[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushAnswerMinusOne, 1},
    {"push_get_next_local_notification", F_PushAnswerMinusOne, 1},
    {"push_cancel_local_notification", F_PushAnswerMinusOne, 1},
};
// Stops the build when a row is added or dropped without this count being changed too.
static_assert(sizeof kPushFunctions / sizeof kPushFunctions[0] == 4);

const BuiltinRegistration kTabletShellFunctions[] = {
    {"win8_livetile_tile_notification", F_TabletShell, 4},
    {"win8_livetile_tile_clear", F_TabletShell, 0},
    {"win8_livetile_badge_notification", F_TabletShell, 1},
    {"win8_livetile_badge_clear", F_TabletShell, 0},
    {"win8_livetile_queue_enable", F_TabletShell, 1},
    {"win8_appbar_enable", F_TabletShell, 1},
    {"win8_appbar_add_element", F_TabletShell, 6},
    {"win8_appbar_remove_element", F_TabletShell, 1},
    {"win8_share_image", F_TabletShell, 3},
    {"win8_share_screenshot", F_TabletShell, 2},
    {"win8_share_file", F_TabletShell, 3},
    {"win8_share_url", F_TabletShell, 3},
    {"win8_share_text", F_TabletShell, 3},
    {"win8_settingscharm_add_entry", F_TabletShell, 2},
    {"win8_settingscharm_add_html_entry", F_TabletShell, 3},
    {"win8_settingscharm_add_xaml_entry", F_TabletShell, 4},
    {"win8_settingscharm_set_xaml_property", F_TabletShell, 4},
    {"win8_settingscharm_get_xaml_property", F_TabletShell, 3},
    {"win8_settingscharm_remove_entry", F_TabletShell, 1},
    {"win8_search_enable", F_TabletShell, 1},
    {"win8_search_disable", F_TabletShell, 0},
    {"win8_search_add_suggestions", F_TabletShell, 1},
    {"win8_device_touchscreen_available", F_TabletShell, 0},
    {"win8_secondarytile_pin", F_TabletShell, 8},
    {"win8_secondarytile_delete", F_TabletShell, 1},
    {"win8_secondarytile_badge_notification", F_TabletShell, 2},
    {"win8_livetile_notification_begin", F_TabletShell, 1},
    {"win8_livetile_notification_secondary_begin", F_TabletShell, 2},
    {"win8_livetile_notification_expiry", F_TabletShell, 1},
    {"win8_livetile_notification_tag", F_TabletShell, 1},
    {"win8_livetile_notification_text_add", F_TabletShell, 1},
    {"win8_livetile_notification_image_add", F_TabletShell, 1},
    {"win8_livetile_notification_end", F_TabletShell, 0},
};
static_assert(sizeof kTabletShellFunctions / sizeof kTabletShellFunctions[0] == 33);

}  // namespace

void InitPushFunctions() {
    g_pRunnerLog->Output("InitPushFunctions...");
    Function_AddFamily(kPushFunctions, sizeof kPushFunctions / sizeof kPushFunctions[0]);
}

void InitWin8Functions() {
    Function_AddFamily(kTabletShellFunctions, sizeof kTabletShellFunctions / sizeof kTabletShellFunctions[0]);
}

void Push_QueueEvent(int32_t flag, int32_t type, const char* text) {
    // The node is built before the lock is taken, which keeps the allocation and text copy outside
    // the locked stretch. The flag is compared with 0 because a bare cast would turn 256 into 0.
    PushEvent* e = new PushEvent{nullptr, static_cast<uint8_t>(flag != 0 ? 1 : 0), type, text != nullptr ? text : ""};
    g_pRunnerLog->Output("Queue PushEvent: type=%d\n", type);
    Push_Init();
    s_pushLock->Lock();
    // The link to the old head must be set before the head moves, or the rest of the list is lost.
    // Queuing A, then B leaves B in front of A.
    e->next = s_pushHead;
    s_pushHead = e;
    s_pushLock->Unlock();
}

int32_t Push_QueuedCount() {
    Push_Init();
    s_pushLock->Lock();
    int32_t n = 0;
    // The count holds for the moment of the walk; another thread may queue an event as soon as the
    // lock is released.
    for (const PushEvent* e = s_pushHead; e != nullptr; e = e->next) ++n;
    s_pushLock->Unlock();
    return n;
}

void Push_Step() {}
