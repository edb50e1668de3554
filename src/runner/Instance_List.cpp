#include "runner/Instance_List.h"

#include "foundation/MemoryManager.h"
#include "runner/Instance.h"
#include "runner/Room.h"

int32_t g_LastInstanceId = 100000;
int32_t g_LastTileId = 10000000;

namespace {

constexpr int32_t kBuckets = 512;

struct HashNode {
    HashNode* prev;
    HashNode* next;
    int32_t key;
    CInstance* instance;
};
struct Bucket {
    HashNode* head;
    HashNode* tail;
};

Bucket s_buckets[kBuckets];
int32_t s_count = 0;
HashNode* s_freeNodes = nullptr;

inline Bucket& BucketOf(int32_t id) { return s_buckets[static_cast<uint32_t>(id) & (kBuckets - 1)]; }

void Unlink(Bucket& b, HashNode* n) {
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else
        b.head = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else
        b.tail = n->prev;
    n->next = s_freeNodes;
    s_freeNodes = n;
    --s_count;
}

}  // namespace

CInstance* Instance_Lookup(int32_t id) {
    if (id < 0) return nullptr;
    for (HashNode* n = BucketOf(id).head; n != nullptr; n = n->next)
        if (n->key == id) return n->instance;
    return nullptr;
}

void Instance_HashInsert(CInstance* instance) {
    HashNode* n = s_freeNodes;
    if (n != nullptr)
        s_freeNodes = n->next;
    else
        n = static_cast<HashNode*>(MEM_ALLOC(sizeof(HashNode)));
    Bucket& b = BucketOf(instance->id);
    n->key = instance->id;
    n->instance = instance;
    n->next = nullptr;
    n->prev = b.tail;
    if (b.tail != nullptr)
        b.tail->next = n;
    else
        b.head = n;
    b.tail = n;
    ++s_count;
}

bool Instance_HashRemove(int32_t id) {
    Bucket& b = BucketOf(id);
    for (HashNode* n = b.head; n != nullptr; n = n->next) {
        if (n->key != id) continue;
        Unlink(b, n);
        return true;
    }
    return false;
}

bool Instance_HashRemoveInstance(CInstance* instance) {
    Bucket& b = BucketOf(instance->id);
    for (HashNode* n = b.head; n != nullptr; n = n->next) {
        if (n->instance != instance) continue;
        Unlink(b, n);
        return true;
    }
    return false;
}

int32_t Instance_HashCount() { return s_count; }

void Instance_ForEach(void (*fn)(CInstance* instance, void* user), void* user) {
    for (Bucket& b : s_buckets) {
        HashNode* n = b.head;
        while (n != nullptr) {
            HashNode* next = n->next;
            fn(n->instance, user);
            n = next;
        }
    }
}

void Instance_HashClear() {
    for (int32_t i = kBuckets - 1; i >= 0; --i) {
        Bucket& b = s_buckets[i];
        while (b.head != nullptr) Unlink(b, b.head);
    }
}

void Instance_DeleteAll() {
    for (int32_t i = kBuckets - 1; i >= 0; --i) {
        Bucket& b = s_buckets[i];
        while (b.head != nullptr) {
            CInstance* instance = b.head->instance;
            Unlink(b, b.head);
            Instance_Delete(instance);
        }
    }
}

void InstanceList_InsertByDepth(RoomInstanceList& list, CInstance* i) {
    ++list.count;
    i->sortedDepth = i->depth;
    // Most instances go to the end (equal depths keep their arrival order): no walk for them.
    CInstance* p = (list.tail != nullptr && !(list.tail->sortedDepth > i->depth)) ? nullptr : list.head;
    while (p != nullptr && !(p->sortedDepth > i->depth)) p = p->next;
    if (p == nullptr) {
        i->next = nullptr;
        i->prev = list.tail;
        if (list.tail != nullptr)
            list.tail->next = i;
        else
            list.head = i;
        list.tail = i;
        return;
    }
    i->next = p;
    i->prev = p->prev;
    if (p->prev != nullptr)
        p->prev->next = i;
    else
        list.head = i;
    p->prev = i;
}

void InstanceList_Append(RoomInstanceList& list, CInstance* i) {
    ++list.count;
    i->next = nullptr;
    i->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = i;
    else
        list.head = i;
    list.tail = i;
}

bool InstanceList_Remove(RoomInstanceList& list, CInstance* i) {
    if (i->prev != nullptr)
        i->prev->next = i->next;
    else if (list.head == i)
        list.head = i->next;
    else
        return false;
    if (i->next != nullptr)
        i->next->prev = i->prev;
    else
        list.tail = i->prev;
    --list.count;
    i->next = i->prev = nullptr;
    return true;
}
