// The sound output over OpenAL Soft, with freealut reading WAV images. The only file that sees
// either library: every other file of the engine plays sound through Host_Audio.h.
#include "host/Host_Audio.h"

#include "host/Host_HeapPages.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <cstddef>
#include <cstring>

// The codes of Host_Audio.h are the libraries' own numbers: calls pass them straight through.
static_assert(kAudioNoError == AL_NO_ERROR && kAudioInvalidOperation == AL_INVALID_OPERATION);
static_assert(kAudioFalse == AL_FALSE && kAudioTrue == AL_TRUE && kAudioNone == AL_NONE);
static_assert(kAudioSourceRelative == AL_SOURCE_RELATIVE && kAudioPitch == AL_PITCH && kAudioPosition == AL_POSITION &&
              kAudioVelocity == AL_VELOCITY && kAudioLooping == AL_LOOPING && kAudioBuffer == AL_BUFFER &&
              kAudioGain == AL_GAIN && kAudioOrientation == AL_ORIENTATION && kAudioSourceState == AL_SOURCE_STATE &&
              kAudioBuffersQueued == AL_BUFFERS_QUEUED && kAudioBuffersProcessed == AL_BUFFERS_PROCESSED &&
              kAudioReferenceDistance == AL_REFERENCE_DISTANCE && kAudioRolloffFactor == AL_ROLLOFF_FACTOR &&
              kAudioMaxDistance == AL_MAX_DISTANCE && kAudioSecOffset == AL_SEC_OFFSET &&
              kAudioSampleOffset == AL_SAMPLE_OFFSET);
static_assert(kAudioInitial == AL_INITIAL && kAudioPlaying == AL_PLAYING && kAudioPaused == AL_PAUSED &&
              kAudioStopped == AL_STOPPED);
static_assert(kAudioFormatMono8 == AL_FORMAT_MONO8 && kAudioFormatMono16 == AL_FORMAT_MONO16 &&
              kAudioFormatStereo8 == AL_FORMAT_STEREO8 && kAudioFormatStereo16 == AL_FORMAT_STEREO16);
static_assert(kAudioFrequency == AL_FREQUENCY && kAudioBits == AL_BITS && kAudioChannels == AL_CHANNELS &&
              kAudioSize == AL_SIZE);
static_assert(kAudioInverseDistance == AL_INVERSE_DISTANCE &&
              kAudioInverseDistanceClamped == AL_INVERSE_DISTANCE_CLAMPED &&
              kAudioLinearDistance == AL_LINEAR_DISTANCE && kAudioLinearDistanceClamped == AL_LINEAR_DISTANCE_CLAMPED &&
              kAudioExponentDistance == AL_EXPONENT_DISTANCE &&
              kAudioExponentDistanceClamped == AL_EXPONENT_DISTANCE_CLAMPED);
static_assert(kAudioToolkitNoError == ALUT_ERROR_NO_ERROR && kAudioToolkitOpenDevice == ALUT_ERROR_OPEN_DEVICE &&
              kAudioToolkitCreateContext == ALUT_ERROR_CREATE_CONTEXT &&
              kAudioToolkitUnsupportedFileType == ALUT_ERROR_UNSUPPORTED_FILE_TYPE);

namespace {

// The heap the context takes as it opens (its mixing buffers and sources: about 4 MiB), with room
// to spare.
constexpr size_t kContextHeapRoom = size_t{8} << 20;

// Undoes the cast made in CaptureOpen; the handle is the library's own device pointer. Null stays
// null, which CaptureError relies on to read the error of a failed open.
ALCdevice* AsDevice(HostAudioCapture* capture) { return reinterpret_cast<ALCdevice*>(capture); }

// Holds one output at a time: a context is kept only along with its device, and the pause pointers
// belong to that device. Source, buffer and listener calls act on the current context, so
// OpenOutput must have succeeded first. Capture devices are separate and need no open output.
class COpenAlAudio final : public IAudioBackend {
public:
    constexpr COpenAlAudio() = default;

    // Call it with no output open: the members are overwritten without closing what they held.
    HostAudioOpen OpenOutput(int32_t monoSources, int32_t stereoSources) override {
        m_device = alcOpenDevice(nullptr);
        if (m_device == nullptr) return HostAudioOpen::kNoDevice;
        // Pairs of key and value, ended by a 0. The source counts are requests, and SourceCapacity
        // reads back what the context really got.
        const ALCint attributes[] = {ALC_MONO_SOURCES, monoSources, ALC_STEREO_SOURCES, stereoSources, 0};
        // The context clears megabytes of mixing buffers from the heap: room offered huge pages
        // first, or a game's data that filled the heap's last stretch leaves it a page fault for
        // each 4 KiB.
        Host_HeapPagesReserve(kContextHeapRoom);
        m_context = alcCreateContext(m_device, attributes);
        // A context that was created but could not be made current must still be destroyed, and
        // before its device closes. The members are nulled so that a later CloseOutput finds
        // nothing to end.
        if (m_context == nullptr || !alcMakeContextCurrent(m_context)) {
            if (m_context != nullptr) alcDestroyContext(m_context);
            m_context = nullptr;
            alcCloseDevice(m_device);
            m_device = nullptr;
            return HostAudioOpen::kNoContext;
        }
        // Cleared first, so a device without the extension does not keep functions fetched for an
        // earlier one.
        m_pause = nullptr;
        m_resume = nullptr;
        if (alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device")) {
            // Extension functions are not linked directly; they are looked up by name and cast to
            // the types from alext.h.
            m_pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(m_device, "alcDevicePauseSOFT"));
            m_resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(m_device, "alcDeviceResumeSOFT"));
        }
        return HostAudioOpen::kOpened;
    }

    // The order matters: a context is released as current before it is destroyed, and a device
    // cannot close while it still has contexts. A second call finds null members and does nothing.
    void CloseOutput() override {
        if (m_context != nullptr) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
            m_context = nullptr;
        }
        if (m_device != nullptr) alcCloseDevice(m_device);
        m_device = nullptr;
        m_pause = nullptr;
        m_resume = nullptr;
    }

    bool HasContext() override { return alcGetCurrentContext() != nullptr; }

    int32_t SourceCapacity() override {
        if (m_device == nullptr) return 0;
        // Both start at 0, so a query that fails adds nothing. A context with 255 mono and 1
        // stereo sources gives 256.
        ALCint mono = 0, stereo = 0;
        alcGetIntegerv(m_device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(m_device, ALC_STEREO_SOURCES, 1, &stereo);
        return mono + stereo;
    }

    bool WritesFile() override {
        if (m_device == nullptr) return false;
        // OpenAL Soft calls its file output "Wave File Writer", so part of the device name tells
        // it apart. The null test above also matters because a null device would ask about devices
        // in general, not the open one.
        const ALCchar* name = alcGetString(m_device, ALC_DEVICE_SPECIFIER);
        return name != nullptr && std::strstr(name, "File Writer") != nullptr;
    }

    // Both functions are required, since a device that could pause but not resume would stay
    // silent. The two calls below rely on this test to avoid calling through a null pointer.
    bool CanPause() override { return m_device != nullptr && m_pause != nullptr && m_resume != nullptr; }
    void PauseDevice() override {
        if (CanPause()) m_pause(m_device);
    }
    void ResumeDevice() override {
        if (CanPause()) m_resume(m_device);
    }

    // Plain alutInit would open a device and context of its own; this variant uses the context
    // OpenOutput made current.
    bool ToolkitInit() override { return alutInitWithoutContext(nullptr, nullptr) != AL_FALSE; }
    void ToolkitExit() override { alutExit(); }
    int32_t ToolkitError() override { return alutGetError(); }
    const char* ToolkitErrorText(int32_t code) override { return alutGetErrorString(code); }
    // The samples are copied, so the image may be freed afterwards. The caller owns the buffer and
    // ends it with DeleteBuffers; after a 0, ToolkitError holds the reason.
    uint32_t BufferFromWavImage(const void* image, int32_t size) override {
        return alutCreateBufferFromFileImage(image, size);
    }

    // The library keeps the first error until it is read and drops later ones. To pin an error on
    // one call, read once before it to clear any older error.
    int32_t GetError() override { return alGetError(); }

    void GenSources(int32_t n, uint32_t* names) override { alGenSources(n, names); }
    void DeleteSources(int32_t n, const uint32_t* names) override { alDeleteSources(n, names); }
    // Setting kAudioBuffer to 0 detaches the source's buffers, which works only while the source
    // is stopped or has not yet played.
    void Sourcei(uint32_t source, int32_t param, int32_t value) override { alSourcei(source, param, value); }
    void Sourcef(uint32_t source, int32_t param, float value) override { alSourcef(source, param, value); }
    void Source3f(uint32_t source, int32_t param, float x, float y, float z) override {
        alSource3f(source, param, x, y, z);
    }
    // On an error the library leaves the value unwritten, so callers should set it beforehand.
    void GetSourcei(uint32_t source, int32_t param, int32_t* value) override { alGetSourcei(source, param, value); }
    void GetSourcef(uint32_t source, int32_t param, float* value) override { alGetSourcef(source, param, value); }
    void SourcePlay(uint32_t source) override { alSourcePlay(source); }
    void SourcePause(uint32_t source) override { alSourcePause(source); }
    // Stopping marks all queued buffers as processed, so they can then be unqueued.
    void SourceStop(uint32_t source) override { alSourceStop(source); }
    void SourceStopv(int32_t n, const uint32_t* sources) override { alSourceStopv(n, sources); }
    void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) override {
        alSourceQueueBuffers(source, n, buffers);
    }
    // Only processed buffers can leave the queue, oldest first. Asking for more is an error that
    // removes none, so read kAudioBuffersProcessed before calling.
    void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) override {
        alSourceUnqueueBuffers(source, n, buffers);
    }

    void GenBuffers(int32_t n, uint32_t* names) override { alGenBuffers(n, names); }
    // A buffer still attached to a source cannot be deleted, so detach it or delete the source
    // first.
    void DeleteBuffers(int32_t n, const uint32_t* names) override { alDeleteBuffers(n, names); }
    // OpenAL counts name 0 as a valid buffer, so a true answer does not prove that the buffer
    // holds samples.
    bool IsBuffer(uint32_t buffer) override { return alIsBuffer(buffer) != AL_FALSE; }
    // The size is in bytes and the rate in samples per second: one second of 16-bit stereo at
    // 44100 takes 176400 bytes. The data is copied, and a buffer in use by a source cannot be
    // refilled.
    void BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t rate) override {
        alBufferData(buffer, format, data, size, rate);
    }
    void GetBufferi(uint32_t buffer, int32_t param, int32_t* value) override { alGetBufferi(buffer, param, value); }

    void Listenerf(int32_t param, float value) override { alListenerf(param, value); }
    void Listener3f(int32_t param, float x, float y, float z) override { alListener3f(param, x, y, z); }
    // The parameter decides how many floats are read: orientation takes six, the forward vector
    // and then the up vector, while position takes three.
    void Listenerfv(int32_t param, const float* values) override { alListenerfv(param, values); }
    void DistanceModel(int32_t model) override { alDistanceModel(model); }

    const char* CaptureDeviceNames() override { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }
    // A null name opens the default device. maxSamples sizes the recording buffer in sample
    // frames, so a stereo pair counts once; samples not fetched in time are lost when it fills.
    HostAudioCapture* CaptureOpen(const char* name, int32_t rate, int32_t format, int32_t maxSamples) override {
        return reinterpret_cast<HostAudioCapture*>(
            alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), format, maxSamples));
    }
    int32_t CaptureError(HostAudioCapture* device) override { return alcGetError(AsDevice(device)); }
    void CaptureStart(HostAudioCapture* device) override { alcCaptureStart(AsDevice(device)); }
    void CaptureStop(HostAudioCapture* device) override { alcCaptureStop(AsDevice(device)); }
    int32_t CaptureAvailable(HostAudioCapture* device) override {
        ALCint samples = 0;
        alcGetIntegerv(AsDevice(device), ALC_CAPTURE_SAMPLES, 1, &samples);
        return samples;
    }
    // Asking for more than CaptureAvailable reports is an error. The out buffer must hold whole
    // frames: 1000 samples of 16-bit mono need 2000 bytes.
    void CaptureSamples(HostAudioCapture* device, void* out, int32_t samples) override {
        alcCaptureSamples(AsDevice(device), out, samples);
    }
    void CaptureClose(HostAudioCapture* device) override { alcCaptureCloseDevice(AsDevice(device)); }

private:
    // Owned from OpenOutput to CloseOutput. The destructor does not close them, so CloseOutput has
    // to be called.
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    LPALCDEVICEPAUSESOFT m_pause = nullptr;
    LPALCDEVICERESUMESOFT m_resume = nullptr;
};

constinit COpenAlAudio s_openAl;

}  // namespace

// Set at compile time like the object it points to, so HostAudio() works even from constructors of
// globals in other files.
constinit IAudioBackend* g_HostAudio = &s_openAl;

// Only the pointer changes: nothing is closed or carried over, and names made by one back end mean
// nothing to the other.
void HostAudio_Use(HostAudioKind kind) {
    g_HostAudio = kind == HostAudioKind::kSilent ? &HostAudio_Silent() : &s_openAl;
}
