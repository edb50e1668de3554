// Sync groups: several compressed or streamed sounds played in step as the layers of one piece
// of music. A thread of the group's own decodes every audible layer and mixes them, sample for
// sample, into two 64 KB buffers played on one AL source of the group's; layers are not voices.
// The main thread writes requests, the playing flag and the layers' commands under the group's
// lock; the thread does all decoding, mixing and AL work on its source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CAudioAsset;

// A new group (looping when `loop`); its index in the group list.
int32_t Audio_CreateSyncGroup(bool loop);
// Adds a sound as the group's next layer: the layer index, or -1 (with its log line) when the
// sound cannot play in a group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void SyncGroup_RequestStart(int32_t group);
void SyncGroup_RequestStop(int32_t group);
void SyncGroup_RequestPause(int32_t group);
void SyncGroup_RequestResume(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
// Whether the source of any group is playing now (the device's idle check).
bool SyncGroup_AnySourcePlaying();
// Seconds played since the start, -1 for an index that names no group.
double Audio_SyncGroupTrackPos(int32_t group);
void SyncGroup_Destroy(int32_t group);
void SyncGroup_DestroyAll();

// What the debug overlay shows of a group; false when the index names no group.
struct SyncGroupDebug {
    int32_t layers = 0;
    int32_t restarts = 0;
    uint32_t source = 0;        // the group's AL source
    int64_t mixPosition = 0;    // the group position of the next block to mix
    std::vector<CAudioAsset*> sounds;  // each layer's sound
};
bool SyncGroup_Debug(int32_t group, SyncGroupDebug& out);
// Asks every group to close the layers that decode a sound of the audio group; true while
// such a layer is still open (its bytes must stay until then).
bool SyncGroup_CloseLayersOfAudioGroup(int32_t audioGroup);

// Whether a layer of a group names the sound (a layer keeps its sound until its group goes).
bool SyncGroup_NamesSound(const CAudioAsset* sound);

// Mixes `blocks` blocks of a group whose layers decode the given Ogg images in memory (each
// `size` bytes at `data`, gain 1), as the group's thread does but without a device or thread;
// `out` gets the blocks' samples. For the fuzz target and the benchmark.
struct SyncGroupLayerImage {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
void SyncGroup_MixOffline(const std::vector<SyncGroupLayerImage>& layers, int32_t blocks, bool loop,
                          std::vector<int16_t>& out);
