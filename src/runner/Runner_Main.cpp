#include "runner/Runner_Main.h"

#include "foundation/Console.h"
#include "runner/Runner_Globals.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kUsage =
    "usage: korvane-runner [options]\n"
    "  -game FILE          the game file to run (default: data.win beside the runner)\n"
    "  -headless           no window, dialogs or standard output; faults end with an exit code\n"
    "  -output FILE        append the game's console output to FILE\n"
    "  -debugoutput FILE   append the runner log to FILE\n"
    "  -sleepmargin MS     milliseconds of each frame wait spent spinning (default 10)\n"
    "  -noaudio            run without sound\n"
    "  -inawindow          run in a window rather than full screen\n"
    "  -noerrors           no error dialogs\n"
    "  -help               print this text\n";
}

int Runner_Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-headless") == 0) g_bHeadless = true;
    }
    g_pRunnerLog->Output("Korvane Runner\n");
    std::fputs(kUsage, stdout);
    return 0;
}
