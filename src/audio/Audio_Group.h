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
// One frame: groups being unloaded go once no voice plays their sounds and closeSyncLayers
// (the sync groups) says none of its layers decodes them.
void AudioGroup_Tick(bool (*closeSyncLayers)(int32_t group));
// Joins every loader thread, then frees every group.
void AudioGroup_Free();
// Called by the group loader after each prepared sound.
void AudioGroup_CountPrepared(int32_t group);
// Makes each group's list of sounds, then prepares group 0's (the current system only).
void Audio_Prepare();
// Prepares the group's sounds, counting each.
void Audio_PrepareGroup(int32_t group);
