#include "audio/Sound_System.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Options.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Legacy.h"
#include "audio/Sound_Music.h"
#include "host/Host_Audio.h"

namespace {

bool SourcePlaying(uint32_t src) {
    if (src == 0) return false;
    int32_t state = kAudioStopped;
    HostAudio().GetSourcei(src, kAudioSourceState, &state);
    return state == kAudioPlaying;
}

// Whether any source of ours is playing, or music is open (its player streams on its own).
bool AnythingPlaying() {
    if (g_SoundMusic.name[0] != '\0') return true;
    for (int32_t i = 0, n = Audio_SourceCount(); i < n; ++i)
        if (SourcePlaying(Audio_SourceName(i))) return true;
    bool playing = false;
    Sound_ForEachHardwareSound([&playing](HardwareSound* h) {
        for (uint32_t src : h->sources) playing = playing || SourcePlaying(src);
    });
    return playing || SyncGroup_AnySourcePlaying();
}

}  // namespace

void Sound_PlatformInit() {}
void Sound_LoadHook() {}

bool Sound_Prepare() {
    // Without sound (-noaudio) every call reaches the silent output: nothing opens and nothing
    // plays, whichever path asks.
    HostAudio_Use(Audio_Disabled() ? HostAudioKind::kSilent : HostAudioKind::kOpenAl);
    SoundHardware_Create();
    Audio_Init();
    return true;
}

void Sound_Tick() {
    if (Audio_Disabled()) return;
    SoundHardware* hardware = SoundHardware_Get();
    if (hardware != nullptr && hardware->BeginTick()) {
        Sound_ForEachHardwareSound([hardware](HardwareSound* h) { hardware->TickFade(h); });
        hardware->TickMusic();
    }
    Audio_Tick();
    SoundHardware_CheckIdle(AnythingPlaying);
}

void Sound_Quit() {
    SoundHardware* hardware = SoundHardware_Get();
    if (hardware == nullptr) return;
    if (hardware->Initialised()) {
        Audio_Shutdown();
        Sound_ReleaseSlots();
    }
    SoundHardware_Destroy();
}

void Sound_Clear() {
    Audio_ForgetLoadedChunks();
    Sound_ClearList();
}

void Sound_Free() {
    // What the loaders made for a game that never reached the device (a failed start, -noaudio
    // after the chunks were read) goes here; after Sound_Quit nothing is left.
    AudioGroup_Free();
    Audio_FreeAllAssets();
    Audio_FreeEmitters();
    Sound_FreeList();
}
