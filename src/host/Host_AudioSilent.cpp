// The silent sound output: no device, no context, no sources or buffers. Names it is asked to
// make come back 0, queries leave their out-values as the caller set them, and nothing is ever an
// error, so code written for the real output runs through it unchanged and plays nothing.
#include "host/Host_Audio.h"

namespace {

// Keeps no state, so calls may come in any order and any number.
class CSilentAudio final : public IAudioBackend {
public:
    constexpr CSilentAudio() = default;

    // Reports a missing device rather than success, so callers take the path they have for a
    // machine without sound.
    HostAudioOpen OpenOutput(int32_t, int32_t) override { return HostAudioOpen::kNoDevice; }
    void CloseOutput() override {}
    bool HasContext() override { return false; }
    int32_t SourceCapacity() override { return 0; }
    bool WritesFile() override { return false; }
    bool CanPause() override { return false; }
    void PauseDevice() override {}
    void ResumeDevice() override {}

    // Succeeds although no output opens, in keeping with ToolkitError, which has no failure to
    // report.
    bool ToolkitInit() override { return true; }
    void ToolkitExit() override {}
    int32_t ToolkitError() override { return kAudioToolkitNoError; }
    const char* ToolkitErrorText(int32_t) override { return "no audio output"; }
    uint32_t BufferFromWavImage(const void*, int32_t) override { return 0; }

    int32_t GetError() override { return kAudioNoError; }

    void GenSources(int32_t n, uint32_t* names) override { Zero(n, names); }
    void DeleteSources(int32_t, const uint32_t*) override {}
    void Sourcei(uint32_t, int32_t, int32_t) override {}
    void Sourcef(uint32_t, int32_t, float) override {}
    void Source3f(uint32_t, int32_t, float, float, float) override {}
    // The caller's initial value becomes the answer: a state preset to kAudioStopped reads as
    // stopped, while an unset variable stays unset.
    void GetSourcei(uint32_t, int32_t, int32_t*) override {}
    void GetSourcef(uint32_t, int32_t, float*) override {}
    void SourcePlay(uint32_t) override {}
    void SourcePause(uint32_t) override {}
    void SourceStop(uint32_t) override {}
    void SourceStopv(int32_t, const uint32_t*) override {}
    void SourceQueueBuffers(uint32_t, int32_t, const uint32_t*) override {}
    // The ids are not written, not even as 0, unlike those of GenSources and GenBuffers.
    void SourceUnqueueBuffers(uint32_t, int32_t, uint32_t*) override {}

    void GenBuffers(int32_t n, uint32_t* names) override { Zero(n, names); }
    void DeleteBuffers(int32_t, const uint32_t*) override {}
    bool IsBuffer(uint32_t) override { return false; }
    void BufferData(uint32_t, int32_t, const void*, int32_t, int32_t) override {}
    void GetBufferi(uint32_t, int32_t, int32_t*) override {}

    void Listenerf(int32_t, float) override {}
    void Listener3f(int32_t, float, float, float) override {}
    void Listenerfv(int32_t, const float*) override {}
    void DistanceModel(int32_t) override {}

    // Null rather than an empty list, so test it before walking the names.
    const char* CaptureDeviceNames() override { return nullptr; }
    HostAudioCapture* CaptureOpen(const char*, int32_t, int32_t, int32_t) override { return nullptr; }
    int32_t CaptureError(HostAudioCapture*) override { return kAudioNoError; }
    void CaptureStart(HostAudioCapture*) override {}
    void CaptureStop(HostAudioCapture*) override {}
    int32_t CaptureAvailable(HostAudioCapture*) override { return 0; }
    // Writes nothing to the out buffer, which agrees with CaptureAvailable reporting 0 samples.
    void CaptureSamples(HostAudioCapture*, void*, int32_t) override {}
    void CaptureClose(HostAudioCapture*) override {}

private:
    // Gives callers a defined name instead of whatever their array held. A null array or a count
    // of zero or less writes nothing.
    static void Zero(int32_t n, uint32_t* names) {
        for (int32_t i = 0; names != nullptr && i < n; ++i) names[i] = 0;
    }
};

// Built at compile time, so it can be chosen before other globals are constructed.
constinit CSilentAudio s_silent;

}  // namespace

// Returns the same object each time; callers must not delete it.
IAudioBackend& HostAudio_Silent() { return s_silent; }
