/*
 * Streams one MP3 file at a time through a single shared player, and separately decodes MP3 data
 * held in memory to samples. Opening sets up a decoder, an audio source and its buffers; playing
 * fills the buffers and starts the source; HostMp3_Tick must then be called regularly to refill
 * the buffers that have been played. The in-memory decoding has a decoder of its own and leaves
 * the player untouched.
 */
#include "host/Host_Mp3.h"

#include "host/Host_Audio.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kRate = 44100;
// Together the buffers hold about 0.74 s, so a longer gap between two ticks lets the source run
// dry.
constexpr int32_t kBufferCount = 4;
constexpr size_t kBufferBytes = 32768;  // about 0.19 s of 44.1 kHz stereo

// Every decoder gives 44.1 kHz 16-bit stereo, whatever the file holds, so the buffers queued on
// one source always share one format.
mpg123_handle* NewDecoder(std::string* error) {
    // The library is started once, on the first call; a failure is remembered and fails every
    // later call too.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) {
        if (error != nullptr) *error = "the MP3 decoder cannot start";
        return nullptr;
    }
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) {
        if (error != nullptr) *error = mpg123_plain_strerror(err);
        return nullptr;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Empties the list of accepted output formats, so that the one added next is the sole choice
    // and mpg123 has to convert to it.
    mpg123_format_none(mh);
    if (mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        if (error != nullptr) *error = mpg123_strerror(mh);
        mpg123_delete(mh);
        return nullptr;
    }
    return mh;
}

struct Player {
    mpg123_handle* decoder = nullptr;
    uint32_t source = 0;
    uint32_t buffers[kBufferCount] = {};
    bool loop = false;
    bool active = false;   // playing or paused: the source is fed
    bool paused = false;
    bool drained = false;  // the decoder has nothing more this pass
    unsigned char pcm[kBufferBytes];
};

Player s_player;

bool Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

// Decodes up to one buffer; the bytes (0 at the end or on an error). A looping player starts
// again at the end, once per call.
size_t Decode(Player& p) {
    size_t total = 0;
    // Limits a call to one rewind, so that a file yielding no audio cannot loop here forever. A
    // looping file of 10000 decoded bytes gives 20000 on the first call: one pass, the rewind, a
    // second pass, then the break.
    bool rewound = false;
    while (total < kBufferBytes) {
        size_t done = 0;
        const int r = mpg123_read(p.decoder, p.pcm + total, kBufferBytes - total, &done);
        // Counted before the result is looked at, because a read that reports the end may still
        // have delivered bytes.
        total += done;
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            // A new-format result may come without data and merely calls for another read, but an
            // OK without data would repeat endlessly.
            if (done == 0 && r == MPG123_OK) break;
            continue;
        }
        if (r == MPG123_DONE && p.loop && !rewound) {
            rewound = true;
            if (mpg123_seek(p.decoder, 0, SEEK_SET) < 0) break;
            continue;
        }
        break;
    }
    // Rounds down to whole stereo frames of four bytes, two for each channel: 10 becomes 8.
    return total & ~static_cast<size_t>(3);
}

// Fills and queues a buffer; false when the decoder gave nothing.
bool Feed(Player& p, uint32_t buffer) {
    const size_t bytes = Decode(p);
    if (bytes == 0) {
        p.drained = true;
        return false;
    }
    HostAudio().BufferData(buffer, kAudioFormatStereo16, p.pcm, static_cast<int32_t>(bytes), kRate);
    HostAudio().SourceQueueBuffers(p.source, 1, &buffer);
    return true;
}

// Stops the source and takes its buffers off one by one. The names that come back can be dropped,
// since p.buffers still holds them for the next play.
void UnqueueAll(Player& p) {
    if (p.source == 0) return;
    HostAudio().SourceStop(p.source);
    int32_t queued = 0;
    HostAudio().GetSourcei(p.source, kAudioBuffersQueued, &queued);
    for (; queued > 0; --queued) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(p.source, 1, &b);
    }
}

int32_t SourceState(const Player& p) {
    int32_t state = kAudioStopped;
    if (p.source != 0) HostAudio().GetSourcei(p.source, kAudioSourceState, &state);
    return state;
}

}  // namespace

bool HostMp3_Open(const char* path, std::string* error) {
    // Closing first means that a failed open still ends whatever was open before.
    HostMp3_Close();
    if (!HostAudio().HasContext()) return Fail(error, "no audio device");
    Player& p = s_player;
    p.decoder = NewDecoder(error);
    if (p.decoder == nullptr) return false;
    if (mpg123_open(p.decoder, path) != MPG123_OK) {
        // The text is copied before the close, which deletes the decoder it is asked from.
        if (error != nullptr) *error = mpg123_strerror(p.decoder);
        HostMp3_Close();
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    // Asking for the format makes mpg123 read up to the first audio frame, so a file without one
    // is refused here rather than when played.
    if (mpg123_getformat(p.decoder, &rate, &channels, &encoding) != MPG123_OK) {
        if (error != nullptr) *error = "the file holds no MP3 audio";
        HostMp3_Close();
        return false;
    }
    // Reads away an error left by earlier calls, so that the check below concerns the two calls in
    // between.
    HostAudio().GetError();
    HostAudio().GenSources(1, &p.source);
    HostAudio().GenBuffers(kBufferCount, p.buffers);
    if (HostAudio().GetError() != kAudioNoError) {
        HostMp3_Close();
        return Fail(error, "no audio channel is free");
    }
    HostAudio().Sourcei(p.source, kAudioSourceRelative, kAudioTrue);
    return true;
}

// While music is playing, a call changes just the loop flag. After a stop it goes on from where
// the decoder has read to, not from the start; once a file has played to its end, HostMp3_Rewind
// is needed before it sounds again, unless loop is set.
bool HostMp3_Play(bool loop, std::string* error) {
    Player& p = s_player;
    if (p.decoder == nullptr) return Fail(error, "the device is not open");
    p.loop = loop;
    if (p.active && !p.paused) return true;
    if (!p.active) {
        UnqueueAll(p);
        p.drained = false;
        // A short file may run out before all four buffers are filled; the source then starts with
        // fewer.
        for (uint32_t b : p.buffers)
            if (!Feed(p, b)) break;
    }
    HostAudio().SourcePlay(p.source);
    p.active = true;
    p.paused = false;
    return true;
}

bool HostMp3_Rewind(std::string* error) {
    Player& p = s_player;
    if (p.decoder == nullptr) return Fail(error, "the device is not open");
    UnqueueAll(p);
    p.active = false;
    p.paused = false;
    p.drained = false;
    if (mpg123_seek(p.decoder, 0, SEEK_SET) < 0) return Fail(error, mpg123_strerror(p.decoder));
    return true;
}

bool HostMp3_Stop(std::string* error) {
    Player& p = s_player;
    if (p.decoder == nullptr) return Fail(error, "the device is not open");
    // The decoder keeps its position, unlike in HostMp3_Rewind.
    UnqueueAll(p);
    p.active = false;
    p.paused = false;
    return true;
}

// Also cleans up a half-opened player, which the failure paths of HostMp3_Open rely on: each
// resource is released if it is set, then zeroed, so a repeated call does nothing. Buffers come
// off the source before either is deleted.
void HostMp3_Close() {
    Player& p = s_player;
    if (p.source != 0) {
        UnqueueAll(p);
        HostAudio().DeleteSources(1, &p.source);
    }
    if (p.buffers[0] != 0) HostAudio().DeleteBuffers(kBufferCount, p.buffers);
    std::memset(p.buffers, 0, sizeof p.buffers);
    p.source = 0;
    if (p.decoder != nullptr) {
        mpg123_close(p.decoder);
        mpg123_delete(p.decoder);
    }
    p.decoder = nullptr;
    p.active = p.paused = p.drained = p.loop = false;
}

bool HostMp3_Status(std::string* mode, std::string* error) {
    const Player& p = s_player;
    if (p.decoder == nullptr) return Fail(error, "the device is not open");
    *mode = p.paused ? "paused" : (p.active ? "playing" : "stopped");
    return true;
}

// Maps 0 .. 1000 to a gain of 0 .. 1, so 250 gives 0.25, and clamps values outside. The volume is
// not stored in the player, so it belongs to the source of the current open.
bool HostMp3_SetVolume(int32_t volume, std::string* error) {
    Player& p = s_player;
    if (p.source == 0) return Fail(error, "the device is not open");
    if (volume < 0) volume = 0;
    if (volume > 1000) volume = 1000;
    HostAudio().Sourcef(p.source, kAudioGain, static_cast<float>(volume) / 1000.0f);
    return true;
}

void HostMp3_Tick() {
    Player& p = s_player;
    if (!p.active || p.paused || p.source == 0) return;
    int32_t processed = 0;
    HostAudio().GetSourcei(p.source, kAudioBuffersProcessed, &processed);
    for (; processed > 0; --processed) {
        uint32_t b = 0;
        HostAudio().SourceUnqueueBuffers(p.source, 1, &b);
        // Once the decoder is drained, played buffers are no longer refilled, so the queue shrinks
        // to nothing, which is how the end is noticed below.
        if (!p.drained) Feed(p, b);
    }
    int32_t queued = 0;
    HostAudio().GetSourcei(p.source, kAudioBuffersQueued, &queued);
    if (queued == 0) {
        // The end of music that does not loop.
        p.active = false;
        return;
    }
    // A source that ran dry between two frames goes on.
    if (SourceState(p) == kAudioStopped) HostAudio().SourcePlay(p.source);
}

bool HostMp3_DecodeMemory(const uint8_t* data, size_t size, size_t maxBytes, std::vector<int16_t>& pcm,
                          int32_t* rate, int32_t* channels) {
    pcm.clear();
    mpg123_handle* mh = NewDecoder(nullptr);
    if (mh == nullptr) return false;
    bool ok = false;
    if (mpg123_open_feed(mh) == MPG123_OK) {
        unsigned char out[8192];
        size_t done = 0;
        // Hands over the whole input at once; the later calls pass none and just draw out the
        // remaining audio, until mpg123 asks for more input or fails.
        int r = mpg123_decode(mh, data, size, out, sizeof out, &done);
        for (;;) {
            // Past maxBytes the decoding runs on, but its output is dropped.
            if (done > 0 && pcm.size() * 2 < maxBytes) {
                // Counts 16-bit samples, not bytes. With maxBytes 10000 and two full chunks, the
                // first keeps 4096 samples and the second min(8192, 1808) / 2 = 904.
                const size_t keep = std::min(done, maxBytes - pcm.size() * 2) / 2;
                const size_t at = pcm.size();
                pcm.resize(at + keep);
                std::memcpy(pcm.data() + at, out, keep * 2);
            }
            // mpg123 announces a format once it has found a valid frame, so data without one
            // leaves ok false and the call fails.
            if (r == MPG123_NEW_FORMAT) ok = true;
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
            r = mpg123_decode(mh, nullptr, 0, out, sizeof out, &done);
        }
        long fr = 0;
        int ch = 0, enc = 0;
        if (ok && mpg123_getformat(mh, &fr, &ch, &enc) == MPG123_OK) {
            if (rate != nullptr) *rate = static_cast<int32_t>(fr);
            if (channels != nullptr) *channels = ch;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return ok && !pcm.empty();
}
