// What the runner needs of the sound layer. The program's wiring fills these entries (the audio
// subsystem's) once at start-up; an entry left null does nothing (a runner without sound still
// runs its games).
#pragma once

#include "runner/GameFile_Load.h"

struct RunnerSoundHooks {
    // Start-up hook of the sound layer, and its hook after options.ini has been read.
    void (*platformInit)();
    void (*loadHook)();
    // Registers the "Sound.." family of built-ins.
    void (*registerFunctions)();
    // The chunk walk: clears the older system's sounds first; then the sound chunks go to the
    // current system's loaders when the options chose it, else to the older system's.
    void (*clear)();
    ChunkLoader loadSounds;
    ChunkLoader loadAudioGroups;
    ChunkLoader loadAudioData;
    ChunkLoader loadLegacySounds;
    ChunkLoader loadLegacyWaves;
    // After the walk, with the current system: binds what the sound chunks brought, in whatever
    // order they came; false (with the load error set) fails the load.
    bool (*loaded)();
    // The prepare sequence: the device and the current system (result not used), the older
    // system's preloading (its result decides), then the sounds of audio group 0.
    bool (*prepare)();
    bool (*preload)();
    void (*prepareAudio)();
    // Once a frame.
    void (*tick)();
    // The end of the game stops every voice.
    void (*stopAll)();
    // Exit: the device goes (quit), then what the loaders made (free).
    void (*quit)();
    void (*free)();
};
extern RunnerSoundHooks g_SoundHooks;

// The "Sound.." step of the built-in families: the sound layer's registration, when it is there.
void Runner_RegisterSoundFunctions();
