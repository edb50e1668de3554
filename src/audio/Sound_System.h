// The sound layer's entry points that the runner calls at start-up, every frame and at exit:
// they start, tick and end the output and both sound systems in their order.
#pragma once

#include <cstdint>

void Sound_PlatformInit();
void Sound_LoadHook();
// Creates and starts the device, then the current audio system. Always true.
bool Sound_Prepare();
void Sound_Tick();
void Sound_Quit();
void Sound_Clear();
// Deletes what the sound loaders made (at shutdown, also when the game never started).
void Sound_Free();

// The current audio system: started after the device (a pool of 128 sources), ended before it,
// and its frame: groups, the listener, the decoding channels, the voices, emitters, recordings,
// play queues and streams.
void Audio_Init();
void Audio_CreateSources(int32_t n);
// audio_channel_num: a new pool of n sources (at least 2); a count the output cannot hold is
// refused while the old pool still plays.
void Audio_SetChannelCount(int32_t n);
void Audio_Shutdown();
void Audio_Tick();
