// What the runner needs of the network layer: its poll once a step (after the begin-step
// events) and the end of every socket at shutdown. The program's wiring fills the entries; a null
// entry does nothing (a runner without networking still runs its games).
#pragma once

struct RunnerNetworkHooks {
    void (*tick)();
    void (*destroyAll)();
};
extern RunnerNetworkHooks g_NetworkHooks;
