// The sound layer's entry points that the runner calls at start-up, every frame and at exit:
// they start, tick and end the output and both sound systems in their order.
#pragma once

void Sound_PlatformInit();
void Sound_LoadHook();
// Creates and starts the device, then the current audio system. Always true.
bool Sound_Prepare();
void Sound_Tick();
void Sound_Quit();
void Sound_Clear();
// Deletes what the sound loaders made (at shutdown, also when the game never started).
void Sound_Free();
