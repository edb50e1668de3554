#include "host/Host_Thread.h"

#include "host/Host_Clock.h"

#include <pthread.h>

#include <new>

struct Host_Thread {
    pthread_t id;
};

struct Host_Mutex {
    pthread_mutex_t lock;
};

namespace {
// What the new thread needs to start; the thread takes it over and frees it, so the handle can
// be dropped (detached) at any time.
struct StartBlock {
    void (*fn)(void*);
    void* arg;
};

void* Trampoline(void* p) {
    StartBlock start = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    start.fn(start.arg);
    return nullptr;
}
}  // namespace

int Host_ThreadStart(Host_Thread** out, void (*fn)(void*), void* arg) {
    *out = nullptr;
    auto* t = new Host_Thread{};
    auto* start = new StartBlock{fn, arg};
    int err = pthread_create(&t->id, nullptr, Trampoline, start);
    if (err != 0) {
        delete start;
        delete t;
        return err;
    }
    *out = t;
    return 0;
}

void Host_ThreadJoin(Host_Thread* thread) {
    if (thread == nullptr) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

void Host_ThreadDetach(Host_Thread* thread) {
    if (thread == nullptr) return;
    pthread_detach(thread->id);
    delete thread;
}

void Host_ThreadSleep(int64_t ms) { Host_SleepMilliseconds(ms); }

Host_Mutex* Host_MutexCreate() {
    auto* m = new Host_Mutex;
    pthread_mutex_init(&m->lock, nullptr);
    return m;
}

void Host_MutexLock(Host_Mutex* mutex) { pthread_mutex_lock(&mutex->lock); }

void Host_MutexUnlock(Host_Mutex* mutex) { pthread_mutex_unlock(&mutex->lock); }

void Host_MutexDestroy(Host_Mutex* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->lock);
    delete mutex;
}
