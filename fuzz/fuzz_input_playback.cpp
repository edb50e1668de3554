// Playback frames read into the input state, then every query of that state.
#include "runner/IO_Input.h"
#include "runner/Input_Record.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * static_cast<size_t>(kInputFrameBytes)) return 0;
    for (size_t at = 0; at + kInputFrameBytes <= size; at += kInputFrameBytes) {
        InputRecord_DecodeFrame(data + at);
        for (int32_t k = -1; k <= 256; ++k) {
            (void)IO_KeyDown(k);
            (void)IO_KeyPressed(k);
            (void)IO_KeyReleased(k);
            (void)IO_GetKeyMap(k);
        }
        for (int32_t d = -1; d <= 10; ++d) {
            for (int32_t b = 0; b <= 4; ++b) {
                (void)IO_ButtonDown(b, d);
                (void)IO_ButtonPressed(b, d);
                (void)IO_ButtonReleased(b, d);
            }
            (void)IO_WheelUp(d);
            (void)IO_WheelDown(d);
            (void)IO_GetButton(d);
            (void)IO_GetLastButton(d);
        }
        (void)IO_GetCurrentKey();
        (void)IO_GetLastKey();
        (void)IO_GetLastChar();
        // The text is cut to its 1,025 units whatever the frame holds, and reads back as UTF-8.
        const char* text = IO_GetKeyboardString();
        if (std::strlen(text) > 1024 * 3) __builtin_trap();
        IO_SetKeyboardString(text);
        uint8_t frame[kInputFrameBytes];
        InputRecord_EncodeFrame(frame);
    }
    return 0;
}
