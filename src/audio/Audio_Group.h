// Audio groups: group 0 comes with the game file; every other group keeps its sound data in
// "audiogroup%d.dat" beside it, loaded on a worker thread at a script's request.
#pragma once

#include "foundation/GameFile_Reader.h"

#include <cstdint>

bool AudioGroup_Load(const CGameFileReader& file, const GameFileChunk& chunk);
int32_t AudioGroup_Count();
void AudioGroup_BuildLists();
bool AudioGroup_StartLoad(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_Progress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void AudioGroup_SetGain(int32_t group, float gain, double milliseconds);
void Audio_StopGroup(int32_t group);
void AudioGroup_Tick();
// Joins every loader thread, then frees every group.
void AudioGroup_Free();
// Called by the group loader after each prepared sound.
void AudioGroup_CountPrepared(int32_t group);
