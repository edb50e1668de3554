/*
 * Drives a CD player by sending text commands to the host's drive and parsing its text answers.
 * Nothing about the disc is kept here, so each query asks the drive again. The drive's time format
 * carries over between calls: a function that reads or gives a position sets the format it needs
 * first, and those that switch to milliseconds go back to track, minute, second and frame (tmsf)
 * afterwards.
 */
#include "audio/CD_Audio.h"

#include "host/Host_CdDrive.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The answer buffer holds 20 bytes: longer answers are cut.
constexpr size_t kAnswerChars = 19;

std::string Send(const std::string& command) {
    std::string answer = HostCd_Drive()->Send(command);
    if (answer.size() > kAnswerChars) answer.resize(kAnswerChars);
    return answer;
}

// An answer that does not start with a number, an empty one included, reads as 0.
int32_t Number(const std::string& command) { return std::atoi(Send(command).c_str()); }

// The number of the two characters of the answer from `at`, 0 when the answer is not longer
// than that.
int32_t TwoDigits(const std::string& answer, size_t at) {
    // Also keeps substr from throwing, which it does for a start past the end.
    if (answer.size() <= at) return 0;
    return std::atoi(answer.substr(at, 2).c_str());
}

std::string Format(const char* format, int32_t a) {
    char text[256];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

}  // namespace

void CD_Init() {
    Send("close cdaudio");
    Send("open cdaudio");
}

bool CD_Present() {
    Send("open cdaudio");
    return Send("status cdaudio media present") == "true";
}

int32_t CD_Number() {
    Send("open cdaudio");
    if (!CD_Present()) return 0;
    return Number("status cdaudio number of tracks");
}

bool CD_Playing() {
    Send("open cdaudio");
    if (!CD_Present()) return false;
    return Send("status cdaudio mode") == "playing";
}

bool CD_Paused() {
    Send("open cdaudio");
    if (!CD_Present()) return false;
    const std::string mode = Send("status cdaudio mode");
    // A stopped drive counts as paused too.
    return mode == "paused" || mode == "stopped";
}

int32_t CD_Track() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    const std::string position = Send("status cdaudio position");
    if (position.empty()) return 0;
    // In tmsf the track comes first: "03:01:20:00" gives 3.
    return std::atoi(position.substr(0, 2).c_str());
}

int32_t CD_Length() {
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    const int32_t length = CD_Present() ? Number("status cdaudio length wait") : 0;
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track) {
    Send("open cdaudio");
    // CD_Number is 0 without a disc, so every track is refused then.
    if (track < 1 || track > CD_Number()) return 0;
    Send("set cdaudio time format milliseconds wait");
    const int32_t length = CD_Present() ? Number(Format("status cdaudio length track %d", track)) : 0;
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position() {
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    const int32_t position = CD_Present() ? Number("status cdaudio position") : 0;
    Send("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_TrackPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    // An answer of "02:03:25:40" gives 3 * 60000 + 25 * 1000 = 205000 ms into the track; the
    // frames are dropped.
    const std::string position = Send("status cdaudio position");
    // The answer reads "tt:mm:ss:ff": minutes from offset 3, seconds from offset 6.
    return TwoDigits(position, 3) * 60000 + TwoDigits(position, 6) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CD_Present()) return;
    // Under tmsf a bare number in the play command means the start of that track.
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    char command[256];
    // The end is the start of the next track: 2 to 4 on a disc of 10 sends "from 2 to 5". From the
    // final track on there is no next one, so the end is left out.
    if (last < CD_Number())
        std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    else
        std::snprintf(command, sizeof command, "play cdaudio from %d", first);
    Send(command);
}

void CD_Stop() {
    if (CD_Present()) Send("stop cdaudio");
}

void CD_Pause() {
    if (CD_Present()) Send("pause cdaudio");
}

void CD_Resume() {
    // Play without a position goes on from where the drive stands.
    if (CD_Present()) Send("play cdaudio");
}

void CD_SetPosition(int32_t milliseconds) {
    if (!CD_Present()) return;
    Send("set cdaudio time format milliseconds wait");
    // A playing drive goes on playing from the new place; seek moves any other without starting
    // it.
    Send(Format(CD_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", milliseconds));
    Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t milliseconds) {
    if (!CD_Present()) return;
    const int32_t track = CD_Track();
    if (track <= 0) return;
    char position[256];
    // 125000 ms on track 3 gives "3:2:5"; the rest below a second is dropped.
    std::snprintf(position, sizeof position, "%d:%d:%d", track, milliseconds / 60000, (milliseconds % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    Send(std::string(CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + position);
    Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CD_CloseDoor() {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}
