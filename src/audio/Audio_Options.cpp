/*
 * Answers from the global options which sound system runs, and turns a fade time into whole
 * frames.
 */
#include "audio/Audio_Options.h"

#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"

#include <algorithm>

bool Audio_Disabled() { return g_RunnerOptions.perParse.audioDisabled; }
bool Audio_NewSystem() { return !g_RunnerOptions.perParse.audioDisabled && g_GameOptions.newAudio; }

int32_t Audio_FadeFrames(double milliseconds) {
    int32_t* speedField = Mainloop_RoomSpeedField();
    const int32_t speed = (speedField != nullptr && *speedField > 0) ? *speedField : 30;
    // Whole milliseconds: speed 60 gives 16, so a 100 ms fade is 6.25, cut to 6 frames.
    const int32_t period = std::max(1, 1000 / speed);
    const double frames = milliseconds / period;
    // Written as a negation so that NaN also gives 1.
    if (!(frames >= 1.0)) return 1;
    if (frames > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(frames);
}
