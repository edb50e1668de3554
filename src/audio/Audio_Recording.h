// Recording from capture devices: 16-bit mono at 16,000 samples a second, delivered every
// tenth of a second or so as a new buffer with asynchronous event 73.
#pragma once

#include <cstdint>

// Reads the capture devices' names afresh: their count.
int32_t Audio_EnumRecorders();
// A new map describing the recorder ("name", "index", "data_format", "sample_rate",
// "channels"), or -1.
int32_t Audio_GetRecorderInfo(int32_t index);
// Opens and starts the recorder: its recording channel, or -1 (with its log line).
int32_t Audio_StartRecording(int32_t index);
// Stops and closes a recording channel: 0, or -1 when it does not record.
int32_t Audio_StopRecording(int32_t channel);
// The per-frame step: every recording channel that holds more than 0.1 s delivers it.
void Audio_PumpRecordings();
// Closes every channel (shutdown).
void Audio_FreeRecordings();

// At most this many samples go into one delivery, whatever the device reports.
constexpr int32_t kRecordingMaxSamples = 32000;
