#include "audio/Sound_Music.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "host/Host_Mp3.h"

#include <cstring>
#include <string>
#include <strings.h>

SoundMusicState g_SoundMusic;

namespace {

int32_t s_alias = 0;

// The player reads only files of the game: a name is taken on the read side, and one that
// begins with a separator is a name inside the game's folder, not a path of the machine.
std::string MusicPath(const char* fileName) {
    while (*fileName == '/' || *fileName == '\\') ++fileName;
    if (*fileName == '\0') return std::string();
    return LoadSave_ResolveBundlePath(fileName);
}

}  // namespace

void MP3_Play(const char* fileName, bool loop) {
    if (fileName == nullptr) fileName = "";
    const std::string path = MusicPath(fileName);
    ++s_alias;
    std::string error;
    if (path.empty()) {
        g_pRunnerLog->Output("error opening mp3 file %s - %s\n", fileName, "the file name is not allowed");
        return;
    }
    if (!HostMp3_Open(path.c_str(), &error)) {
        g_pRunnerLog->Output("error opening mp3 file %s - %s\n", path.c_str(), error.c_str());
        return;
    }
    // The player counts time in milliseconds and seeks exactly already: the original's two
    // settings have nothing to do here.
    if (!HostMp3_Play(loop, &error)) {
        g_pRunnerLog->Output("error playing file for %s - %s\n", path.c_str(), error.c_str());
        return;
    }
    MP3_SetVolume(g_SoundMusic.volume);
}

void MP3_Stop() {
    if (s_alias == 0) return;
    std::string error;
    if (MP3_IsPlaying()) {
        if (!HostMp3_Rewind(&error)) g_pRunnerLog->Output("error stopping mp3 file seeking - %s\n", error.c_str());
        if (!HostMp3_Stop(&error)) g_pRunnerLog->Output("error stopping mp3 - %s\n", error.c_str());
    }
    // Music that has finished (or never opened) is closed as well: its decoder and source go.
    HostMp3_Close();
    s_alias = 0;
}

bool MP3_IsPlaying() {
    std::string mode, error;
    if (!HostMp3_Status(&mode, &error)) {
        g_pRunnerLog->Output("error getting mp3 status - %s\n", error.c_str());
        return false;
    }
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MP3_ModeIsPlaying() {
    std::string mode, error;
    if (!HostMp3_Status(&mode, &error)) {
        g_pRunnerLog->Output("error getting mp3 status - %s\n", error.c_str());
        return false;
    }
    return strcasecmp(mode.c_str(), "playing") == 0;
}

void MP3_SetVolume(float volume) {
    if (s_alias == 0) return;
    const int32_t scaled = static_cast<int32_t>(volume * 1000.0f);
    std::string error;
    if (!HostMp3_SetVolume(scaled, &error))
        g_pRunnerLog->Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), scaled,
                             error.c_str());
}

void MP3_Tick() { HostMp3_Tick(); }

std::string Sound_Mp3Twin(const char* fileName) {
    std::string name = fileName != nullptr ? fileName : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos) name.erase(dot);
    return name + ".mp3";
}
