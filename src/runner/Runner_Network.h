// What the runner needs of the network layer: its poll once a step (after the begin-step
// events) and the end of every socket at shutdown. The program's wiring fills the entries; a null
// entry does nothing (a runner without networking still runs its games).
#pragma once

#include <cstdint>

struct RunnerNetworkHooks {
    void (*tick)();
    void (*destroyAll)();
};
extern RunnerNetworkHooks g_NetworkHooks;

// The remote debugger's link: its server's start on the debugger port (true when listening), its
// poll once a frame (also while the debugger pauses the game), its close at shutdown. Null
// entries: no debugger server ever starts.
struct RunnerDebuggerHooks {
    bool (*start)(int32_t port);
    void (*tick)();
    void (*close)();
};
extern RunnerDebuggerHooks g_DebuggerHooks;
