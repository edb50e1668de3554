// The older sound system: the game's sounds as CSound records in the legacy sound list, each
// given a slot of the slot table on first use, whose hardware sound the device object plays.
// Music (MP3, and MIDI through its MP3 twin) goes to the media player instead.
#pragma once

#include "foundation/GameFile_Reader.h"

#include <cstdint>
#include <functional>

class CStream;
struct HardwareSound;

class CSound {
public:
    int32_t kind = 0;  // 0 normal, 1 background music, 2 3-D, 3 multimedia; -1 after a reset
    char* extension = nullptr;
    char* fileName = nullptr;
    CStream* data = nullptr;  // the file's bytes, for sounds loaded at run time
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t channel = -1;  // the slot, -1 while none
    const uint8_t* soundData = nullptr;  // the AUDO entry: 32-bit length, then a WAV image
    int32_t audoIndex = -1;

    CSound() = default;
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void Reset();
    bool LoadFromFile(const char* name, int32_t kind, bool preload);
    // The slot, made on first use (-1 when the sound has nothing to play).
    int32_t GetChannel();
    void CreateChannel();
    void ReleaseChannel() { channel = -1; }
};

// The chunk loaders (the older system's SOND and AUDO) and the prepare step.
bool Sound_Init(const CGameFileReader& file, const GameFileChunk& chunk);
bool Wave_Init(const CGameFileReader& file, const GameFileChunk& chunk);
// Creates the channels of preloaded sounds; always true (a sound that cannot load only stays
// silent).
bool Sound_Preload();
// Whether the game's sounds went to the older system.
bool Sound_ListLoaded();

// Lookups by index.
CSound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
const char* Sound_GetName(int32_t index);
int32_t Sound_Count();

// Run-time sounds from files.
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

// Channels.
void Sound_PlayChannel(const char* fileName, int32_t slot, bool loop);
void Sound_StopChannel(const char* fileName, int32_t slot);
bool Sound_IsPlaying(const char* fileName, int32_t slot);
void Sound_StopAll();
void Sound_SetVolume(int32_t slot, double volume, double milliseconds);
void Sound_SetMasterVolume(float volume);

// Calls fn for the hardware sound of each slot of the slot table.
void Sound_ForEachHardwareSound(const std::function<void(HardwareSound*)>& fn);
// Releases every slot's hardware sound (before the device goes).
void Sound_ReleaseSlots();

// Empties the list (a new chunk walk) and deletes every record (the end).
void Sound_ClearList();
void Sound_FreeList();
