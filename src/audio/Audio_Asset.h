// The sound record of the current audio system and the lists that hold it: sound assets of
// the game file (ids 0 and up), and the buffer sounds, play queues and streams of their own id
// ranges. Records are made by the chunk loaders and prepared for playback at start-up (group
// 0) or when their audio group loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CAudioAsset {
    std::string fileName;
    float gain = 1.0f;
    float pitch = 1.0f;
    // The sound's bytes (a WAV or Ogg file image) inside the game file or its group's file;
    // null while there are none (streamed sounds, a group that is not loaded).
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    int32_t bufferId = 0;
    int32_t audoIndex = -1;
    int32_t alBuffer = -1;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressAtLoad = false;
    const uint8_t* oggData = nullptr;
    int64_t oggLength = 0;
    std::string resolvedPath;
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    bool playQueue = false;
    // Play queues: the buffer type (buffer_u8 or buffer_s16) and channel layout (0 mono, 1
    // stereo, 2 3-D) of the buffers queued on them.
    int32_t dataType = 0;
    int32_t layout = 0;

    // Streamed from its own file or decoded from Ogg data while it plays.
    bool Streaming() const { return streamed || compressed; }
};

// Sound ids: assets from 0, buffer sounds from 100000, play queues from 200000, streams from
// 300000, voices from 400000.
constexpr int32_t kAudioBufferSoundBase = 100000;
constexpr int32_t kAudioQueueBase = 200000;
constexpr int32_t kAudioStreamBase = 300000;
constexpr int32_t kAudioVoiceBase = 400000;

inline bool Audio_IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

// The asset list (index = sound id; null for an empty slot) and the names beside it.
extern std::vector<CAudioAsset*> g_AudioAssets;
extern std::vector<std::string> g_AudioAssetNames;
extern std::vector<CAudioAsset*> g_AudioBufferSounds;
extern std::vector<CAudioAsset*> g_AudioQueues;
extern std::vector<CAudioAsset*> g_AudioStreams;
// How many audio groups the game file declares (0: none, and every sound is in group 0). The
// group table keeps it as it loads and frees its groups.
extern int32_t g_AudioGroupCount;

// The record of a sound id, or null (voice ids never name a sound).
CAudioAsset* Audio_GetSound(int32_t id);
// Deletes the record's AL buffer when it names one (alIsBuffer), leaving -1.
void Audio_ReleaseBuffer(CAudioAsset* asset);
// Deletes a record and its buffer.
void Audio_FreeAsset(CAudioAsset* asset);
// Deletes every record of every list and empties them.
void Audio_FreeAllAssets();

// The first empty slot of a run-time list; a full list first grows by `grow` slots.
size_t Audio_TakeSlot(std::vector<CAudioAsset*>& list, size_t grow);

// The debugger's resource list.
int32_t Audio_SoundCount();
const char* Audio_SoundNameAt(int32_t index);

// The flags of a kind code: below 100 streamed and compressed when above 0; 100 streamed and
// compressed; 101 neither; 102 compressed; 103 decompressed at load; any other none.
void Audio_KindFlags(int32_t kind, bool& streamed, bool& compressed, bool& decompressAtLoad);
