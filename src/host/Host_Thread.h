// Operating-system threads and locks (POSIX threads), behind opaque handles.
#pragma once

#include <cstdint>

struct Host_Thread;
struct Host_Mutex;

// Starts a thread at fn(arg) with the default stack. Answers 0 and stores the handle, or the
// system error code (and stores null) when the thread could not be made.
int Host_ThreadStart(Host_Thread** out, void (*fn)(void*), void* arg);
// Blocks until the thread has ended, then releases the handle.
void Host_ThreadJoin(Host_Thread* thread);
// Lets the thread run on unobserved; its resources go when it ends. Releases the handle.
void Host_ThreadDetach(Host_Thread* thread);
// Suspends the calling thread for ms milliseconds.
void Host_ThreadSleep(int64_t ms);
// Sets the calling thread's scheduling priority from a Windows process priority class (-1 idle,
// 0 normal, 1 high, 2 real-time) and thread priority (-2 .. 2, -15 idle, 15 time-critical),
// as the nice value nearest the base priority they give. Answers 0 or the system error code
// (raising a priority needs the right to).
int Host_ThreadSetPriority(int processClass, int threadPriority);

// A plain (non-recursive) lock.
Host_Mutex* Host_MutexCreate();
void Host_MutexLock(Host_Mutex* mutex);
void Host_MutexUnlock(Host_Mutex* mutex);
void Host_MutexDestroy(Host_Mutex* mutex);
