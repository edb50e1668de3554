// An index from a 32-bit key to nodes, kept beside a chained table whose bucket count is fixed,
// so that finding a node costs the same however long the chains grow. The chained table keeps
// the order in which a game sees its entries; the index only answers "which nodes carry this
// key", never changes that order, and visits the nodes of one key in the order of the chain
// they share: Add puts a node after the others of its key (a chain that appends at its tail),
// AddFirst before them (a chain that inserts at its head). Several nodes may carry the same key.
//
// Open addressing with linear probing over a power-of-two number of slots, at most three
// quarters full; a slot holds the node and its key side by side (16 bytes), so that a probe
// reads one cache line. Removal shifts the following slots back instead of leaving tombstones,
// which keeps the nodes of one key in their order. The slot array comes from the tracked memory
// manager; an empty index holds no memory.
#pragma once

#include "foundation/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <utility>

template <typename Node>
class CHashIndex {
public:
    CHashIndex() = default;
    ~CHashIndex() { Reset(); }
    CHashIndex(const CHashIndex&) = delete;
    CHashIndex& operator=(const CHashIndex&) = delete;

    // The first node of key, in the order they were added, for which match(node) holds; null
    // when none does.
    template <typename Match>
    Node* Find(uint32_t key, Match&& match) const {
        if (m_slots == nullptr) return nullptr;
        for (uint32_t i = Home(key);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.node == nullptr) return nullptr;
            if (s.key == key && match(s.node)) return s.node;
        }
    }

    // Adds node under key, after the nodes already under it.
    void Add(uint32_t key, Node* node) {
        if ((m_count + 1) * 4 > Capacity() * 3) Grow();
        Place(key, node);
        ++m_count;
    }

    // Adds node under key, before the nodes already under it: the run of slots from the first
    // of them to the free slot moves up by one, which keeps every other key's order.
    void AddFirst(uint32_t key, Node* node) {
        if ((m_count + 1) * 4 > Capacity() * 3) Grow();
        uint32_t i = Home(key);
        while (m_slots[i].node != nullptr && m_slots[i].key != key) i = (i + 1) & m_mask;
        Slot moving{node, key};
        for (; m_slots[i].node != nullptr; i = (i + 1) & m_mask) std::swap(moving, m_slots[i]);
        m_slots[i] = moving;
        ++m_count;
    }

    // Removes node; false, and nothing happens, when it is not in the index under key.
    bool Remove(uint32_t key, const Node* node) {
        if (m_slots == nullptr) return false;
        uint32_t hole = Home(key);
        while (m_slots[hole].node != node) {
            if (m_slots[hole].node == nullptr) return false;
            hole = (hole + 1) & m_mask;
        }
        // Each following slot of the run moves into the hole unless its home lies between the
        // hole and itself; moving slots forward in turn keeps the order among equal keys.
        for (uint32_t j = (hole + 1) & m_mask; m_slots[j].node != nullptr; j = (j + 1) & m_mask) {
            const uint32_t home = Home(m_slots[j].key);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole].node = nullptr;
        --m_count;
        return true;
    }

    // Room for count nodes in all, so that adding up to that many does not grow the slots on
    // the way.
    void Reserve(int64_t count) {
        if (count * 4 <= Capacity() * 3) return;
        int bits = m_slots != nullptr ? 32 - m_shift : kFirstBits;
        while (count * 4 > (int64_t{1} << bits) * 3) ++bits;
        Rehash(bits);
    }

    // Forgets every node and keeps the slot array (and so its size) for the nodes to come.
    void Clear() {
        if (m_slots != nullptr) std::memset(static_cast<void*>(m_slots), 0, static_cast<size_t>(Bytes()));
        m_count = 0;
    }

    // Forgets every node and gives the slot arrays back.
    void Reset() {
        MemoryManager::Free(m_slots);
        m_slots = nullptr;
        m_mask = 0;
        m_shift = 32;
        m_count = 0;
    }

    int32_t Count() const { return m_count; }
    int64_t Capacity() const { return m_slots != nullptr ? static_cast<int64_t>(m_mask) + 1 : 0; }
    // Bytes of the slot array.
    int64_t Bytes() const { return Capacity() * static_cast<int64_t>(sizeof(Slot)); }
    // Bytes of the slot array once it holds count nodes (grown by Add or Reserve): Bytes()
    // while they fit.
    int64_t BytesFor(int64_t count) const {
        if (count * 4 <= Capacity() * 3) return Bytes();
        int64_t slots = m_slots != nullptr ? Capacity() * 2 : int64_t{1} << kFirstBits;
        while (count * 4 > slots * 3) slots *= 2;
        return slots * static_cast<int64_t>(sizeof(Slot));
    }

private:
    struct Slot {
        Node* node;  // null when free
        uint32_t key;
    };

    static constexpr int kFirstBits = 4;

    // Fibonacci hashing of the key's group of four (the top bits of key / 4 times 2^32 / phi), so
    // that keys differing only in their high bits, or running in sequence, still spread over the
    // slots; the four keys of a group take the four slots of one run (64 bytes of slots), so
    // that keys used in sequence (instance ids made one after another, added, removed and looked
    // up in that order) read one line for every four of them.
    uint32_t Home(uint32_t key) const {
        const uint32_t group = ((key >> 2) * 0x9E3779B1u) >> (m_shift + 2);
        return ((group << 2) | (key & 3u)) & m_mask;
    }

    void Place(uint32_t key, Node* node) {
        uint32_t i = Home(key);
        while (m_slots[i].node != nullptr) i = (i + 1) & m_mask;
        m_slots[i] = Slot{node, key};
    }

    void Allocate(int bits) {
        const int64_t slots = int64_t{1} << bits;
        const int32_t bytes = MemoryManager_ArrayBytes(slots, sizeof(Slot));
        m_slots = static_cast<Slot*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
        m_mask = static_cast<uint32_t>(slots - 1);
        m_shift = 32 - bits;
    }

    // Twice the slots.
    void Grow() { Rehash(m_slots != nullptr ? 32 - m_shift + 1 : kFirstBits); }

    // 2^bits slots (more than the nodes held). The old slots are read from just past an empty
    // one, so that no run of full slots is entered in its middle: the nodes of each key then
    // arrive in their order.
    void Rehash(int bits) {
        if (m_slots == nullptr) {
            Allocate(bits);
            return;
        }
        Slot* old = m_slots;
        const uint32_t oldMask = m_mask;
        Allocate(bits);
        uint32_t start = 0;
        while (old[start].node != nullptr) ++start;
        for (uint32_t k = 1; k <= oldMask + 1; ++k) {
            const Slot& s = old[(start + k) & oldMask];
            if (s.node != nullptr) Place(s.key, s.node);
        }
        MemoryManager::Free(old);
    }

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    int m_shift = 32;
    int32_t m_count = 0;
};
