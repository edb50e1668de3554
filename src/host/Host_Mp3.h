// MP3 music in place of the system's media player: libmpg123 decodes the file into a few
// buffers queued on an OpenAL source of the player's own, refilled each frame. One piece of
// music plays at a time. Also the decoder alone, which reads an MP3 image from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens a full path for playing (closing what was open); false with the reason in `error`.
bool HostMp3_Open(const char* path, std::string* error);
// Starts (again from where it is) the open music; false with the reason when none is open.
bool HostMp3_Play(bool loop, std::string* error);
// Rewinds the open music to its start.
bool HostMp3_Rewind(std::string* error);
// Stops the music, keeping it open.
bool HostMp3_Stop(std::string* error);
// Stops it and releases its decoder, buffers and source.
void HostMp3_Close();
// "playing", "paused" or "stopped"; false with the reason when nothing is open.
bool HostMp3_Status(std::string* mode, std::string* error);
// Volume 0 .. 1000.
bool HostMp3_SetVolume(int32_t volume, std::string* error);
// Keeps the source fed (once a frame).
void HostMp3_Tick();

// Decodes an MP3 image from memory to 16-bit PCM: false when it holds no decodable audio.
// At most `maxBytes` bytes of samples are kept.
bool HostMp3_DecodeMemory(const uint8_t* data, size_t size, size_t maxBytes, std::vector<int16_t>& pcm,
                          int32_t* rate, int32_t* channels);
