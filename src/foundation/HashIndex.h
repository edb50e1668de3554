// An index from a 32-bit key to nodes, kept beside a chained table whose bucket count is fixed,
// so that finding a node costs the same however long the chains grow. The chained table keeps
// the order in which a game sees its entries; the index only answers "which nodes carry this
// key", never changes that order, and visits the nodes of one key in the order of the chain
// they share: Add puts a node after the others of its key (a chain that appends at its tail),
// AddFirst before them (a chain that inserts at its head). Several nodes may carry the same key.
//
// Open addressing with linear probing over a power-of-two number of slots, at most three
// quarters full; a slot holds the key and the node (12 bytes). Removal shifts the following
// slots back instead of leaving tombstones, which keeps the nodes of one key in their order.
// The slot arrays come from the tracked memory manager; an empty index holds no memory.
#pragma once

#include "foundation/MemoryManager.h"

#include <cstdint>
#include <cstring>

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
        if (m_nodes == nullptr) return nullptr;
        for (uint32_t i = Home(key);; i = (i + 1) & m_mask) {
            Node* n = m_nodes[i];
            if (n == nullptr) return nullptr;
            if (m_keys[i] == key && match(n)) return n;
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
        while (m_nodes[i] != nullptr && m_keys[i] != key) i = (i + 1) & m_mask;
        for (; m_nodes[i] != nullptr; i = (i + 1) & m_mask) {
            Node* const movedNode = m_nodes[i];
            const uint32_t movedKey = m_keys[i];
            m_nodes[i] = node;
            m_keys[i] = key;
            node = movedNode;
            key = movedKey;
        }
        m_nodes[i] = node;
        m_keys[i] = key;
        ++m_count;
    }

    // Removes node; nothing happens when it is not in the index under key.
    void Remove(uint32_t key, const Node* node) {
        if (m_nodes == nullptr) return;
        uint32_t hole = Home(key);
        while (m_nodes[hole] != node) {
            if (m_nodes[hole] == nullptr) return;
            hole = (hole + 1) & m_mask;
        }
        // Each following slot of the run moves into the hole unless its home lies between the
        // hole and itself; moving slots forward in turn keeps the order among equal keys.
        for (uint32_t j = (hole + 1) & m_mask; m_nodes[j] != nullptr; j = (j + 1) & m_mask) {
            const uint32_t home = Home(m_keys[j]);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            m_nodes[hole] = m_nodes[j];
            m_keys[hole] = m_keys[j];
            hole = j;
        }
        m_nodes[hole] = nullptr;
        --m_count;
    }

    // Forgets every node and gives the slot arrays back.
    void Reset() {
        MemoryManager::Free(m_nodes);
        m_nodes = nullptr;
        m_keys = nullptr;
        m_mask = 0;
        m_shift = 32;
        m_count = 0;
    }

    int32_t Count() const { return m_count; }
    int64_t Capacity() const { return m_nodes != nullptr ? static_cast<int64_t>(m_mask) + 1 : 0; }
    // Bytes of the slot arrays.
    int64_t Bytes() const { return Capacity() * static_cast<int64_t>(sizeof(Node*) + sizeof(uint32_t)); }

private:
    static constexpr int kFirstBits = 4;

    // Fibonacci hashing: the top bits of key times 2^32 / phi, so that keys differing only in
    // their high bits, or running in sequence, still spread over the slots.
    uint32_t Home(uint32_t key) const { return static_cast<uint32_t>((key * 0x9E3779B1u) >> m_shift) & m_mask; }

    void Place(uint32_t key, Node* node) {
        uint32_t i = Home(key);
        while (m_nodes[i] != nullptr) i = (i + 1) & m_mask;
        m_nodes[i] = node;
        m_keys[i] = key;
    }

    void Allocate(int bits) {
        const int64_t slots = int64_t{1} << bits;
        const int32_t bytes = MemoryManager_ArrayBytes(slots, sizeof(Node*) + sizeof(uint32_t));
        m_nodes = static_cast<Node**>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
        m_keys = reinterpret_cast<uint32_t*>(m_nodes + slots);
        m_mask = static_cast<uint32_t>(slots - 1);
        m_shift = 32 - bits;
    }

    // Twice the slots. The old slots are read from just past an empty one, so that no run of
    // full slots is entered in its middle: the nodes of each key then arrive in their order.
    void Grow() {
        if (m_nodes == nullptr) {
            Allocate(kFirstBits);
            return;
        }
        Node** oldNodes = m_nodes;
        uint32_t* oldKeys = m_keys;
        const uint32_t oldMask = m_mask;
        Allocate(32 - m_shift + 1);
        uint32_t start = 0;
        while (oldNodes[start] != nullptr) ++start;
        for (uint32_t k = 1; k <= oldMask + 1; ++k) {
            const uint32_t i = (start + k) & oldMask;
            if (oldNodes[i] != nullptr) Place(oldKeys[i], oldNodes[i]);
        }
        MemoryManager::Free(oldNodes);
    }

    Node** m_nodes = nullptr;  // the slots' nodes, null when free; the keys follow in the block
    uint32_t* m_keys = nullptr;
    uint32_t m_mask = 0;
    int m_shift = 32;
    int32_t m_count = 0;
};
