// korvane-runner: the process entry.
#include "audio/Audio_Hooks.h"
#include "host/Host_Memory.h"
#include "runner/Runner_Main.h"
#include "runner/Runner_Wiring.h"

int main(int argc, char** argv) {
    Host_TuneAllocator();
    Runner_Wire();
    Audio_InstallRunnerHooks();
    return Runner_Main(argc, argv);
}
