// The sound device object that starts and ends OpenAL for both sound systems, and the sound
// layer's entry points that the runner calls at start-up, every frame and at exit.
#pragma once

#include <cstdint>

class SoundHardware {
public:
    // Opens the default output device with a context of our own (room for 2,048 mono and 64
    // stereo sources) and starts freealut on it. Nothing while audio is disabled.
    void Init();
    // Ends the current audio system, freealut, the context and the device.
    void Quit();
    void Tick();
    bool Initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
    float m_masterVolume = 1.0f;
};

// How many sources the context can hold (0 without a context).
int32_t SoundHardware_SourceCapacity();

void Sound_PlatformInit();
void Sound_LoadHook();
// Creates and starts the device, then the current audio system. Always true.
bool Sound_Prepare();
bool Sound_Preload();
void Sound_Tick();
void Sound_Quit();
void Sound_Clear();
// Deletes what the sound loaders made (at shutdown, also when the game never started).
void Sound_Free();
