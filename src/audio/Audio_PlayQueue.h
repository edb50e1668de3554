// Play queues: a chain of script-buffer slices played back to back on one voice (ids from
// 200000). Each slice becomes a buffer sound queued on the voice's source; when its bytes have
// played, the buffer sound is freed and asynchronous event 74 reports the script buffer.
#pragma once

#include <cstdint>

struct CAudioVoice;

// A new queue of buffers of the type (buffer_u8, buffer_s16), rate (1000 .. 48000) and layout
// (0 mono, 1 stereo, 2 3-D): its id, or -1 with its run-time error.
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels);
// Queues a slice of a buffer: the queue's voice id, or -1 (with its log line).
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// Releases every queued buffer (each reported with "queue_shutdown" 1), stops the voice and
// frees the queue: 1, or 0 when the id names no queue.
int32_t Audio_FreePlayQueue(int32_t queue);
// Unqueues the buffers the voice's source has played, frees their buffer sounds and, when the
// voice plays a queue, posts event 74 for each.
void Audio_DrainQueue(CAudioVoice* voice, int32_t queueId, bool shutdown);
// The per-frame step: every queue's voice drains what it has played.
void Audio_DrainQueues();
