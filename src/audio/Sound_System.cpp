#include "audio/Sound_System.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Options.h"
#include "audio/Audio_PlayQueue.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Stream.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Legacy.h"
#include "audio/Sound_Music.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"
#include "runner/Runner_Options.h"

namespace {

constexpr int32_t kDefaultSourceCount = 128;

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

void Audio_Init() {
    if (Audio_Disabled()) {
        g_GameOptions.newAudio = false;
        return;
    }
    if (!g_GameOptions.newAudio) return;
    Audio_ResetVoiceIds();
    if (g_pAudioListener == nullptr) Audio_CreateListener();
    Audio_CreateSources(kDefaultSourceCount);
    if (SoundHardware_Present()) HostAudio().DistanceModel(kAudioInverseDistance);
    Audio_ResetListener();
    Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t n) {
    // Sync groups decode on the channels that are about to be made again.
    SyncGroup_DestroyAll();
    if (!Audio_MakeSources(n)) {
        COggAudio_Create(4, 0);
        return;
    }
    COggAudio_Create(4, n);
    Audio_SetVoiceLimit(n);
    Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t n) {
    if (!Audio_NewSystem()) return;
    if (n < 2) n = 2;
    if (n == Audio_SourceCount()) return;
    // A count the context cannot hold is refused while the old pool still plays.
    if (n > SoundHardware_SourceCapacity()) {
        g_pRunnerLog->Output("Error creating audio sources %d\n", n);
        return;
    }
    g_pRunnerLog->Output("Audio setting channel count to %d\n", n);
    const int32_t previous = Audio_SourceCount();
    Audio_StopAll(true);
    SyncGroup_DestroyAll();
    COggAudio_Shutdown();
    // Emitters hold the voices that are about to go.
    Audio_ClearEmitterVoices();
    Audio_DeleteVoicesAndSources();
    Audio_CreateSources(n);
    if (Audio_SourceCount() == 0 && previous > 0) Audio_CreateSources(previous);
}

void Audio_Shutdown() {
    if (!Audio_NewSystem()) return;
    Audio_StopAll(true);
    SyncGroup_DestroyAll();
    COggAudio_Shutdown();
    Audio_ReapStreams(true);
    Audio_FreeRecordings();
    AudioGroup_Free();
    Audio_ClearEmitterVoices();
    Audio_DeleteVoicesAndSources();
    Audio_FreeAllAssets();
    Audio_FreeEmitters();
}

void Audio_Tick() {
    if (!Audio_NewSystem()) return;
    AudioGroup_Tick(SyncGroup_CloseLayersOfAudioGroup);
    Audio_UpdateListener();
    Audio_CheckError("Audio_Tick Start");
    COggAudio_Tick();
    Audio_TickVoices();
    Audio_UpdateEmitters();
    Audio_PumpRecordings();
    Audio_DrainQueues();
    if (!g_AudioStreams.empty()) Audio_ReapStreams(false);
    Audio_CheckError("Audio_Tick End");
}
