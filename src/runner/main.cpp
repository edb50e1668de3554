// korvane-runner: the process entry.
#include "audio/Audio_Hooks.h"
#include "runner/Runner_Main.h"

int main(int argc, char** argv) {
    Audio_InstallRunnerHooks();
    return Runner_Main(argc, argv);
}
