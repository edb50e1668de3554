// The sound device object that opens and closes the output for both sound systems and plays the
// older system's sounds (each on four sources of its own) and its music (MP3 through the media
// player, MIDI through the MP3 file of the same name). The sound layer's entry points that the
// runner calls at start-up, every frame and at exit are in Sound_System.h.
#pragma once

#include <cstdint>

// One loaded sound of the older system: its buffer on four sources played in turn, and its
// fade.
struct HardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t nextSource = 0;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
};

class SoundHardware {
public:
    // Opens the default output device with a context of our own (room for 2,048 mono and 64
    // stereo sources) and starts freealut on it. Nothing while audio is disabled.
    void Init();
    // Ends the WAV reader, the music, the context and the device.
    void Quit();
    // One frame: logs a pending output error; false (nothing to tick) without a device. Then
    // TickFade for each of the older system's sounds, and TickMusic.
    bool BeginTick();
    void TickFade(HardwareSound* sound);
    void TickMusic();
    bool Initialised() const { return m_initialised; }

    // A sound from a WAV image: null (logged) when it cannot be made.
    HardwareSound* Load(const uint8_t* wav, uint32_t length);
    void Free(HardwareSound* sound);
    void Play(HardwareSound* sound, bool loop);
    void Stop(HardwareSound* sound);
    bool Playing(const HardwareSound* sound) const;
    void SetMasterVolume(float volume) { m_masterVolume = volume; }
    float MasterVolume() const { return m_masterVolume; }
    // Fades a sound (null: the music) to the volume over the milliseconds (one frame at least).
    void SetVolume(HardwareSound* target, float volume, double milliseconds);
    void PlayMP3(const char* fileName, bool loop);
    void PlayMIDI(const char* fileName, bool loop);
    void StopMusic();

private:
    // Opens the default output device and makes its context current; logs what failed.
    void OpenDevice();

    bool m_initialised = false;
    float m_masterVolume = 1.0f;
};

// The device object (null before Sound_Prepare and after Sound_Quit).
SoundHardware* SoundHardware_Get();
// How many sources the context can hold (0 without a context).
int32_t SoundHardware_SourceCapacity();
// Whether an output device is open with our context current. Every audio entry point that calls
// OpenAL asks this first: without a context each call only sets an error, so a machine without
// a sound device runs the game silently instead of logging errors every frame.
bool SoundHardware_Present();
// Resumes the output device if it was paused while nothing played; called before anything
// starts or resumes playing (from any thread).
void SoundHardware_Wake();
// Whether the output device is paused now.
bool SoundHardware_DevicePaused();
// Every few frames: resumes a paused device when anything plays, pauses one nothing has played
// on for a second.
void SoundHardware_CheckIdle(bool (*anythingPlaying)());
// Reads the output's error; a non-zero one is logged with the tag. Answers it.
int32_t Audio_CheckError(const char* tag);

// Makes the device object and opens the output (it replaces an earlier one); ends and deletes it.
void SoundHardware_Create();
void SoundHardware_Destroy();
