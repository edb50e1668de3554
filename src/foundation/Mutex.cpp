/*
 * Wraps one host mutex that is created with the object and destroyed with it; a null name becomes
 * empty text.
 */
#include "foundation/Mutex.h"

#include "host/Host_Thread.h"

Mutex::Mutex(const char* name) : m_lock(Host_MutexCreate()), m_name(name != nullptr ? name : "") {}

Mutex::~Mutex() { Host_MutexDestroy(m_lock); }

bool Mutex::Lock() {
    Host_MutexLock(m_lock);
    return true;
}

void Mutex::Unlock() { Host_MutexUnlock(m_lock); }
