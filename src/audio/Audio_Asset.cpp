/*
 * Owns the sound records and turns a sound id into its record. The id's range picks one of four
 * lists and the rest of the id is the index in it, so a record must stay in its slot while its id
 * is in use. Empty slots hold null, and lookups answer null for them as they do for ids out of
 * range. Freeing a record releases its audio buffer first.
 */
#include "audio/Audio_Asset.h"

#include "host/Host_Audio.h"

std::vector<CAudioAsset*> g_AudioAssets;
std::vector<std::string> g_AudioAssetNames;
int32_t g_AudioGroupCount = 0;
std::vector<CAudioAsset*> g_AudioBufferSounds;
std::vector<CAudioAsset*> g_AudioQueues;
std::vector<CAudioAsset*> g_AudioStreams;

namespace {
CAudioAsset* At(const std::vector<CAudioAsset*>& list, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return nullptr;
    return list[static_cast<size_t>(index)];
}
}  // namespace

CAudioAsset* Audio_GetSound(int32_t id) {
    if (id < 0) return nullptr;
    // An id equal to the list size passes this test, and At then answers null: with 3 assets, id 3
    // gives null here and id 4 at the next line.
    if (id <= static_cast<int64_t>(g_AudioAssets.size()) && id < kAudioBufferSoundBase) return At(g_AudioAssets, id);
    if (id < kAudioBufferSoundBase) return nullptr;
    // Id 100005 becomes index 5 of the buffer sounds.
    if (id < kAudioQueueBase) return At(g_AudioBufferSounds, id - kAudioBufferSoundBase);
    if (id < kAudioStreamBase) return At(g_AudioQueues, id - kAudioQueueBase);
    if (id < kAudioVoiceBase) return At(g_AudioStreams, id - kAudioStreamBase);
    return nullptr;
}

void Audio_ReleaseBuffer(CAudioAsset* asset) {
    if (asset == nullptr) return;
    if (asset->alBuffer > 0 && HostAudio().IsBuffer(static_cast<uint32_t>(asset->alBuffer))) {
        uint32_t name = static_cast<uint32_t>(asset->alBuffer);
        HostAudio().DeleteBuffers(1, &name);
    }
    // Resetting to -1 makes a second release of the same record do nothing.
    asset->alBuffer = -1;
}

// The list slot still holds the old pointer afterwards, so the caller must clear it, or the id
// would lead to freed memory.
void Audio_FreeAsset(CAudioAsset* asset) {
    if (asset == nullptr) return;
    Audio_ReleaseBuffer(asset);
    delete asset;
}

void Audio_FreeAllAssets() {
    for (std::vector<CAudioAsset*>* list : {&g_AudioAssets, &g_AudioBufferSounds, &g_AudioQueues, &g_AudioStreams}) {
        for (CAudioAsset* a : *list) Audio_FreeAsset(a);
        list->clear();
    }
    g_AudioAssetNames.clear();
}

// The slot stays null until the caller stores a record, so two calls without a store between them
// return the same slot. With 16 used slots and a grow of 16, the list becomes 32 long and slot 16
// is returned. A grow of 0 on a full list would give an index past its end.
size_t Audio_TakeSlot(std::vector<CAudioAsset*>& list, size_t grow) {
    size_t slot = 0;
    while (slot < list.size() && list[slot] != nullptr) ++slot;
    if (slot == list.size()) list.resize(list.size() + grow, nullptr);
    return slot;
}

int32_t Audio_SoundCount() { return static_cast<int32_t>(g_AudioAssetNames.size()); }

const char* Audio_SoundNameAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_AudioAssetNames.size())) return nullptr;
    // The text belongs to the name list and is valid only until that list changes.
    return g_AudioAssetNames[static_cast<size_t>(index)].c_str();
}

void Audio_KindFlags(int32_t kind, bool& streamed, bool& compressed, bool& decompressAtLoad) {
    streamed = compressed = decompressAtLoad = false;
    if (kind < 100) {
        streamed = compressed = kind > 0;
    } else if (kind == 100) {
        streamed = compressed = true;
    } else if (kind == 102) {
        compressed = true;
    } else if (kind == 103) {
        decompressAtLoad = true;
    }
}
