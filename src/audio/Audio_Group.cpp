/*
 * Keeps the table of audio groups and moves each one other than group 0 through unloaded, loading,
 * loaded and unloading. AudioGroup_StartLoad reads the group's file and binds its sounds on the
 * caller's thread, then a loader thread prepares them. AudioGroup_Tick turns a finished load into
 * the loaded state and a finished unload into freed memory. The state changes only in these calls
 * and AudioGroup_Unload, not on the loader thread, which reports through atomic counters.
 * AudioGroup_BuildLists has to run once sounds and groups are loaded, since a group with no listed
 * sounds is refused.
 */
#include "audio/Audio_Group.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Chunks.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Thread.h"
#include "runner/Async_Request.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The values index kStateText, so the two must keep the same order.
enum GroupState : int32_t { GROUP_UNLOADED = 0, GROUP_LOADING = 1, GROUP_LOADED = 2, GROUP_UNLOADING = 3 };
const char* const kStateText[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

struct CAudioGroup {
    int32_t state = GROUP_UNLOADED;
    int32_t id = 0;
    // Set by AudioGroup_BuildLists. It divides the progress and, while it is zero, keeps the group
    // from loading.
    int32_t soundCount = 0;
    int32_t filled = 0;
    // The loader thread advances both counters while AudioGroup_Progress may read the second from
    // another thread, hence the atomics.
    std::atomic<int32_t> prepared{0};
    std::atomic<int32_t> progress{0};
    // The whole group file, owned by the group. Sounds point into it, so AudioGroup_Tick clears
    // their pointers before freeing it.
    uint8_t* bytes = nullptr;
    std::string name;
    // Created at the first load and kept across unloads for the next one.
    Thread* loader = nullptr;
    std::vector<CAudioAsset*> sounds;
};

std::vector<CAudioGroup*> s_groups;

// Null both for an index out of range and for a group whose record was absent, so one test covers
// the two.
CAudioGroup* GroupAt(int32_t group) {
    if (group < 0 || group >= static_cast<int32_t>(s_groups.size())) return nullptr;
    return s_groups[static_cast<size_t>(group)];
}

void SetState(CAudioGroup* g, int32_t state) {
    if (g->state == state) return;
    g->state = state;
    g_pRunnerLog->Output("Audio group %d -> %s\n", g->id, kStateText[state]);
}

int32_t LoaderProc(Thread* thread) {
    CAudioGroup* g = static_cast<CAudioGroup*>(thread->GetUserData());
    Audio_PrepareGroup(g->id);
    return 0;
}

bool GroupHasActiveVoice(int32_t group) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        const CAudioVoice* v = Audio_VoiceAt(i);
        if (v == nullptr || !v->active) continue;
        const CAudioAsset* a = Audio_GetSound(v->soundId);
        if (a != nullptr && a->group == group) return true;
    }
    return false;
}

// Soft-stops every active voice of the group's sounds.
void StopVoicesOf(int32_t group) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CAudioVoice* v = Audio_VoiceAt(i);
        if (v == nullptr || !v->active) continue;
        const CAudioAsset* a = Audio_GetSound(v->soundId);
        if (a != nullptr && a->group == group) Audio_StopVoice(v, false);
    }
}

}  // namespace

// The records are read before the old groups are freed, so a chunk that cannot be read leaves
// those in place. An absent record keeps a null slot, because a group's id is its index in the
// table.
bool AudioGroup_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    if (Audio_Disabled()) return true;
    g_pRunnerLog->Output("AudioGroup_Load()\n");
    std::vector<AudioGroupRecord> records;
    if (!AudioChunk_ReadGroups(file, chunk, records)) return false;
    AudioGroup_Free();
    s_groups.assign(records.size(), nullptr);
    g_AudioGroupCount = static_cast<int32_t>(s_groups.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].present) continue;
        CAudioGroup* g = new CAudioGroup();
        g->id = static_cast<int32_t>(i);
        g->name = records[i].name;
        s_groups[i] = g;
    }
    return true;
}

int32_t AudioGroup_Count() { return static_cast<int32_t>(s_groups.size()); }

// Clearing first lets this run again without listing a sound twice. A sound whose group index has
// no entry is left out of the lists.
void AudioGroup_BuildLists() {
    if (s_groups.empty()) return;
    for (CAudioGroup* g : s_groups)
        if (g != nullptr) {
            g->sounds.clear();
            g->soundCount = 0;
        }
    for (CAudioAsset* a : g_AudioAssets)
        if (a != nullptr)
            if (CAudioGroup* g = GroupAt(a->group)) g->sounds.push_back(a);
    for (CAudioGroup* g : s_groups)
        if (g != nullptr) g->soundCount = g->filled = static_cast<int32_t>(g->sounds.size());
}

bool AudioGroup_StartLoad(int32_t group) {
    CAudioGroup* g = GroupAt(group);
    if (group <= 0 || g == nullptr || g->soundCount < 1 || g->state != GROUP_UNLOADED) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
    int64_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(LoadSave_ReadBundleFile(name, &size));
    if (bytes == nullptr) {
        g_pRunnerLog->Output("Failed to load %s\n", name);
        return false;
    }
    std::vector<AudioEntry> entries;
    // Audio_AssignData checks the indices before it changes any sound, so after a failure here no
    // sound points into the bytes and they can be freed at once.
    if (!AudioGroupFile_Read(bytes, static_cast<size_t>(size), entries) || !Audio_AssignData(entries, group, nullptr)) {
        g_pRunnerLog->Output("Format error loading %s\n", name);
        MEM_FREE(bytes);
        return false;
    }
    g->bytes = bytes;
    SetState(g, GROUP_LOADING);
    // Both counters restart before the loader runs, otherwise a second load would add to the first
    // one's count.
    g->prepared.store(0);
    g->progress.store(0);
    if (g->loader == nullptr) g->loader = new Thread();
    // The thread object is reused, so its previous run is joined before it starts again.
    g->loader->WaitForExit();
    if (!g->loader->Start(LoaderProc, g)) {
        // Without a thread the group is prepared here; the next tick finds it done.
        Audio_PrepareGroup(group);
    }
    return true;
}

// Only a loaded group qualifies, so its loader has already finished. The voices are merely asked
// to stop here; a later AudioGroup_Tick frees the memory.
bool AudioGroup_Unload(int32_t group) {
    CAudioGroup* g = GroupAt(group);
    if (group <= 0 || g == nullptr || g->state != GROUP_LOADED) return false;
    SetState(g, GROUP_UNLOADING);
    StopVoicesOf(group);
    return true;
}

bool AudioGroup_IsLoaded(int32_t group) {
    if (group == 0) return true;
    CAudioGroup* g = GroupAt(group);
    return g != nullptr && g->state == GROUP_LOADED;
}

// This can give 100 while the group is still in the loading state, until AudioGroup_Tick sees the
// loader finished. AudioGroup_IsLoaded is the test for readiness.
int32_t AudioGroup_Progress(int32_t group) {
    if (group == 0) return 100;
    CAudioGroup* g = GroupAt(group);
    if (g == nullptr) return 0;
    if (g->state == GROUP_LOADED) return 100;
    if (g->state == GROUP_LOADING) return g->progress.load();
    return 0;
}

const char* AudioGroup_GetName(int32_t group) {
    CAudioGroup* g = GroupAt(group);
    return g != nullptr ? g->name.c_str() : "<undefined>";
}

void AudioGroup_SetGain(int32_t group, float gain, double milliseconds) {
    for (size_t i = 0; i < g_AudioAssets.size(); ++i)
        if (g_AudioAssets[i] != nullptr && g_AudioAssets[i]->group == group)
            Audio_SetSoundGain(static_cast<int32_t>(i), gain, milliseconds);
}

void Audio_StopGroup(int32_t group) { StopVoicesOf(group); }

void AudioGroup_CountPrepared(int32_t group) {
    CAudioGroup* g = GroupAt(group);
    if (g == nullptr) return;
    const int32_t prepared = g->prepared.fetch_add(1) + 1;
    // Integer division: with three sounds the progress goes 33, 66, 100.
    g->progress.store(g->soundCount > 0 ? prepared * 100 / g->soundCount : 100);
}

void AudioGroup_Tick(bool (*closeSyncLayers)(int32_t group)) {
    // Group 0 has no file of its own to load or unload, so the walk starts at 1.
    for (size_t i = 1; i < s_groups.size(); ++i) {
        CAudioGroup* g = s_groups[i];
        if (g == nullptr) continue;
        if (g->state == GROUP_UNLOADING) {
            // Voices and sync-group layers that decode the group's bytes end before they go.
            if (GroupHasActiveVoice(g->id) || closeSyncLayers(g->id)) continue;
            // The sounds forget the file's bytes before they go.
            for (CAudioAsset* a : g->sounds) {
                Audio_ReleaseBuffer(a);
                a->data = nullptr;
                a->dataLength = 0;
                a->oggData = nullptr;
                a->oggLength = 0;
            }
            MEM_FREE(g->bytes);
            g->bytes = nullptr;
            SetState(g, GROUP_UNLOADED);
        } else if (g->state == GROUP_LOADING) {
            if (g->loader == nullptr || g->loader->IsRunning()) continue;
            g->loader->WaitForExit();
            SetState(g, GROUP_LOADED);
            const int32_t map = DsMap_Create();
            DsMap_AddString(map, "type", "audiogroup_load");
            DsMap_AddReal(map, "group_id", static_cast<double>(g->id));
            Async_PostEvent(map, 72);
        }
    }
}

void AudioGroup_Free() {
    for (CAudioGroup* g : s_groups) {
        if (g == nullptr) continue;
        // A loader still preparing the group's sounds finishes before the group goes.
        if (g->loader != nullptr) g->loader->WaitForExit();
        delete g->loader;
        if (g->bytes != nullptr) MEM_FREE(g->bytes);
        delete g;
    }
    s_groups.clear();
    g_AudioGroupCount = 0;
}

// Every sound is offered with group 0; Audio_PrepareSound turns away null entries and, when the
// game has groups, sounds that belong to another one.
void Audio_Prepare() {
    if (!Audio_NewSystem()) return;
    AudioGroup_BuildLists();
    for (CAudioAsset* a : g_AudioAssets) Audio_PrepareSound(a, 0);
}

void Audio_PrepareGroup(int32_t group) {
    for (CAudioAsset* a : g_AudioAssets) {
        if (a == nullptr || a->group != group) continue;
        Audio_PrepareSound(a, group);
        AudioGroup_CountPrepared(group);
    }
}
