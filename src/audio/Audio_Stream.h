// Streams: Ogg files named at run time (ids from 300000), played like the streamed sounds of
// the game file. A destroyed stream's record stays until no streaming channel or sync-group
// layer names it any more, since their threads may still be decoding it.
#pragma once

#include <cstdint>

// A stream of the file (the save area first, then the game's folder): its id, or -1 when the
// file is in neither.
int32_t Audio_CreateStream(const char* fileName);
// Stops its voices and frees the stream: 1, or -1 for an id that names no stream.
int32_t Audio_DestroyStream(int32_t id);
// Frees the records of destroyed streams that nothing names any more (every frame; at shutdown
// with `all`, after the threads have ended).
void Audio_ReapStreams(bool all);
