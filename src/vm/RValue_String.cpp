// String records: one block holds the record and its text; blocks up to 4 KB are recycled by
// size class so that the interpreter's string results cost no trip through the tracked heap in
// a steady loop. Each record owns a 32-bit handle for the value stack's 4-byte string slots.
#include "vm/RValue.h"

#include <cstdio>
#include <cstring>

#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"

namespace {

// ---- handle table ----
RefString* s_nullTable[1] = {nullptr};
uint32_t s_tableCapacity = 1;  // entries in g_RefStringHandles
uint32_t s_tableUsed = 1;      // entries ever handed out (entry 0 is never handed out)
uint32_t* s_freeHandles = nullptr;
uint32_t s_freeCount = 0;
uint32_t s_freeCapacity = 0;
int32_t s_liveCount = 0;

uint32_t Handle_New(RefString* record) {
    uint32_t h;
    if (s_freeCount > 0) {
        h = s_freeHandles[--s_freeCount];
    } else {
        if (s_tableUsed == s_tableCapacity) {
            if (s_tableCapacity >= 0x7FFFFFFFu) MemoryManager::OutOfMemory(int64_t(s_tableCapacity) * 16);
            uint32_t cap = s_tableCapacity < 1024 ? 1024 : s_tableCapacity * 2;
            auto* table = static_cast<RefString**>(MEM_ALLOCZ(size_t(cap) * sizeof(RefString*)));
            std::memcpy(table, g_RefStringHandles, size_t(s_tableCapacity) * sizeof(RefString*));
            if (g_RefStringHandles != s_nullTable) MEM_FREE(g_RefStringHandles);
            g_RefStringHandles = table;
            s_tableCapacity = cap;
        }
        h = s_tableUsed++;
    }
    g_RefStringHandles[h] = record;
    return h;
}

void Handle_Free(uint32_t h) {
    g_RefStringHandles[h] = nullptr;
    if (s_freeCount == s_freeCapacity) {
        uint32_t cap = s_freeCapacity < 1024 ? 1024 : s_freeCapacity * 2;
        auto* list = static_cast<uint32_t*>(MEM_ALLOC(size_t(cap) * sizeof(uint32_t)));
        if (s_freeHandles != nullptr) {
            std::memcpy(list, s_freeHandles, size_t(s_freeCount) * sizeof(uint32_t));
            MEM_FREE(s_freeHandles);
        }
        s_freeHandles = list;
        s_freeCapacity = cap;
    }
    s_freeHandles[s_freeCount++] = h;
}

// ---- blocks ----
constexpr int32_t kHeader = static_cast<int32_t>(sizeof(RefString));
constexpr int kClasses = 7;  // block sizes 64 .. 4096
constexpr int32_t kSmallestBlock = 64;
constexpr int32_t kLargestPooled = kSmallestBlock << (kClasses - 1);
// The most text bytes (its terminator included) one block holds.
constexpr int64_t kLargestText = 0x7FFFFFFF - kHeader - 16;
// Under the sanitizers every block goes back to the heap at once so use-after-free is caught.
#if defined(KORVANE_SANITIZE)
constexpr uint32_t kPoolLimit = 0;
#else
constexpr uint32_t kPoolLimit = 2048;
#endif
struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* s_pool[kClasses] = {};
uint32_t s_poolCount[kClasses] = {};

int ClassOf(int32_t blockSize) {
    int c = 0;
    int32_t s = kSmallestBlock;
    while (s < blockSize) {
        s <<= 1;
        ++c;
    }
    return c;
}

// A block with room for at least `capacity` text bytes; m_capacity is set to the room given.
// Blocks are charged to the memory budget of script data (pooled blocks stay charged while
// they wait for reuse); null when the budget cannot hold a new one.
// A text past the largest block (2 GiB) is refused like one past the budget.
RefString* Block_Alloc(int64_t capacity) {
    if (capacity > kLargestText) return nullptr;
    int32_t needed = kHeader + static_cast<int32_t>(capacity);
    RefString* r;
    int32_t size;
    if (needed <= kLargestPooled) {
        int c = ClassOf(needed);
        size = kSmallestBlock << c;
        if (s_pool[c] != nullptr) {
            FreeBlock* b = s_pool[c];
            s_pool[c] = b->next;
            --s_poolCount[c];
            r = reinterpret_cast<RefString*>(b);
        } else {
            r = static_cast<RefString*>(MEM_ALLOC_BUDGETED(size));
        }
    } else {
        size = (needed + 15) & ~15;
        r = static_cast<RefString*>(MEM_ALLOC_BUDGETED(size));
    }
    if (r == nullptr) return nullptr;
    r->m_capacity = size - kHeader;
    return r;
}

// A string refused, past the largest block or past the memory budget: a non-fatal error that
// names which, once per request (the report makes strings of its own, which may be refused in
// turn without a further report).
void ReportRefused(int64_t bytes) {
    static bool s_reporting = false;
    if (s_reporting) return;
    s_reporting = true;
    char message[160];
    if (bytes > kLargestText)
        std::snprintf(message, sizeof message,
                      "Out of memory: a string of %lld bytes passes the largest a string can hold (%lld bytes)",
                      static_cast<long long>(bytes), static_cast<long long>(kLargestText));
    else
        std::snprintf(message, sizeof message,
                      "Out of memory: a string of %lld bytes does not fit the memory budget of %lld bytes",
                      static_cast<long long>(bytes), static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
    s_reporting = false;
}

// A record without text for a string of refusedBytes the budget refused (0: a record without
// text was asked for). Its header-only block is allowed past the budget, so that every caller
// still gets a record.
RefString* Record_NoText(int64_t refusedBytes) {
    if (refusedBytes > 0) ReportRefused(refusedBytes);
    RefString* r = Block_Alloc(0);
    if (r == nullptr) {
        r = static_cast<RefString*>(MEM_ALLOC(kSmallestBlock));
        r->m_capacity = kSmallestBlock - kHeader;
    }
    r->m_refCount = 1;
    r->m_pText = nullptr;
    r->m_Size = 0;
    r->m_handle = Handle_New(r);
    ++s_liveCount;
    return r;
}

void Block_Free(RefString* r) {
    int32_t size = r->m_capacity + kHeader;
    if (size <= kLargestPooled) {
        int c = ClassOf(size);
        if (s_poolCount[c] < kPoolLimit) {
            auto* b = reinterpret_cast<FreeBlock*>(r);
            b->next = s_pool[c];
            s_pool[c] = b;
            ++s_poolCount[c];
            return;
        }
    }
    MEM_FREE(r);
}

RefString* Record_New(int32_t length, bool nullText) {
    RefString* r = Block_Alloc(nullText ? 0 : int64_t(length) + 1);
    if (r == nullptr) return Record_NoText(nullText ? 0 : int64_t(length) + 1);
    r->m_refCount = 1;
    if (nullText) {
        r->m_pText = nullptr;
        r->m_Size = 0;
    } else {
        r->m_pText = reinterpret_cast<char*>(r + 1);
        r->m_Size = length;
        r->m_pText[length] = '\0';
    }
    r->m_handle = Handle_New(r);
    ++s_liveCount;
    return r;
}

}  // namespace

RefString** g_RefStringHandles = s_nullTable;

RefString* RefString_Create(const char* text) {
    if (text == nullptr) return Record_New(0, true);
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(kLargestText)) return Record_NoText(static_cast<int64_t>(n) + 1);
    RefString* r = Record_New(static_cast<int32_t>(n), false);
    if (r->m_pText != nullptr) std::memcpy(r->m_pText, text, n);
    return r;
}

RefString* RefString_CreateN(const char* text, int32_t length) {
    if (length < 0) length = 0;
    RefString* r = Record_New(length, false);
    if (r->m_pText == nullptr) return r;  // refused by the memory budget
    if (text != nullptr)
        std::memcpy(r->m_pText, text, size_t(length));
    else
        std::memset(r->m_pText, 0, size_t(length));
    return r;
}

RefString* RefString_CreateUninit(int32_t length) {
    if (length < 0) length = 0;
    return Record_New(length, false);
}

uint32_t g_RefStringWatched[kRefStringWatchSlots] = {};

void RefString_Free(RefString* record) {
    for (uint32_t& watched : g_RefStringWatched)
        if (watched == record->m_handle) watched = 0;
    Handle_Free(record->m_handle);
    --s_liveCount;
    record->m_pText = nullptr;
    record->m_Size = 0;
    Block_Free(record);
}

RefString* RefString_ConcatConsume(RefString* left, RefString* right) {
    int32_t la = (left != nullptr && left->m_pText != nullptr) ? left->m_Size : 0;
    int32_t lb = (right != nullptr && right->m_pText != nullptr) ? right->m_Size : 0;
    int64_t total = int64_t(la) + lb;
    if (total + 1 > kLargestText) {  // no block holds it: refused as one past the budget
        RefString_ReleasePtr(left);
        RefString_ReleasePtr(right);
        return Record_NoText(total + 1);
    }

    if (left != nullptr && left->m_refCount == 1 && left->m_pText != nullptr && left != right) {
        // The caller held the only reference: append in place, growing geometrically.
        if (total + 1 > left->m_capacity) {
            int64_t want = int64_t(left->m_capacity) * 2;
            if (want < total + 1) want = total + 1;
            if (want > 0x7FFFFF00) want = total + 1;
            RefString* grown = Block_Alloc(want);
            if (grown == nullptr && want > total + 1) grown = Block_Alloc(total + 1);
            if (grown == nullptr) {  // past the memory budget: a string without text
                RefString_ReleasePtr(left);
                RefString_ReleasePtr(right);
                return Record_NoText(total + 1);
            }
            grown->m_refCount = 1;
            grown->m_handle = left->m_handle;
            grown->m_pText = reinterpret_cast<char*>(grown + 1);
            std::memcpy(grown->m_pText, left->m_pText, size_t(la));
            g_RefStringHandles[grown->m_handle] = grown;
            Block_Free(left);
            left = grown;
        }
        if (lb > 0) std::memcpy(left->m_pText + la, right->m_pText, size_t(lb));
        left->m_Size = static_cast<int32_t>(total);
        left->m_pText[total] = '\0';
        RefString_ReleasePtr(right);
        return left;
    }

    RefString* r = Record_New(static_cast<int32_t>(total), false);
    if (r->m_pText != nullptr) {
        if (la > 0) std::memcpy(r->m_pText, left->m_pText, size_t(la));
        if (lb > 0) std::memcpy(r->m_pText + la, right->m_pText, size_t(lb));
    }
    RefString_ReleasePtr(left);
    RefString_ReleasePtr(right);
    return r;
}

int32_t RefString_LiveCount() { return s_liveCount; }

void RefString_TrimPool() {
    for (int c = 0; c < kClasses; ++c) {
        while (s_pool[c] != nullptr) {
            FreeBlock* b = s_pool[c];
            s_pool[c] = b->next;
            MEM_FREE(b);
        }
        s_poolCount[c] = 0;
    }
}

// ---- strings in values ----

int RValue_SetString(RValue* v, const char* text) {
    RValue_Release(v);
    v->pRefString = RefString_Create(text);
    v->kind = VALUE_STRING;
    return text == nullptr || v->pRefString->m_pText != nullptr ? 1 : 0;
}

void RValue_InitString(RValue* v, const char* text) {
    v->v64 = 0;
    v->pRefString = RefString_Create(text);
    v->kind = VALUE_STRING;
}

void RValue_SetStringFrom(RValue* v, RefString* record) {
    if (record != nullptr) record->AddRef();  // before the release: record may be v's own
    RValue_Release(v);
    v->pRefString = record;
    v->kind = VALUE_STRING;
}

char* VM_StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}
