#include "vm/Debug_Address.h"

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "vm/Code_Entry.h"

namespace {

// The first base, above the string table's address; each block's span is rounded up and
// followed by a gap, so an address just past one block names no other.
constexpr uint32_t kFirstBase = 0x00100000u;
constexpr uint32_t kAlign = 0x100u;

struct Bases {
    std::mutex lock;
    std::unordered_map<const VMBuffer*, uint32_t> byBlock;
    std::map<uint32_t, const VMBuffer*> byBase;
    uint64_t next = kFirstBase;
};

std::atomic<uint32_t> s_generation{0};
// Set once any block has been given a base: until then a block that goes has none to forget, and
// a game's end, which frees thousands of code blocks, skips the table.
std::atomic<bool> s_anyBase{false};

Bases& Table() {
    static Bases* t = new Bases();
    return *t;
}

}  // namespace

uint32_t DebugAddress_Base(const VMBuffer* block) {
    if (block == nullptr) return 0;
    Bases& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.byBlock.find(block);
    if (found != t.byBlock.end()) return found->second;
    const uint64_t size = block->size > 0 ? static_cast<uint64_t>(block->size) : 0;
    const uint64_t span = (size + kAlign) & ~static_cast<uint64_t>(kAlign - 1);
    if (t.next + span > 0xFFFFFFFFull) return 0;
    const uint32_t base = static_cast<uint32_t>(t.next);
    t.next += span;
    t.byBlock.emplace(block, base);
    t.byBase.emplace(base, block);
    s_anyBase.store(true, std::memory_order_release);
    return base;
}

uint32_t DebugAddress_Of(const VMBuffer* block, uint32_t offset) {
    const uint32_t base = DebugAddress_Base(block);
    return base == 0 ? 0 : base + offset;
}

bool DebugAddress_Find(uint32_t address, VMBuffer** block, uint32_t* offset) {
    Bases& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byBase.upper_bound(address);
    if (it == t.byBase.begin()) return false;
    --it;
    const VMBuffer* b = it->second;
    const uint32_t off = address - it->first;
    if (b->size < 0 || off >= static_cast<uint32_t>(b->size)) return false;
    *block = const_cast<VMBuffer*>(b);
    *offset = off;
    return true;
}

void DebugAddress_Forget(const VMBuffer* block) {
    if (!s_anyBase.load(std::memory_order_acquire)) return;
    Bases& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.byBlock.find(block);
    if (found == t.byBlock.end()) return;
    t.byBase.erase(found->second);
    t.byBlock.erase(found);
    s_generation.fetch_add(1, std::memory_order_relaxed);
}

uint32_t DebugAddress_Generation() { return s_generation.load(std::memory_order_relaxed); }
