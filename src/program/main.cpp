// korvane-runner: the process entry. The floors were wired before main (Program_Wire).
#include "host/Host_HeapPages.h"
#include "host/Host_Memory.h"
#include "program/Program_Wiring.h"
#include "runner/Runner_Main.h"

int main(int argc, char** argv) {
    Host_TuneAllocator();
    Host_HeapPagesBegin();
    Program_Wire();
    Runner_EndProcessAfterMain();
    return Runner_Main(argc, argv);
}
