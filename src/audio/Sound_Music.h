// The older system's music: MP3 files played by the host's media player under the alias
// counter of the original command strings (the current music is alias n, 0 when none).
#pragma once

#include <cstdint>
#include <string>

// The name with its extension (".mid", ".midi") replaced by ".mp3".
std::string Sound_Mp3Twin(const char* fileName);

// Plays the file (a name in the game's folder) once or looping.
void MP3_Play(const char* fileName, bool loop);
// Stops and closes the current music; the alias counter returns to 0.
void MP3_Stop();
// Whether the current music is playing or paused.
bool MP3_IsPlaying();
// Whether the current music reports "playing" (an error is logged with the given format).
bool MP3_ModeIsPlaying();
// The volume 0 .. 1 as the player's 0 .. 1000.
void MP3_SetVolume(float volume);
// Keeps the player fed (every frame).
void MP3_Tick();

// The music's name, volume and fade (device-wide state beside the device object).
struct SoundMusicState {
    char name[1024] = {};
    float volume = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
};
extern SoundMusicState g_SoundMusic;
