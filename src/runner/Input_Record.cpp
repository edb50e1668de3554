#include "runner/Input_Record.h"

#include "foundation/Console.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Globals.h"

#include <cstdio>
#include <cstring>

namespace {

std::FILE* s_file = nullptr;
bool s_playing = false;

// The fields of a frame in file order: each is copied as bytes (the state keeps them
// little-endian as the file does on this platform).
template <typename F>
void Fields(F&& field) {
    InputState& s = g_Input;
    KeyboardState& k = s.current;
    field(&k.lastChar, 2);
    field(k.text, 2050);
    field(&k.lastKey, 4);
    field(&k.key, 4);
    field(k.down, 256);
    field(k.released, 256);
    field(k.pressed, 256);
    for (MouseDevice& m : s.devices) field(&m.lastButton, 4);
    for (MouseDevice& m : s.devices) field(&m.button, 4);
    for (MouseDevice& m : s.devices) field(m.down, 3);
    for (MouseDevice& m : s.devices) field(m.released, 3);
    for (MouseDevice& m : s.devices) field(m.pressed, 3);
    for (MouseDevice& m : s.devices) field(&m.wheelUp, 1);
    for (MouseDevice& m : s.devices) field(&m.wheelDown, 1);
    field(&s.cursorX, 4);
    field(&s.cursorY, 4);
    field(&s.windowMouseX, 4);
    field(&s.windowMouseY, 4);
}

}  // namespace

void InputRecord_EncodeFrame(uint8_t* frame) {
    size_t at = 0;
    Fields([&](const void* p, size_t n) {
        std::memcpy(frame + at, p, n);
        at += n;
    });
}

void InputRecord_DecodeFrame(const uint8_t* frame) {
    size_t at = 0;
    Fields([&](void* p, size_t n) {
        std::memcpy(p, frame + at, n);
        at += n;
    });
    // The text read is cut to the state's 1,025 units: the last one always ends it.
    g_Input.current.text[1024] = 0;
    g_Input.devices[0].x = g_Input.windowMouseX;
    g_Input.devices[0].y = g_Input.windowMouseY;
}

void InputRecord_Open() {
    const bool playback = (g_RunnerOptions.perParse.inputRecordMode & kInputPlaybackFlag) != 0;
    const bool record = !playback && (g_RunnerOptions.perParse.inputRecordMode & kInputRecordFlag) != 0;
    s_playing = playback;
    if ((!playback && !record) || g_RunnerOptions.inputRecordFile.empty()) return;
    InputRecord_Close();
    s_playing = playback;
    s_file = std::fopen(g_RunnerOptions.inputRecordFile.c_str(), playback ? "rb" : "w+b");
    if (s_file == nullptr) {
        g_pRunnerLog->Output("Input %s: cannot open \"%s\"\n", playback ? "playback" : "recording",
                             g_RunnerOptions.inputRecordFile.c_str());
    }
}

void InputRecord_Close() {
    if (s_file != nullptr) std::fclose(s_file);
    s_file = nullptr;
}

bool InputRecord_Playing() { return s_playing; }

void InputRecord_WriteFrame() {
    if (s_file == nullptr || s_playing) return;
    uint8_t frame[kInputFrameBytes];
    InputRecord_EncodeFrame(frame);
    std::fwrite(frame, 1, sizeof frame, s_file);
    std::fflush(s_file);
}

void InputRecord_ReadFrame() {
    if (s_file == nullptr || !s_playing) return;
    uint8_t frame[kInputFrameBytes];
    if (std::fread(frame, 1, sizeof frame, s_file) != sizeof frame) {
        // A partial frame ends the file: nothing of it is used, and nothing more is read.
        InputRecord_Close();
        return;
    }
    InputRecord_DecodeFrame(frame);
}
