/*
 * Drives the foundation containers through inserting, growing, removing and emptying, and checks
 * who releases the values they point to. Stack variables are used where a container must leave its
 * elements alone, heap Probes and tracked blocks where it must dispose of them. Tests that look
 * for leaks take a MemoryBalance first, run the container in an inner scope and compare the totals
 * once that scope has closed. The Probe counters are static and outlive a test, so tests that read
 * them begin with a ProbeReset.
 */
#include "foundation/Hash.h"
#include "foundation/List.h"
#include "foundation/SLinkedList.h"
#include "foundation/cARRAY.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counts constructions and destructions so the delete modes can be told apart.
struct Probe {
    static int alive;
    // Rises with each destructor call and falls back only through ProbeReset, so a value freed
    // without being destructed leaves it unchanged.
    static int destroyed;
    int tag;
    explicit Probe(int t) : tag(t) { ++alive; }
    ~Probe() {
        --alive;
        ++destroyed;
    }
};
int Probe::alive = 0;
int Probe::destroyed = 0;

struct ProbeReset {
    ProbeReset() { Probe::alive = Probe::destroyed = 0; }
};

// A Probe placed in a tracked block, as modes 2 and 3 expect.
Probe* TrackedProbe(int tag) {
    void* p = MemoryManager::Alloc(sizeof(Probe), __FILE__, __LINE__, true);
    // Placement new keeps construction apart from allocation, so disposal takes two steps as well:
    // run the destructor, then give the block back.
    return new (p) Probe(tag);
}

// The member initialisers take the totals at construction, so declare it before the container
// under test. Call Check after the container's scope ends, or memory it still holds counts as a
// difference.
struct MemoryBalance {
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlockCount();
    void Check() const {
        EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
        EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    }
};

}  // namespace

TEST(Hash, DuplicateKeysKeepInsertionOrder) {
    int first = 1, second = 2;
    Hash<int> h(128);
    h.Insert(5, &first);
    h.Insert(5, &second);
    EXPECT_EQ(h.GetCount(), 2);
    EXPECT_EQ(h.Find(5), &first);
    // Removes just the first node with the key, so the second value inserted under 5 becomes the
    // one Find returns. The values are locals, hence the mode that keeps them.
    EXPECT_TRUE(h.Delete(5, HASH_KEEP_VALUE));
    EXPECT_EQ(h.Find(5), &second);
    EXPECT_EQ(h.GetCount(), 1);
    EXPECT_TRUE(h.Delete(5, HASH_KEEP_VALUE));
    EXPECT_EQ(h.Find(5), nullptr);
    EXPECT_FALSE(h.Delete(5, HASH_KEEP_VALUE));
    EXPECT_EQ(h.GetCount(), 0);
}

TEST(Hash, KeysSharingABucketAreBothFoundAndUnlinkCleanly) {
    // 131 is 128 + 3 and 259 is 2 * 128 + 3. The low seven bits of -125 are 0000011, so masking
    // with 127 gives 3 where a signed remainder would give a negative index.
    int a = 3, b = 131, c = 259, d = -125;  // all land in bucket 3 of 128 (d through the AND)
    Hash<int> h(128);
    EXPECT_EQ(h.GetMask(), 127);
    h.Insert(3, &a);
    h.Insert(131, &b);
    h.Insert(259, &c);
    h.Insert(-125, &d);
    EXPECT_EQ(h.Find(3), &a);
    EXPECT_EQ(h.Find(131), &b);
    EXPECT_EQ(h.Find(-125), &d);
    // 387 is 3 * 128 + 3, the same bucket again, so the miss depends on comparing whole keys and
    // not just bucket numbers.
    EXPECT_EQ(h.Find(387), nullptr);
    // Delete from the middle, the head and the tail; the chain must stay walkable both ways.
    EXPECT_TRUE(h.Delete(131, 0));
    EXPECT_TRUE(h.Delete(3, 0));
    EXPECT_TRUE(h.Delete(-125, 0));
    // The chain was 3, 131, 259, -125. With its middle, head and tail entries gone, 259 is alone
    // and must be both head and tail.
    EXPECT_EQ(h.Find(259), &c);
    auto* head = h.GetBucketHead(3);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(head->next, nullptr);
    h.Insert(131, &b);  // the tail must have been fixed for this append to link after 259
    EXPECT_EQ(h.GetBucketHead(3)->next->value, &b);
    EXPECT_FALSE(h.Delete(7, 0));
    // 259 and the re-inserted 131 remain; the failed delete of 7 must not lower the count.
    EXPECT_EQ(h.GetCount(), 2);
}

TEST(Hash, DeleteModesDisposeOfValues) {
    ProbeReset reset;
    MemoryBalance balance;
    {
        Hash<Probe> h(8);
        h.Insert(1, new Probe(1));
        // No constructor runs on this block, so alive does not count it, and a destructor call
        // here would push alive off balance.
        h.Insert(2, static_cast<Probe*>(MemoryManager::Alloc(sizeof(Probe), __FILE__, __LINE__, true)));
        h.Insert(3, TrackedProbe(3));
        Probe kept(4);
        h.Insert(4, &kept);

        EXPECT_TRUE(h.Delete(1, HASH_DELETE_OBJECT));  // destructor + delete
        EXPECT_EQ(Probe::destroyed, 1);
        EXPECT_TRUE(h.Delete(2, HASH_FREE_MEMORY));  // freed, no destructor
        EXPECT_EQ(Probe::destroyed, 1);
        EXPECT_TRUE(h.Delete(3, HASH_DESTRUCT_AND_FREE));  // destructor in place, then freed
        EXPECT_EQ(Probe::destroyed, 2);
        // The node is still unlinked and the call still succeeds; the mode decides only what
        // happens to the value.
        EXPECT_TRUE(h.Delete(4, 7));  // any other mode leaves the value alone
        EXPECT_EQ(Probe::destroyed, 2);
        EXPECT_EQ(kept.tag, 4);
    }
    // Three Probes were constructed (keys 1 and 3, and kept) and three destructed, the last when
    // kept left the scope. The raw block of key 2 took part in neither count.
    EXPECT_EQ(Probe::alive, 0);
    balance.Check();
}

TEST(Hash, DeleteAllEmptiesEveryBucket) {
    ProbeReset reset;
    MemoryBalance balance;
    {
        Hash<Probe> h(16);
        // 7 is odd, so the multiples run through all 16 values of the low four bits and every
        // bucket gets a chain of six or seven nodes.
        for (int k = 0; k < 100; ++k) h.Insert(k * 7, new Probe(k));
        EXPECT_EQ(h.GetCount(), 100);
        h.DeleteAll(HASH_DELETE_OBJECT);
        EXPECT_EQ(h.GetCount(), 0);
        EXPECT_EQ(Probe::alive, 0);
        for (int i = 0; i < h.GetBucketCount(); ++i) EXPECT_EQ(h.GetBucketHead(i), nullptr);
        // Still usable afterwards.
        Probe p(1);
        // p is still in the table when the scope ends, so the table's destructor runs with an
        // entry left in it.
        h.Insert(9, &p);
        EXPECT_EQ(h.Find(9), &p);
    }
    balance.Check();
}

TEST(Hash, BucketCountIsRoundedToAPowerOfTwo) {
    Hash<int> a(100), b(1), c(0);
    EXPECT_EQ(a.GetBucketCount(), 128);
    EXPECT_EQ(b.GetBucketCount(), 1);
    // A request for zero buckets still yields one. The mask is then 0, so each key, even -1, lands
    // in bucket 0.
    EXPECT_EQ(c.GetBucketCount(), 1);
    int v = 0;
    c.Insert(-1, &v);
    EXPECT_EQ(c.Find(-1), &v);
}

TEST(List, AddUniqueGrowsThenReturnsExistingIndex) {
    MemoryBalance balance;
    {
        List<int> list;
        EXPECT_EQ(list.GetCapacity(), 32);
        std::vector<int> values(40);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(list.AddUnique(&values[i]), i);
        // Filling the last slot does not grow the list; growth waits for the next AddUnique.
        EXPECT_EQ(list.GetCapacity(), 32);
        // Full: the capacity doubles even though the item is already there.
        EXPECT_EQ(list.AddUnique(&values[5]), 5);
        EXPECT_EQ(list.GetCapacity(), 64);
        EXPECT_EQ(list.GetCount(), 32);
        // Runs once: the item at index 32 is the first to land in the storage added by the growth.
        for (int i = 32; i < 33; ++i) EXPECT_EQ(list.AddUnique(&values[i]), i);
        for (int i = 33; i < 64; ++i) EXPECT_EQ(list[i], nullptr);  // new entries are zero
        EXPECT_TRUE(list.RemoveAt(0));
        // The later items move down one place, so indexes are not stable across RemoveAt. The
        // count drops from 33 to 32, which makes index 32 out of range below.
        EXPECT_EQ(list[0], &values[1]);
        EXPECT_EQ(list.GetCount(), 32);
        EXPECT_FALSE(list.RemoveAt(32));
    }
    balance.Check();
}

TEST(List, AFreedListStartsOverInsteadOfWritingPastItsStorage) {
    List<int> list;
    int a = 1;
    list.Free();
    EXPECT_EQ(list.GetItems(), nullptr);
    EXPECT_EQ(list.GetCapacity(), 0);
    // Doubling a capacity of 0 would stay at 0, so growth after Free has to begin again at the
    // initial 32.
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.GetCapacity(), 32);
}

TEST(SLinkedList, AddLinksNodesBothWays) {
    MemoryBalance balance;
    {
        SLinkedList<int> list;
        int a = 1, b = 2, c = 3;
        auto* na = list.Add(&a);
        EXPECT_EQ(list.GetHead(), na);
        EXPECT_EQ(list.GetTail(), na);
        auto* nb = list.Add(&b);
        auto* nc = list.Add(&c);
        EXPECT_EQ(list.GetCount(), 3);
        EXPECT_EQ(na->next, nb);
        EXPECT_EQ(nc->prev, nb);
        EXPECT_EQ(list.GetTail(), nc);
        // Remove takes the node and hands back its value, which stays with the caller. The node
        // pointer must not be used afterwards.
        EXPECT_EQ(list.Remove(nb), &b);
        EXPECT_EQ(na->next, nc);
        EXPECT_EQ(nc->prev, na);
        EXPECT_EQ(list.Remove(na), &a);
        EXPECT_EQ(list.GetHead(), nc);
        EXPECT_EQ(list.Find(&c), nc);
        EXPECT_EQ(list.Find(&a), nullptr);
        // Appending after the head and a middle node were removed shows that the tail is still
        // right. The two nodes left are for the destructor to release.
        list.Add(&a);
        EXPECT_EQ(list.GetCount(), 2);
    }
    balance.Check();
}

TEST(cARRAY, ClassShrinkKeepsStorageAndRegrowShowsOldElements) {
    ProbeReset reset;
    MemoryBalance balance;
    {
        cARRAY_CLASS<Probe> arr;
        arr.SetLength(8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(arr[i], nullptr);
        for (int i = 0; i < 8; ++i) arr[i] = new Probe(i);
        // Kept to tell a change of length within the same storage from a reallocation.
        Probe** storage = arr.items;
        arr.SetLength(4);
        EXPECT_EQ(arr.length, 4);
        EXPECT_EQ(arr.items, storage);
        arr.SetLength(8);
        EXPECT_EQ(arr.items, storage);
        // The shrink to 4 neither destroyed nor cleared entries 4 to 7, so going back to 8 brings
        // the same objects into view.
        for (int i = 4; i < 8; ++i) EXPECT_EQ(arr[i]->tag, i);
        arr.SetLength(12);  // grows: old entries copied, new ones null
        for (int i = 0; i < 8; ++i) EXPECT_EQ(arr[i]->tag, i);
        for (int i = 8; i < 12; ++i) EXPECT_EQ(arr[i], nullptr);
        arr.SetLength(-3);  // ignored
        EXPECT_EQ(arr.length, 12);
        // Length 0 differs from other shrinks: it deletes the elements and releases the storage.
        // It must also cope with the null entries 8 to 11.
        arr.SetLength(0);
        EXPECT_EQ(Probe::alive, 0);
        EXPECT_EQ(arr.items, nullptr);
        EXPECT_EQ(arr.length, 0);
    }
    balance.Check();
}

TEST(cARRAY, MemoryFreesOnlyTrackedElements) {
    MemoryBalance balance;
    // Comes from the C heap, so the memory manager has no record of it.
    void* foreign = std::malloc(16);
    {
        cARRAY_MEMORY<char> arr;
        arr.SetLength(3);
        arr[0] = static_cast<char*>(MemoryManager::Alloc(32, __FILE__, __LINE__, false));
        arr[1] = static_cast<char*>(foreign);
        arr[2] = nullptr;
        // Clears one element of each kind: a tracked block, an untracked pointer and a null.
        arr.SetLength(0);
        EXPECT_EQ(arr.length, 0);
    }
    balance.Check();  // the tracked element was freed
    std::free(foreign);  // the foreign one was only forgotten (the sanitizer build sees a double free otherwise)
}

TEST(cARRAY, StructureGrowsByValue) {
    struct Point {
        int x, y;
    };
    MemoryBalance balance;
    {
        cARRAY_STRUCTURE<Point> arr;
        arr.SetLength(2);
        arr[0] = {1, 2};
        arr[1] = {3, 4};
        arr.SetLength(5);
        EXPECT_EQ(arr[1].y, 4);
        // Elements added by growth read as zero, while the first two are carried over by value.
        EXPECT_EQ(arr[4].x, 0);
        arr.SetLength(0);
        EXPECT_EQ(arr.items, nullptr);
    }
    balance.Check();
}
