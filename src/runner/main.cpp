// korvane-runner: the process entry. The layers above the runner connect to it here, once.
#include "audio/Audio_Hooks.h"
#include "graphics/Graphics_Runner.h"
#include "host/Host_HeapPages.h"
#include "host/Host_Memory.h"
#include "runner/Runner_Main.h"
#include "runner/Runner_Wiring.h"

int main(int argc, char** argv) {
    Host_TuneAllocator();
    Host_HeapPagesBegin();
    Runner_Wire();
    Graphics_InstallRunnerHooks();
    Audio_InstallRunnerHooks();
    return Runner_Main(argc, argv);
}
