// The game-wide instance id table. Ids are handed out one after another, so the table is direct:
// pages of 4,096 ids, found through a directory by the id's high bits, hold the first instance
// added under each id, so that a look-up reads one entry (a table of chained nodes reads the
// slot, the node and its neighbours). An id may carry several entries: the later ones, and every
// entry of a negative id (never looked up), wait in a small index of nodes beside the pages. The
// walk of the table visits the entries by id modulo 512 and, among those, in the order they were
// added, which each entry notes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/HashIndex.h"
#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"
#include "foundation/Never_Destroyed.h"
#include "host/Host_HeapPages.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "vm/Variable_Access.h"

namespace {

constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageIds = 1u << kPageBits;
// The walk's groups: entries go by id modulo this, then in the order added.
constexpr uint32_t kWalkGroups = 512;

struct IdPage {
    CInstance* first[kPageIds];  // the earliest entry still held of each id, or null
    uint64_t added[kPageIds];    // when that entry was added (the walk's order)
    uint32_t number;             // the ids' high bits
    int32_t used;                // ids of the page with an entry
    int32_t place;               // its index in the live pages
};

// The further entries of an id, in the order added (every entry of a negative id).
struct MoreNode {
    MoreNode* prev;
    MoreNode* next;
    uint32_t key;
    CInstance* instance;
    uint64_t added;
};

// What the walk reads of an entry.
struct WalkEntry {
    CInstance* instance;
    uint64_t added;
    uint32_t key;
};

// The directory: the page of each number below s_dirSize, or null.
IdPage** s_dir = nullptr;
uint32_t s_dirSize = 0;
// The pages that hold entries, in no order, and one emptied page kept for the next.
IdPage** s_live = nullptr;
int32_t s_liveCount = 0;
int32_t s_liveCapacity = 0;
IdPage* s_spare = nullptr;

int32_t s_count = 0;
uint64_t s_added = 0;

// The further entries: by key through the index, all of them through their chain. Set up before
// any code runs and never destroyed: instances may be deleted by static destructors after main
// returns.
constinit CNeverDestroyed<CHashIndex<MoreNode>> s_moreIndex;
inline CHashIndex<MoreNode>& MoreIndex() { return s_moreIndex.value; }
MoreNode* s_moreHead = nullptr;
MoreNode* s_moreTail = nullptr;
int32_t s_moreCount = 0;

inline uint32_t KeyOf(int32_t id) { return static_cast<uint32_t>(id); }
// Only the ids 0 .. 2^31 - 1 have pages.
inline bool Paged(uint32_t key) { return key < 0x80000000u; }

inline IdPage* PageOf(uint32_t key) {
    const uint32_t number = key >> kPageBits;
    return number < s_dirSize ? s_dir[number] : nullptr;
}

void GrowDirectory(uint32_t number) {
    uint32_t size = s_dirSize != 0 ? s_dirSize : 64;
    while (size <= number) size *= 2;
    auto* dir = static_cast<IdPage**>(MEM_ALLOCZ(MemoryManager_ArrayBytes(size, sizeof(IdPage*))));
    if (s_dir != nullptr) std::memcpy(static_cast<void*>(dir), s_dir, sizeof(IdPage*) * s_dirSize);
    MEM_FREE(s_dir);
    s_dir = dir;
    s_dirSize = size;
}

IdPage* NewPage(uint32_t key) {
    const uint32_t number = key >> kPageBits;
    if (number >= s_dirSize) GrowDirectory(number);
    IdPage* page = s_spare;
    s_spare = nullptr;
    if (page == nullptr) {
        page = static_cast<IdPage*>(MEM_ALLOCZ(static_cast<int32_t>(sizeof(IdPage))));
        Host_HeapPagesAdvise();
    }
    if (s_liveCount == s_liveCapacity) {
        const int32_t capacity = s_liveCapacity != 0 ? 2 * s_liveCapacity : 64;
        auto* live = static_cast<IdPage**>(MEM_ALLOC(MemoryManager_ArrayBytes(capacity, sizeof(IdPage*))));
        if (s_live != nullptr) std::memcpy(static_cast<void*>(live), s_live, sizeof(IdPage*) * s_liveCount);
        MEM_FREE(s_live);
        s_live = live;
        s_liveCapacity = capacity;
    }
    page->number = number;
    page->used = 0;
    page->place = s_liveCount;
    s_live[s_liveCount++] = page;
    s_dir[number] = page;
    return page;
}

// Gives back a page whose entries are all null.
void DropPage(IdPage* page) {
    s_dir[page->number] = nullptr;
    IdPage* last = s_live[--s_liveCount];
    s_live[page->place] = last;
    last->place = page->place;
    if (s_spare == nullptr)
        s_spare = page;
    else
        MEM_FREE(page);
}

void AddMore(uint32_t key, CInstance* instance, uint64_t added) {
    auto* n = static_cast<MoreNode*>(MEM_ALLOC(static_cast<int32_t>(sizeof(MoreNode))));
    n->key = key;
    n->instance = instance;
    n->added = added;
    n->next = nullptr;
    n->prev = s_moreTail;
    if (s_moreTail != nullptr)
        s_moreTail->next = n;
    else
        s_moreHead = n;
    s_moreTail = n;
    MoreIndex().Add(key, n);
    ++s_moreCount;
}

void DropMore(MoreNode* n) {
    MoreIndex().Remove(n->key, n);
    Intrusive_Unlink(s_moreHead, s_moreTail, n);
    MEM_FREE(n);
    --s_moreCount;
}

// The first further entry of key for which match holds, or null.
template <typename Match>
MoreNode* FindMore(uint32_t key, Match&& match) {
    return s_moreCount != 0 ? MoreIndex().Find(key, match) : nullptr;
}

// Takes out the paged entry of key: the earliest further entry of key, if any, takes its place.
void RemovePaged(IdPage* page, uint32_t key) {
    const uint32_t k = key & (kPageIds - 1);
    --page->first[k]->idEntries;
    --s_count;
    if (MoreNode* n = FindMore(key, [](const MoreNode*) { return true; })) {
        page->first[k] = n->instance;
        page->added[k] = n->added;
        DropMore(n);
        return;
    }
    page->first[k] = nullptr;
    if (--page->used == 0) DropPage(page);
}

void RemoveMoreNode(MoreNode* n) {
    --n->instance->idEntries;
    --s_count;
    DropMore(n);
}

// Every entry, pages and further entries, in the order of the walk.
std::vector<WalkEntry> EntriesInWalkOrder() {
    std::vector<IdPage*> pages(s_live, s_live + s_liveCount);
    std::sort(pages.begin(), pages.end(), [](const IdPage* a, const IdPage* b) { return a->number < b->number; });
    std::vector<WalkEntry> all;
    all.reserve(static_cast<size_t>(s_count));
    for (const IdPage* page : pages) {
        const uint32_t base = page->number << kPageBits;
        for (uint32_t k = 0; k < kPageIds; ++k)
            if (page->first[k] != nullptr) all.push_back(WalkEntry{page->first[k], page->added[k], base | k});
    }
    for (const MoreNode* n = s_moreHead; n != nullptr; n = n->next)
        all.push_back(WalkEntry{n->instance, n->added, n->key});
    // By group, keeping the order within each (ids rising, then the further entries)...
    std::vector<uint32_t> starts(kWalkGroups + 1, 0);
    for (const WalkEntry& e : all) ++starts[(e.key & (kWalkGroups - 1)) + 1];
    for (uint32_t g = 0; g < kWalkGroups; ++g) starts[g + 1] += starts[g];
    std::vector<WalkEntry> ordered(all.size());
    std::vector<uint32_t> at(starts.begin(), starts.end() - 1);
    for (const WalkEntry& e : all) ordered[at[e.key & (kWalkGroups - 1)]++] = e;
    // ... then by the order added within each group, which ids made one after another already
    // keep.
    auto byAdded = [](const WalkEntry& a, const WalkEntry& b) { return a.added < b.added; };
    for (uint32_t g = 0; g < kWalkGroups; ++g) {
        auto first = ordered.begin() + starts[g], last = ordered.begin() + starts[g + 1];
        if (!std::is_sorted(first, last, byAdded)) std::sort(first, last, byAdded);
    }
    return ordered;
}

// Forgets every entry without touching the instances; the directory and one page stay.
void ForgetAll() {
    while (s_liveCount > 0) {
        IdPage* page = s_live[s_liveCount - 1];
        std::memset(static_cast<void*>(page->first), 0, sizeof page->first);
        DropPage(page);
    }
    while (s_moreHead != nullptr) DropMore(s_moreHead);
    s_count = 0;
}

// Forgets every entry and gives all the memory back.
void FreeAll() {
    ForgetAll();
    MEM_FREE(s_spare);
    s_spare = nullptr;
    MEM_FREE(s_live);
    s_live = nullptr;
    s_liveCapacity = 0;
    MEM_FREE(s_dir);
    s_dir = nullptr;
    s_dirSize = 0;
    MoreIndex().Reset();
}

}  // namespace

CInstance* Instance_Lookup(int32_t id) {
    if (id < 0) return nullptr;
    const uint32_t key = KeyOf(id);
    const IdPage* page = PageOf(key);
    return page != nullptr ? page->first[key & (kPageIds - 1)] : nullptr;
}

void Instance_HashInsert(CInstance* instance) {
    Variable_InstanceIdsChanged();
    const uint32_t key = KeyOf(instance->id);
    ++instance->idEntries;
    ++s_count;
    const uint64_t added = ++s_added;
    if (Paged(key)) {
        IdPage* page = PageOf(key);
        if (page == nullptr) page = NewPage(key);
        const uint32_t k = key & (kPageIds - 1);
        if (page->first[k] == nullptr) {
            page->first[k] = instance;
            page->added[k] = added;
            ++page->used;
            return;
        }
    }
    AddMore(key, instance, added);
}

bool Instance_HashRemove(int32_t id) {
    Variable_InstanceIdsChanged();
    const uint32_t key = KeyOf(id);
    if (Paged(key)) {
        IdPage* page = PageOf(key);
        if (page == nullptr || page->first[key & (kPageIds - 1)] == nullptr) return false;
        RemovePaged(page, key);
        return true;
    }
    MoreNode* n = FindMore(key, [](const MoreNode*) { return true; });
    if (n == nullptr) return false;
    RemoveMoreNode(n);
    return true;
}

bool Instance_HashRemoveInstance(CInstance* instance) {
    Variable_InstanceIdsChanged();
    const uint32_t key = KeyOf(instance->id);
    if (Paged(key)) {
        IdPage* page = PageOf(key);
        if (page != nullptr && page->first[key & (kPageIds - 1)] == instance) {
            RemovePaged(page, key);
            return true;
        }
    }
    MoreNode* n = FindMore(key, [instance](const MoreNode* node) { return node->instance == instance; });
    if (n == nullptr) return false;
    RemoveMoreNode(n);
    return true;
}

int32_t Instance_HashCount() { return s_count; }

void Instance_ForEach(void (*fn)(CInstance* instance, void* user), void* user) {
    for (const WalkEntry& e : EntriesInWalkOrder()) fn(e.instance, user);
}

void Instance_HashClear() {
    Variable_InstanceIdsChanged();
    for (const WalkEntry& e : EntriesInWalkOrder()) --e.instance->idEntries;
    FreeAll();
}

bool Instance_HashDropInstancesOf(const RoomInstanceList& a, const RoomInstanceList& b) {
    int64_t entries = 0;
    for (const RoomInstanceList* list : {&a, &b})
        for (const CInstance* i = list->head; i != nullptr; i = i->next) entries += i->idEntries;
    if (entries != s_count) return false;
    if (s_count == 0) return true;
    // Every entry names one of those instances: the table forgets them all at once.
    ForgetAll();
    return true;
}

void Instance_DeleteAll() {
    // The last group first, each in the order added.
    std::vector<WalkEntry> all = EntriesInWalkOrder();
    std::stable_sort(all.begin(), all.end(), [](const WalkEntry& a, const WalkEntry& b) {
        return (a.key & (kWalkGroups - 1)) > (b.key & (kWalkGroups - 1));
    });
    for (const WalkEntry& e : all) --e.instance->idEntries;
    FreeAll();
    for (const WalkEntry& e : all) Instance_Delete(e.instance);
}
