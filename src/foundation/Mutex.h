// A named lock guarding data shared between the main thread and worker threads. The name only
// labels the lock. Sections are short and never nest on one lock.
#pragma once

#include <string>

struct Host_Mutex;

class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Takes the lock, waiting while another thread holds it. Always answers true.
    bool Lock();
    void Unlock();
    const char* GetName() const { return m_name.c_str(); }

private:
    Host_Mutex* m_lock;
    std::string m_name;
};
