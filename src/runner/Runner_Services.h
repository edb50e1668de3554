// What the runner needs of the platform services: their tick right after the input is read,
// the purchase and push answers at the start of the asynchronous phase, the service callbacks
// after it, the pause event when the main window loses the focus, and the last save at
// shutdown, and the state of a fresh process. The program's wiring fills the entries; a null entry does nothing.
#pragma once

struct RunnerServiceHooks {
    void (*step)();
    void (*asyncEvents)();
    void (*callbacks)();
    void (*windowDeactivated)();
    void (*shutdown)();
    // A fresh process's state (runs of several games inside one process).
    void (*resetProcess)();
};
extern RunnerServiceHooks g_ServiceHooks;
