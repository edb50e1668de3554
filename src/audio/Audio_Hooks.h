// What the sound layer answers the floors below it: the runner's sound entries, the "resource"
// object's list of sounds and the debug overlay's audio drawing. The program's wiring fills the
// hooks with them once at start-up.
#pragma once

#include "runner/Runner_SoundHost.h"
#include "vm/Code_Constant.h"

RunnerSoundHooks Audio_RunnerHooks();
AssetList Audio_AssetList();
