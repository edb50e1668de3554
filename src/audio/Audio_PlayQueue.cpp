/*
 * Plays script-buffer slices back to back by queueing their AL buffers on one voice's source. A
 * queue is an asset in g_AudioQueues that holds just the format; its voice is looked up by queue
 * id at each use, and made when a slice arrives and none is found. Draining takes played buffers
 * off the source, frees their buffer sounds and posts the playback event. Freeing a queue drains
 * it completely before the voice is stopped and the asset goes.
 */
#include "audio/Audio_PlayQueue.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Voice.h"
#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"
#include "runner/Async_Request.h"
#include "vm/Code_Error.h"

namespace {

constexpr int32_t kEventAudioPlayback = 74;

// Null unless the id lies in the queue range, its slot is filled and the asset is marked as a
// queue, so callers need only one test.
CAudioAsset* QueueOf(int32_t id) {
    if (!Audio_IsQueueId(id)) return nullptr;
    CAudioAsset* queue = Audio_GetSound(id);
    return queue != nullptr && queue->playQueue ? queue : nullptr;
}

// Frees the buffer sound whose AL buffer is `buffer`; its script buffer's id, or -1.
int32_t ReleaseBufferSound(uint32_t buffer) {
    for (size_t i = 0; i < g_AudioBufferSounds.size(); ++i) {
        const CAudioAsset* sound = g_AudioBufferSounds[i];
        // Sounds without an AL buffer are passed over, so a buffer name of 0 matches nothing.
        if (sound == nullptr || sound->alBuffer <= 0 || static_cast<uint32_t>(sound->alBuffer) != buffer) continue;
        // Copied before the free, since the sound is not to be touched after it.
        const int32_t scriptBuffer = sound->bufferId;
        Audio_FreeBufferSound(kAudioBufferSoundBase + static_cast<int32_t>(i));
        return scriptBuffer;
    }
    return -1;
}

// bufferId is -1 when no buffer sound matched the unqueued AL buffer.
void PostPlayback(int32_t queueId, int32_t bufferId, bool shutdown) {
    const int32_t map = CreateDsMap(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                                    static_cast<double>(bufferId), nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0,
                                    nullptr);
    Async_PostEvent(map, kEventAudioPlayback);
}

// Unqueues every processed buffer of the voice's source, reporting each.
void UnqueueProcessed(CAudioVoice* voice, int32_t queueId, bool shutdown, bool report) {
    const uint32_t src = Audio_SourceName(voice->source);
    if (src == 0) return;
    // Starts at 0 so that a query that writes nothing leaves the loop idle. The count is taken
    // once: a buffer that ends during the loop waits for the next drain.
    int32_t processed = 0;
    HostAudio().GetSourcei(src, kAudioBuffersProcessed, &processed);
    for (; processed > 0; --processed) {
        uint32_t buffer = 0;
        HostAudio().SourceUnqueueBuffers(src, 1, &buffer);
        const int32_t scriptBuffer = ReleaseBufferSound(buffer);
        if (report) PostPlayback(queueId, scriptBuffer, shutdown);
    }
}

}  // namespace

int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        Code_Error("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (type != buffer_u8 && type != buffer_s16) {
        Code_Error("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    // The slot fixes the id: with ids from 200000, slot 3 is queue 200003.
    const size_t slot = Audio_TakeSlot(g_AudioQueues, 1);
    CAudioAsset* queue = new CAudioAsset();
    queue->alBuffer = 0;
    queue->channels = 1;
    queue->length = 0.0f;
    // Together with the raise to 1000 above, a rate of 500 becomes 1000 and 96000 becomes 48000,
    // without an error.
    queue->sampleRate = rate > 48000 ? 48000 : rate;
    queue->dataType = type;
    // The caller's layout is kept here, not in `channels`, and is what Audio_QueueSound gives to
    // each slice.
    queue->layout = channels;
    queue->playQueue = true;
    g_AudioQueues[slot] = queue;
    const int32_t id = kAudioQueueBase + static_cast<int32_t>(slot);
    g_pRunnerLog->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
    if (!Audio_NewSystem()) return -1;
    CAudioAsset* queue = QueueOf(queueId);
    if (queue == nullptr) {
        g_pRunnerLog->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Type, rate and layout come from the queue, not the caller: OpenAL wants all buffers queued
    // on one source to have the same format.
    const int32_t soundId =
        Audio_CreateBufferSound(bufferId, queue->dataType, queue->sampleRate, offset, length, queue->layout);
    CAudioAsset* sound = Audio_GetSound(soundId);
    if (soundId < 0 || sound == nullptr) {
        g_pRunnerLog->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // The queue's voice is the one playing its id: a voice that ran dry may have gone to
    // another sound since.
    CAudioVoice* voice = Audio_FindVoiceOfSound(queueId);
    if (voice == nullptr) voice = Audio_NewQueueVoice(queueId);
    if (voice == nullptr) {
        // Nothing will play the bytes: the buffer sound (and its hold on the buffer) goes.
        Audio_FreeBufferSound(soundId);
        return -1;
    }
    const uint32_t src = Audio_SourceName(voice->source);
    if (sound->alBuffer > 0 && src != 0) {
        const uint32_t buffer = static_cast<uint32_t>(sound->alBuffer);
        // Reading the error clears it, so the check after the queueing does not report an older
        // one.
        HostAudio().GetError();
        HostAudio().SourceQueueBuffers(src, 1, &buffer);
        if (HostAudio().GetError() != kAudioNoError)
            g_pRunnerLog->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // OpenAL counts no buffer of a looping source as processed, so with looping on the queue
        // would never drain.
        HostAudio().Sourcei(src, kAudioLooping, kAudioFalse);
    }
    if (src != 0 && HostAudio().GetError() != kAudioNoError)
        g_pRunnerLog->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->id;
}

void Audio_DrainQueue(CAudioVoice* voice, int32_t queueId, bool shutdown) {
    if (voice == nullptr) return;
    const CAudioAsset* sound = Audio_GetSound(voice->soundId);
    // Buffers are unqueued for any voice given, but events are posted only while its sound is a
    // play queue.
    UnqueueProcessed(voice, queueId, shutdown, sound != nullptr && sound->playQueue);
}

void Audio_DrainQueues() {
    for (size_t i = 0; i < g_AudioQueues.size(); ++i) {
        if (g_AudioQueues[i] == nullptr) continue;
        const int32_t id = kAudioQueueBase + static_cast<int32_t>(i);
        // A queue that has no voice gives null here, which Audio_DrainQueue ignores.
        Audio_DrainQueue(Audio_FindVoiceOfSound(id), id, false);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    CAudioAsset* queue = QueueOf(queueId);
    if (queue == nullptr) return 0;
    if (CAudioVoice* voice = Audio_FindVoiceOfSound(queueId)) {
        // Played and stopped at once, every queued buffer counts as processed.
        if (const uint32_t src = Audio_SourceName(voice->source)) {
            HostAudio().SourcePlay(src);
            // OpenAL ignores a stop on a source that has never played, which is why the play comes
            // first.
            HostAudio().SourceStop(src);
        }
        // Must come before the voice is stopped and the asset freed: it needs the voice's source
        // to find the buffers that are still queued.
        UnqueueProcessed(voice, queueId, true, true);
        Audio_StopVoice(voice, true);
    }
    Audio_FreeAsset(queue);
    // The slot is emptied, not erased, so the ids of later queues stay valid.
    g_AudioQueues[static_cast<size_t>(queueId - kAudioQueueBase)] = nullptr;
    return 1;
}
