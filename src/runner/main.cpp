// korvane-runner: the process entry.
#include "host/Host_Memory.h"
#include "runner/Runner_Main.h"

int main(int argc, char** argv) {
    Host_TuneAllocator();
    return Runner_Main(argc, argv);
}
