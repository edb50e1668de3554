// korvane-runner: the process entry.
#include "runner/Runner_Main.h"
#include "runner/Runner_Wiring.h"

int main(int argc, char** argv) {
    Runner_Wire();
    return Runner_Main(argc, argv);
}
