// What the runner needs of the store service: its update once a step, right after the network
// poll, and its end at shutdown, right after the sockets'. The program's wiring fills the
// entries; a null entry does nothing.
#pragma once

struct RunnerStoreHooks {
    void (*update)();
    void (*shutdown)();
};
extern RunnerStoreHooks g_StoreHooks;
