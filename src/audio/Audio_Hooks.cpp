#include "audio/Audio_Hooks.h"

#include "audio/Audio_DebugOverlay.h"
#include "audio/Audio_Functions.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Legacy.h"
#include "graphics/Debug_Overlay.h"
#include "runner/Runner_SoundHost.h"
#include "audio/Audio_Asset.h"
#include "vm/Code_Constant.h"

void Audio_InstallRunnerHooks() {
    // The game's sounds are in the older system's list when its loaders read them.
    g_AssetLists[ASSET_LOOKUP_AUDIO] = {
        [] { return Sound_ListLoaded() ? Sound_Count() : Audio_SoundCount(); },
        [](int32_t i) { return Sound_ListLoaded() ? Sound_Exists(i) : Audio_SoundNameAt(i) != nullptr; },
        [](int32_t i) -> const char* {
            if (!Sound_ListLoaded()) return Audio_SoundNameAt(i);
            return Sound_Exists(i) ? Sound_GetName(i) : nullptr;
        }};
    RunnerSoundHooks& h = g_SoundHooks;
    h.platformInit = Sound_PlatformInit;
    h.loadHook = Sound_LoadHook;
    h.registerFunctions = InitSoundFunctions;
    h.clear = Sound_Clear;
    h.loadSounds = Audio_Load;
    h.loadAudioGroups = AudioGroup_Load;
    h.loadAudioData = Audio_WAVs;
    h.loadLegacySounds = Sound_Init;
    h.loadLegacyWaves = Wave_Init;
    h.loaded = Audio_BindLoadedData;
    h.prepare = Sound_Prepare;
    h.preload = Sound_Preload;
    h.prepareAudio = Audio_Prepare;
    h.tick = Sound_Tick;
    h.stopAll = [] { Audio_StopAll(true); };
    h.quit = Sound_Quit;
    h.free = Sound_Free;
    // The debug overlay draws the audio overlays after each frame.
    DebugOverlay_AudioHook = Audio_DrawDebugOverlays;
}
