// Buffer sounds: sounds made at run time from the PCM bytes of a script buffer (ids from
// 100000). While one lives, its script buffer's in-use count is raised by one.
#pragma once

#include <cstdint>

// A new buffer sound from `length` bytes (0: all) at `offset` of the buffer's used bytes, of
// type buffer_u8 or buffer_s16, at the sample rate (clamped to 1000 .. 48000), mono (0, and 2:
// 3-D) or stereo (1). Its id, or -1 (with its log line or run-time error).
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// Stops its voices at once, lowers the buffer's in-use count and frees the sound: 1, or 0 when
// the id names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);
