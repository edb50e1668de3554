/*
 * Keeps two separate records: a list of posted key messages waiting for delivery, and a table of
 * the keys now down. Posting leaves the table alone; it follows Host_NoteKey, which takes the
 * state of one key at a time.
 */
#include "host/Host_KeyQueue.h"

#include "host/Host_WindowInternal.h"

#include <SDL.h>

#include <vector>

namespace {
constexpr int kNumLock = 0x90;
struct PostedKey {
    int vk;
    bool down;
};
std::vector<PostedKey> s_posted;
bool s_down[256] = {};
}  // namespace

void Host_PostKey(int vk, bool down) {
    if (vk >= 0 && vk <= 255) s_posted.push_back({vk, down});
}

bool Host_KeyIsDown(int vk) { return vk >= 0 && vk <= 255 && s_down[vk]; }

bool Host_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void Host_SetNumLock(bool on) {
    const SDL_Keymod mod = SDL_GetModState();
    // SDL_SetModState replaces the whole modifier state, so the other bits are carried over.
    SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
    Host_PostKey(kNumLock, true);
    Host_PostKey(kNumLock, false);
}

void Host_KeysReset() {
    // Messages not yet delivered are dropped too.
    s_posted.clear();
    for (bool& d : s_down) d = false;
}

void Host_NoteKey(int vk, bool down) {
    if (vk >= 0 && vk <= 255) s_down[vk] = down;
}

void Host_TakePostedKeys(void (*deliver)(int vk, bool down)) {
    // Taken first: a delivery may post more keys, which wait for the next pump.
    std::vector<PostedKey> keys;
    keys.swap(s_posted);
    for (const PostedKey& k : keys) deliver(k.vk, k.down);
}
