// The loaders of the sound chunks for the current audio system, and the preparation that
// turns loaded sounds into playable ones (AL buffers for WAV and decompressed sounds, Ogg data
// for compressed ones).
#pragma once

#include "audio/Audio_Chunks.h"

struct CAudioAsset;

bool Audio_Load(const CGameFileReader& file, const GameFileChunk& chunk);
bool Audio_WAVs(const CGameFileReader& file, const GameFileChunk& chunk);
// Binds the game file's sounds to its data table once the chunk walk is done (the sound, group
// and data chunks may come in any order); false (the load fails, naming the data chunk) when a
// sound names an entry the table does not have.
bool Audio_BindLoadedData();
// Forgets what the sound chunks of the last game file brought (a new chunk walk starts).
void Audio_ForgetLoadedChunks();
// Points the sounds of a group at their entries; false (without change) when a sound names an
// entry the table does not have.
bool Audio_AssignData(const std::vector<AudioEntry>& entries, int32_t group, int32_t* badIndex);
void Audio_PrepareSound(CAudioAsset* asset, int32_t group);
// Decodes an asset's Ogg data into a new AL buffer: the buffer, or 0.
uint32_t DecompressOgg(CAudioAsset* asset);
