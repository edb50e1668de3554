#include "audio/Audio_Hooks.h"

#include "audio/Audio_Functions.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Load.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "runner/Runner_SoundHost.h"
#include "audio/Audio_Asset.h"
#include "vm/Code_Constant.h"

void Audio_InstallRunnerHooks() {
    g_AssetLists[ASSET_LOOKUP_AUDIO] = {Audio_SoundCount, [](int32_t i) { return Audio_SoundNameAt(i) != nullptr; },
                                        Audio_SoundNameAt};
    RunnerSoundHooks& h = g_SoundHooks;
    h.platformInit = Sound_PlatformInit;
    h.loadHook = Sound_LoadHook;
    h.registerFunctions = InitSoundFunctions;
    h.clear = Sound_Clear;
    h.loadSounds = Audio_Load;
    h.loadAudioGroups = AudioGroup_Load;
    h.loadAudioData = Audio_WAVs;
    h.loadLegacySounds = nullptr;
    h.loadLegacyWaves = nullptr;
    h.loaded = Audio_BindLoadedData;
    h.prepare = Sound_Prepare;
    h.preload = Sound_Preload;
    h.prepareAudio = Audio_Prepare;
    h.tick = Sound_Tick;
    h.stopAll = [] { Audio_StopAll(true); };
    h.quit = Sound_Quit;
    h.free = Sound_Free;
}
