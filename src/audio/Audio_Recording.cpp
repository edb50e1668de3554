/*
 * Records from capture devices and hands the samples to the game as script buffers.
 * Audio_EnumRecorders must run first, because starting a recording takes an index into the name
 * list it builds. A started recording gets a slot in s_recordings, and that slot number is the
 * channel used to stop it and reported with its data. Audio_PumpRecordings then moves waiting
 * samples from each device into a new buffer and posts it with an event. Stopping closes the
 * device and empties the slot.
 */
#include "audio/Audio_Recording.h"

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "host/Host_Audio.h"
#include "runner/Async_Request.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRecordingRate = 16000;
constexpr int32_t kEventAudioRecording = 73;

// One open capture device, owned by this record until Close. The device name identifies it, since
// recorder indices can shift when the list is built again.
struct CAudioRecording {
    int32_t sampleRate = kRecordingRate;
    int32_t format = kAudioFormatMono16;
    std::string deviceName;
    bool recording = false;
    HostAudioCapture* device = nullptr;
};

// Indexed by channel. Stopped recordings leave a null slot that a later start reuses, so other
// channels keep their numbers.
std::vector<CAudioRecording*> s_recordings;
std::vector<std::string> s_recorders;

void CheckCaptureError(HostAudioCapture* device, const char* tag) {
    const int32_t err = HostAudio().CaptureError(device);
    if (err != kAudioNoError) g_pRunnerLog->Output("OpenAL error: %d (%s)\n", err, tag);
}

// Null for a channel out of range as well as for an empty slot.
CAudioRecording* RecordingAt(int32_t channel) {
    if (channel < 0 || channel >= static_cast<int32_t>(s_recordings.size())) return nullptr;
    return s_recordings[static_cast<size_t>(channel)];
}

void Close(size_t slot) {
    CAudioRecording* r = s_recordings[slot];
    if (r == nullptr) return;
    if (r->device != nullptr) {
        // Capture is stopped before the device is closed. Samples still waiting in it are dropped,
        // not delivered.
        HostAudio().CaptureStop(r->device);
        HostAudio().CaptureClose(r->device);
    }
    delete r;
    s_recordings[slot] = nullptr;
}

// Whether the index names a recorder of the list: an index outside 0 .. count logs the first
// line, an empty slot the second; the count itself names no recorder and reads as an empty slot.
bool CheckRecorder(int32_t index, const char* outside, const char* empty) {
    const int32_t count = static_cast<int32_t>(s_recorders.size());
    if (index < 0 || index > count) {
        g_pRunnerLog->Output(outside, index);
        return false;
    }
    if (index == count || s_recorders[static_cast<size_t>(index)].empty()) {
        g_pRunnerLog->Output(empty, index);
        return false;
    }
    return true;
}

}  // namespace

int32_t Audio_EnumRecorders() {
    s_recorders.clear();
    const char* names = HostAudio().CaptureDeviceNames();
    // The names stand one after another, each with its own terminator, and an empty name ends the
    // list: "Mic\0Line\0\0" gives two recorders.
    while (names != nullptr && *names != '\0') {
        s_recorders.emplace_back(names);
        names += std::strlen(names) + 1;
    }
    return static_cast<int32_t>(s_recorders.size());
}

int32_t Audio_GetRecorderInfo(int32_t index) {
    if (!CheckRecorder(index, "audio_get_recorder_info: device %d not available\n",
                       "audio_get_recorder_info: device %d no longer attached\n"))
        return -1;
    // Each entry is a key, a number and a string; the string is null for the numeric ones. The 0
    // for channels is the mono layout, as for play queues.
    return CreateDsMap(5, "name", 0.0, s_recorders[static_cast<size_t>(index)].c_str(), "index",
                       static_cast<double>(index), nullptr, "data_format", static_cast<double>(buffer_s16), nullptr,
                       "sample_rate", static_cast<double>(kRecordingRate), nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t index) {
    if (!CheckRecorder(index, "audio_start_recording: device %d out of range\n",
                       "audio_start_recording: device %d not available\n"))
        return -1;
    const std::string& name = s_recorders[static_cast<size_t>(index)];
    CAudioRecording* r = nullptr;
    // Matched by name, so a device already recording is found even if its index has changed since
    // it was started.
    for (CAudioRecording* each : s_recordings)
        if (each != nullptr && each->deviceName == name) r = each;
    if (r != nullptr && r->recording) {
        g_pRunnerLog->Output("audio_start_recording: device %d already recording\n", index);
        return -1;
    }
    if (r == nullptr) {
        size_t slot = 0;
        while (slot < s_recordings.size() && s_recordings[slot] != nullptr) ++slot;
        if (slot == s_recordings.size()) s_recordings.push_back(nullptr);
        HostAudioCapture* device =
            HostAudio().CaptureOpen(name.c_str(), kRecordingRate, kAudioFormatMono16, kRecordingMaxSamples);
        // Runs before the null test so that the reason for a failed open is logged too.
        CheckCaptureError(device, "alcCaptureOpenDevice");
        if (device == nullptr) {
            g_pRunnerLog->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        r = new CAudioRecording();
        r->deviceName = name;
        r->device = device;
        // Filled only once the device is open: a failed open leaves the slot null for the next
        // start.
        s_recordings[slot] = r;
    }
    HostAudio().CaptureStart(r->device);
    CheckCaptureError(r->device, "alcCaptureStart");
    r->recording = true;
    for (size_t i = 0; i < s_recordings.size(); ++i)
        if (s_recordings[i] == r) return static_cast<int32_t>(i);
    g_pRunnerLog->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t channel) {
    CAudioRecording* r = RecordingAt(channel);
    if (r == nullptr || !r->recording) {
        g_pRunnerLog->Output("audio_stop_recording : recorder %d is not currently recording\n", channel);
        return -1;
    }
    // Frees the record and its slot, so the next new recording may get the same channel number.
    Close(static_cast<size_t>(channel));
    return 0;
}

void Audio_PumpRecordings() {
    for (size_t i = 0; i < s_recordings.size(); ++i) {
        CAudioRecording* r = s_recordings[i];
        if (r == nullptr || !r->recording || r->device == nullptr) continue;
        int32_t samples = HostAudio().CaptureAvailable(r->device);
        // Waits for more than a tenth of a second: at 16000 Hz, 1600 samples stay in the device
        // and 1601 are delivered as 3202 bytes. Zero or negative counts are skipped as well.
        if (static_cast<double>(samples) / r->sampleRate <= 0.1) continue;
        // The device's count is not trusted past what one delivery holds: the rest stays for
        // the next frame.
        if (samples > kRecordingMaxSamples) samples = kRecordingMaxSamples;
        const int32_t bytes = samples * 2;
        const int32_t bufferId = Buffer_Create(bytes, buffer_fast, 1);
        IBuffer* buffer = Buffer_Get(bufferId);
        // Checked before any samples are taken, so on failure they stay in the device and the next
        // call tries again.
        if (buffer == nullptr || buffer->m_pData == nullptr || buffer->m_Size < bytes) {
            if (buffer != nullptr) Buffer_Delete(bufferId);
            continue;
        }
        HostAudio().CaptureSamples(r->device, buffer->m_pData, samples);
        // The samples were written straight into the memory, past the buffer's own write calls, so
        // the used size is set by hand.
        buffer->m_UsedSize = bytes < buffer->m_Size ? bytes : buffer->m_Size;
        const int32_t map = CreateDsMap(3, "buffer_id", static_cast<double>(bufferId), nullptr, "channel_index",
                                        static_cast<double>(i), nullptr, "data_len", static_cast<double>(bytes), nullptr);
        Async_PostEventWithBuffer(map, bufferId, kEventAudioRecording);
    }
}

void Audio_FreeRecordings() {
    // The list holds plain pointers, so the devices and records are released before it is cleared.
    for (size_t i = 0; i < s_recordings.size(); ++i) Close(i);
    s_recordings.clear();
    s_recorders.clear();
}
