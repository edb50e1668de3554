/*
 * Keeps the path of one temporary folder behind a mutex; creating a folder first deletes the
 * remembered one.
 */
#include "foundation/TempDirectory.h"

#include "foundation/Directory.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex s_lock;
std::string s_base;
std::string s_path;
}  // namespace

bool TempDirectory_Create() {
    const char* base = Host_GetEnv("TMPDIR");
    if (base == nullptr || base[0] == '\0') base = "/tmp";
    return TempDirectory_CreateIn(base);
}

bool TempDirectory_CreateIn(const char* base) {
    if (base == nullptr || base[0] == '\0') return false;
    // Called before the lock is taken, since it locks s_lock itself and std::mutex is not
    // recursive.
    TempDirectory_Delete();
    std::string made = Host_Directory_MakeTemp(base, "zt_ttt_");
    std::lock_guard<std::mutex> g(s_lock);
    s_base = base;
    s_path = made;
    return !made.empty();
}

char* TempDirectory_Get() {
    std::lock_guard<std::mutex> g(s_lock);
    auto* out = static_cast<char*>(MEM_ALLOC(s_path.size() + 1));
    std::memcpy(out, s_path.c_str(), s_path.size() + 1);
    return out;
}

bool TempDirectory_Delete() {
    std::string path;
    {
        std::lock_guard<std::mutex> g(s_lock);
        // The swap forgets the path under the lock, so the slow tree deletion runs unlocked and a
        // second call finds nothing to delete.
        path.swap(s_path);
    }
    if (path.empty()) return true;
    return Host_Directory_DeleteTree(path.c_str());
}
