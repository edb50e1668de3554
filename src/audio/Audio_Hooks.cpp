/*
 * Fills two tables of callbacks through which other layers reach the sound code, choosing between
 * the older and the current system where both can answer.
 */
#include "audio/Audio_Hooks.h"

#include "audio/Audio_Functions.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_System.h"
#include "audio/Sound_Legacy.h"
#include "audio/Audio_Asset.h"

// Each callback asks Sound_ListLoaded when it is called, not when the table is made, so the table
// can be filled before any sounds are loaded.
AssetList Audio_AssetList() {
    // The game's sounds are in the older system's list when its loaders read them.
    return {[] { return Sound_ListLoaded() ? Sound_Count() : Audio_SoundCount(); },
            [](int32_t i) { return Sound_ListLoaded() ? Sound_Exists(i) : Audio_SoundNameAt(i) != nullptr; },
            [](int32_t i) -> const char* {
                if (!Sound_ListLoaded()) return Audio_SoundNameAt(i);
                return Sound_Exists(i) ? Sound_GetName(i) : nullptr;
            }};
}

RunnerSoundHooks Audio_RunnerHooks() {
    RunnerSoundHooks h = {};
    h.platformInit = Sound_PlatformInit;
    h.loadHook = Sound_LoadHook;
    h.registerFunctions = InitSoundFunctions;
    h.clear = Sound_Clear;
    h.loadSounds = Audio_Load;
    h.loadAudioGroups = AudioGroup_Load;
    h.loadAudioData = Audio_WAVs;
    h.loadLegacySounds = Sound_Init;
    h.loadLegacyWaves = Wave_Init;
    // Audio_WAVs only keeps the data table. This step points the sounds at it, so it has to follow
    // both loaders.
    h.loaded = Audio_BindLoadedData;
    h.prepare = Sound_Prepare;
    h.preload = Sound_Preload;
    h.prepareAudio = Audio_Prepare;
    h.tick = Sound_Tick;
    h.stopAll = [] { Audio_StopAll(true); };
    h.quit = Sound_Quit;
    h.free = Sound_Free;
    return h;
}
