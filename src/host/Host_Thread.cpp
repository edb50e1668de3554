#include "host/Host_Thread.h"

#include "host/Host_Clock.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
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

int Host_ThreadSetPriority(int processClass, int threadPriority) {
    // The Windows base priority (1 .. 31, 8 for a normal thread of a normal process).
    static const int kClassBase[] = {4, 8, 13, 24};
    const int classIndex = processClass < -1 ? 0 : processClass > 2 ? 3 : processClass + 1;
    const int classBase = kClassBase[classIndex];
    int base;
    if (threadPriority <= -15) base = classIndex == 3 ? 16 : 1;
    else if (threadPriority >= 15) base = classIndex == 3 ? 31 : 15;
    else base = classBase + (threadPriority < -2 ? -2 : threadPriority > 2 ? 2 : threadPriority);
    // Nice values run the other way, 2.5 steps for each step of base priority.
    int nice = (8 - base) * 5 / 2;
    nice = nice < -20 ? -20 : nice > 19 ? 19 : nice;
    // On Linux a nice value set for a thread id applies to that thread only.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) return errno;
    return 0;
}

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
