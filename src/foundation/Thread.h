// A small wrapper over an operating-system thread for the runner's background tasks, with a
// stop flag guarded by its own lock.
#pragma once

#include <atomic>
#include <cstdint>

class Mutex;
struct Host_Thread;

class Thread {
public:
    using EntryFunction = int32_t (*)(Thread* thread);

    Thread();
    // A thread still running is asked to stop and waited for (its entry function uses this
    // object until it returns); then the lock is released.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(this) on a new thread. False (with the system error in GetLastError) when
    // the thread could not be made, when entry is null, or while an earlier thread of this
    // object is still running.
    bool Start(EntryFunction entry, void* userData);
    void RequestStop();
    bool IsStopRequested();
    // Blocks until the thread has ended; returns at once when no thread is running or it was
    // already waited for.
    void WaitForExit();
    // Suspends the calling thread.
    static void Sleep(int32_t milliseconds);

    bool IsRunning() const { return m_running.load(std::memory_order_acquire) != 0; }
    int32_t GetLastError() const { return m_lastError; }
    void* GetUserData() const { return m_userData; }

private:
    static void Trampoline(void* self);

    Host_Thread* m_handle;
    int32_t m_lastError;
    bool m_stopRequested;
    std::atomic<uint8_t> m_running;
    void* m_userData;
    EntryFunction m_entry;
    Mutex* m_termMutex;
};
