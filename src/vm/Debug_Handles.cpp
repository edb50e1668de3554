/*
 * Pairs each debugger target with its handle in two maps under one mutex, so a handle coming back
 * is looked up instead of being read as an address. Registration reuses the handle of a known
 * target, lookup also demands the right kind, and forgetting removes the pair from both maps
 * together. The atomic count follows the map size, which lets the inline check in the header skip
 * the lock.
 */
#include "vm/Debug_Handles.h"

#include <mutex>
#include <unordered_map>

std::atomic<int32_t> g_DebugHandleCount{0};

namespace {

enum : uint8_t { kArray = 1, kObject = 2 };

struct Target {
    const void* pointer;
    uint8_t kind;
};

struct Handles {
    std::mutex lock;
    std::unordered_map<const void*, uint64_t> byTarget;
    std::unordered_map<uint64_t, Target> byHandle;
    // Handles start high, away from small numbers a client might guess, and only grow.
    uint64_t next = 0x10000;
};

Handles& Table() {
    // The table is allocated once and not destroyed at exit, so a target freed late can still be
    // forgotten.
    static Handles* t = new Handles();
    return *t;
}

uint64_t HandleOf(const void* target, uint8_t kind) {
    if (target == nullptr) return 0;
    Handles& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.byTarget.find(target);
    if (found != t.byTarget.end()) {
        // Both maps change together under the lock, so this lookup finds an entry and does not
        // insert one.
        Target& known = t.byHandle[found->second];
        if (known.kind == kind) return found->second;
        // The memory of a target of the other kind that went without telling: a new handle.
        t.byHandle.erase(found->second);
        t.byTarget.erase(found);
    }
    const uint64_t handle = t.next;
    // The first target gets 0x10000, the second 0x10010.
    t.next += 0x10;
    t.byTarget.emplace(target, handle);
    t.byHandle.emplace(handle, Target{target, kind});
    g_DebugHandleCount.store(static_cast<int32_t>(t.byTarget.size()), std::memory_order_relaxed);
    return handle;
}

const void* Find(uint64_t handle, uint8_t kind) {
    Handles& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.byHandle.find(handle);
    if (found == t.byHandle.end() || found->second.kind != kind) return nullptr;
    return found->second.pointer;
}

}  // namespace

uint64_t DebugHandle_OfArray(RefArray* array) { return HandleOf(array, kArray); }
uint64_t DebugHandle_OfObject(QVObjectBase* object) { return HandleOf(object, kObject); }
RefArray* DebugHandle_Array(uint64_t handle) { return static_cast<RefArray*>(const_cast<void*>(Find(handle, kArray))); }
QVObjectBase* DebugHandle_Object(uint64_t handle) {
    return static_cast<QVObjectBase*>(const_cast<void*>(Find(handle, kObject)));
}

void DebugHandle_ForgetTarget(const void* target) {
    Handles& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.byTarget.find(target);
    if (found == t.byTarget.end()) return;
    t.byHandle.erase(found->second);
    t.byTarget.erase(found);
    g_DebugHandleCount.store(static_cast<int32_t>(t.byTarget.size()), std::memory_order_relaxed);
}

// The next number is kept, so a handle from before the reset cannot come to name a later target.
void DebugHandle_Reset() {
    Handles& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.byTarget.clear();
    t.byHandle.clear();
    g_DebugHandleCount.store(0, std::memory_order_relaxed);
}
