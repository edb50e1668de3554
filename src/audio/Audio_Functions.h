// The "Sound.." family of built-ins.
#pragma once

void InitSoundFunctions();
