// The sound output every audio file of the engine goes through: sources that play buffers of
// samples around one listener, the output device with its context, WAV images made into buffers,
// and the capture devices that record. Two back ends give it: OpenAL Soft on the system's
// output (with freealut for WAV images), and a silent one that opens nothing, answers every
// query with "nothing there" and leaves every out-value as the caller set it (-noaudio).
//
// The calls keep the output library's shape (names, buffers of ids, out-values), and the codes
// below keep its numbers, so an error code in the log reads the same whichever file logged it.
#pragma once

#include <cstdint>

// Errors.
constexpr int32_t kAudioNoError = 0;
constexpr int32_t kAudioInvalidOperation = 0xA004;
// Booleans and the empty name.
constexpr int32_t kAudioFalse = 0;
constexpr int32_t kAudioTrue = 1;
constexpr int32_t kAudioNone = 0;
// Source properties.
constexpr int32_t kAudioSourceRelative = 0x202;
constexpr int32_t kAudioPitch = 0x1003;
constexpr int32_t kAudioPosition = 0x1004;
constexpr int32_t kAudioVelocity = 0x1006;
constexpr int32_t kAudioLooping = 0x1007;
constexpr int32_t kAudioBuffer = 0x1009;
constexpr int32_t kAudioGain = 0x100A;
constexpr int32_t kAudioOrientation = 0x100F;
constexpr int32_t kAudioSourceState = 0x1010;
constexpr int32_t kAudioBuffersQueued = 0x1015;
constexpr int32_t kAudioBuffersProcessed = 0x1016;
constexpr int32_t kAudioReferenceDistance = 0x1020;
constexpr int32_t kAudioRolloffFactor = 0x1021;
constexpr int32_t kAudioMaxDistance = 0x1023;
constexpr int32_t kAudioSecOffset = 0x1024;
constexpr int32_t kAudioSampleOffset = 0x1025;
// Source states.
constexpr int32_t kAudioInitial = 0x1011;
constexpr int32_t kAudioPlaying = 0x1012;
constexpr int32_t kAudioPaused = 0x1013;
constexpr int32_t kAudioStopped = 0x1014;
// Sample formats.
constexpr int32_t kAudioFormatMono8 = 0x1100;
constexpr int32_t kAudioFormatMono16 = 0x1101;
constexpr int32_t kAudioFormatStereo8 = 0x1102;
constexpr int32_t kAudioFormatStereo16 = 0x1103;
// Buffer properties.
constexpr int32_t kAudioFrequency = 0x2001;
constexpr int32_t kAudioBits = 0x2002;
constexpr int32_t kAudioChannels = 0x2003;
constexpr int32_t kAudioSize = 0x2004;
// Distance models.
constexpr int32_t kAudioInverseDistance = 0xD001;
constexpr int32_t kAudioInverseDistanceClamped = 0xD002;
constexpr int32_t kAudioLinearDistance = 0xD003;
constexpr int32_t kAudioLinearDistanceClamped = 0xD004;
constexpr int32_t kAudioExponentDistance = 0xD005;
constexpr int32_t kAudioExponentDistanceClamped = 0xD006;
// Errors of the WAV image reader and of opening the output, for ToolkitErrorText.
constexpr int32_t kAudioToolkitNoError = 0;
constexpr int32_t kAudioToolkitOpenDevice = 0x207;
constexpr int32_t kAudioToolkitCreateContext = 0x209;
constexpr int32_t kAudioToolkitUnsupportedFileType = 0x20F;

// A capture device while it is open (opaque).
struct HostAudioCapture;

// What opening the output gave.
enum class HostAudioOpen { kOpened, kNoDevice, kNoContext };

class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;

    // The output device and its context. OpenOutput opens the default device with a context of
    // the given numbers of mono and stereo sources and makes it current; nothing is left open
    // when it fails. CloseOutput ends both (a device writes out what it holds as it closes).
    virtual HostAudioOpen OpenOutput(int32_t monoSources, int32_t stereoSources) = 0;
    virtual void CloseOutput() = 0;
    // Whether a context is current (this back end's or anyone's in the process).
    virtual bool HasContext() = 0;
    // Mono plus stereo sources the open context holds (0 when it says none).
    virtual int32_t SourceCapacity() = 0;
    // Whether the open device writes to a file (it must never be paused).
    virtual bool WritesFile() = 0;
    // Whether the open device can pause its mixer; PauseDevice / ResumeDevice do nothing when not.
    virtual bool CanPause() = 0;
    virtual void PauseDevice() = 0;
    virtual void ResumeDevice() = 0;

    // The WAV image reader: started on the open context, ended before the context closes.
    virtual bool ToolkitInit() = 0;
    virtual void ToolkitExit() = 0;
    virtual int32_t ToolkitError() = 0;
    virtual const char* ToolkitErrorText(int32_t code) = 0;
    // A buffer holding a WAV image's samples (0 when it cannot be read).
    virtual uint32_t BufferFromWavImage(const void* image, int32_t size) = 0;

    // The last error of the source, buffer and listener calls (cleared as it is read).
    virtual int32_t GetError() = 0;

    virtual void GenSources(int32_t n, uint32_t* names) = 0;
    virtual void DeleteSources(int32_t n, const uint32_t* names) = 0;
    virtual void Sourcei(uint32_t source, int32_t param, int32_t value) = 0;
    virtual void Sourcef(uint32_t source, int32_t param, float value) = 0;
    virtual void Source3f(uint32_t source, int32_t param, float x, float y, float z) = 0;
    virtual void GetSourcei(uint32_t source, int32_t param, int32_t* value) = 0;
    virtual void GetSourcef(uint32_t source, int32_t param, float* value) = 0;
    virtual void SourcePlay(uint32_t source) = 0;
    virtual void SourcePause(uint32_t source) = 0;
    virtual void SourceStop(uint32_t source) = 0;
    virtual void SourceStopv(int32_t n, const uint32_t* sources) = 0;
    virtual void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) = 0;
    virtual void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) = 0;

    virtual void GenBuffers(int32_t n, uint32_t* names) = 0;
    virtual void DeleteBuffers(int32_t n, const uint32_t* names) = 0;
    virtual bool IsBuffer(uint32_t buffer) = 0;
    virtual void BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t rate) = 0;
    virtual void GetBufferi(uint32_t buffer, int32_t param, int32_t* value) = 0;

    virtual void Listenerf(int32_t param, float value) = 0;
    virtual void Listener3f(int32_t param, float x, float y, float z) = 0;
    virtual void Listenerfv(int32_t param, const float* values) = 0;
    virtual void DistanceModel(int32_t model) = 0;

    // Recording. CaptureDeviceNames is the device list, each name ended by a zero and the list by
    // two (null when there is none). CaptureError reads the device's error (a null device: the
    // last open's).
    virtual const char* CaptureDeviceNames() = 0;
    virtual HostAudioCapture* CaptureOpen(const char* name, int32_t rate, int32_t format, int32_t maxSamples) = 0;
    virtual int32_t CaptureError(HostAudioCapture* device) = 0;
    virtual void CaptureStart(HostAudioCapture* device) = 0;
    virtual void CaptureStop(HostAudioCapture* device) = 0;
    virtual int32_t CaptureAvailable(HostAudioCapture* device) = 0;
    virtual void CaptureSamples(HostAudioCapture* device, void* out, int32_t samples) = 0;
    virtual void CaptureClose(HostAudioCapture* device) = 0;
};

// The back end in use. OpenAL until HostAudio_Use says otherwise.
extern IAudioBackend* g_HostAudio;
inline IAudioBackend& HostAudio() { return *g_HostAudio; }

enum class HostAudioKind { kOpenAl, kSilent };
// Chooses the back end; call it only while nothing of the other is open (before the output opens).
void HostAudio_Use(HostAudioKind kind);
// The silent back end itself.
IAudioBackend& HostAudio_Silent();
