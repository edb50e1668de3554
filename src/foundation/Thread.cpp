#include "foundation/Thread.h"

#include "foundation/Mutex.h"
#include "host/Host_Thread.h"

#include <cerrno>

Thread::Thread()
    : m_handle(nullptr),
      m_lastError(0),
      m_stopRequested(false),
      m_running(0),
      m_userData(nullptr),
      m_entry(nullptr),
      m_termMutex(new Mutex("TermMutex")) {}

Thread::~Thread() {
    // The entry function and the trampoline use this object until the thread ends, so a thread
    // still running is asked to stop and waited for rather than left with a dangling pointer.
    if (m_handle != nullptr) {
        RequestStop();
        WaitForExit();
    }
    delete m_termMutex;
}

void Thread::Trampoline(void* self) {
    auto* t = static_cast<Thread*>(self);
    t->m_entry(t);
    t->m_running.store(0, std::memory_order_release);
}

bool Thread::Start(EntryFunction entry, void* userData) {
    if (entry == nullptr) {
        m_lastError = EINVAL;
        return false;
    }
    if (m_handle != nullptr) {
        // One thread at a time: the running flag and the stop flag belong to it.
        if (IsRunning()) {
            m_lastError = EBUSY;
            return false;
        }
        WaitForExit();  // ended but never waited for: release it first
    }
    m_entry = entry;
    m_userData = userData;
    m_lastError = 0;
    m_running.store(1, std::memory_order_release);
    int err = Host_ThreadStart(&m_handle, &Thread::Trampoline, this);
    if (err != 0) {
        m_lastError = err;
        m_running.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void Thread::RequestStop() {
    m_termMutex->Lock();
    m_stopRequested = true;
    m_termMutex->Unlock();
}

bool Thread::IsStopRequested() {
    m_termMutex->Lock();
    bool stop = m_stopRequested;
    m_termMutex->Unlock();
    return stop;
}

void Thread::WaitForExit() {
    Host_ThreadJoin(m_handle);
    m_handle = nullptr;
}

void Thread::Sleep(int32_t milliseconds) { Host_ThreadSleep(milliseconds); }
