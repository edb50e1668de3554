// Fixed-size chained hash keyed by a 32-bit integer. The bucket count is a power of two chosen
// when the table is made and never changes (no rehash): a lookup is one AND and the walk of one
// bucket. Several nodes may carry the same key; they keep their insertion order in the bucket.
// Nodes and the bucket array come from the tracked memory manager.
#pragma once

#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"

#include <cstdint>

// What Delete and DeleteAll do with the value of a node they remove.
enum HashDeleteMode : int {
    HASH_KEEP_VALUE = 0,       // any mode other than the three below: only the node goes
    HASH_DELETE_OBJECT = 1,    // destructor runs, memory returns with delete
    HASH_FREE_MEMORY = 2,      // MemoryManager::Free without a destructor
    HASH_DESTRUCT_AND_FREE = 3 // destructor runs in place, then MemoryManager::Free
};

template <typename V>
struct HashNode {
    HashNode* prev;
    HashNode* next;
    int32_t key;
    V* value;
};

template <typename V>
struct HashBucket {
    HashNode<V>* head;
    HashNode<V>* tail;
};

template <typename V>
class Hash {
public:
    using Node = HashNode<V>;
    using Bucket = HashBucket<V>;

    // bucketCount is rounded up to a power of two (at least 1).
    explicit Hash(int32_t bucketCount) : m_buckets(nullptr), m_mask(0), m_count(0) {
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        m_mask = n - 1;
        m_buckets = static_cast<Bucket*>(
            MemoryManager::Alloc(MemoryManager_ArrayBytes(n, sizeof(Bucket)), __FILE__, __LINE__, true));
    }
    // Removes the remaining nodes (their values are left to their owner) and the bucket array.
    ~Hash() { Release(); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Appends a new node at the tail of the key's bucket; never checks for an existing key.
    Node* Insert(int32_t key, V* value) {
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->key = key;
        node->value = value;
        Bucket& b = m_buckets[key & m_mask];
        if (b.tail == nullptr) {
            b.head = node;
        } else {
            b.tail->next = node;
            node->prev = b.tail;
        }
        b.tail = node;
        ++m_count;
        return node;
    }

    // The first node of the key's bucket with that key, or null.
    Node* FindNode(int32_t key) const {
        if (m_buckets == nullptr) return nullptr;
        for (Node* n = m_buckets[key & m_mask].head; n != nullptr; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }

    // The value of the first node with that key, or null.
    V* Find(int32_t key) const {
        Node* n = FindNode(key);
        return n != nullptr ? n->value : nullptr;
    }

    // Unlinks the first node with the key, disposes of its value by the mode and frees the node.
    bool Delete(int32_t key, int mode) {
        Node* n = FindNode(key);
        if (n == nullptr) return false;
        Bucket& b = m_buckets[key & m_mask];
        Intrusive_Unlink(b.head, b.tail, n);
        DisposeValue(n->value, mode);
        MemoryManager::Free(n);
        --m_count;
        return true;
    }

    // Empties every bucket, from the last to the first, disposing of each value by the mode.
    void DeleteAll(int mode) {
        if (m_buckets == nullptr) return;
        for (int32_t i = m_mask; i >= 0; --i) {
            Node* n = m_buckets[i].head;
            m_buckets[i].head = nullptr;
            m_buckets[i].tail = nullptr;
            while (n != nullptr) {
                Node* next = n->next;
                DisposeValue(n->value, mode);
                MemoryManager::Free(n);
                --m_count;
                n = next;
            }
        }
    }

    // DeleteAll with the given mode, then frees the bucket array; the table is unusable
    // afterwards (Insert must not be called) but Find and Delete answer "absent".
    void Release(int mode = HASH_KEEP_VALUE) {
        DeleteAll(mode);
        MemoryManager::Free(m_buckets);
        m_buckets = nullptr;
    }

    int32_t GetCount() const { return m_count; }
    int32_t GetMask() const { return m_mask; }
    int32_t GetBucketCount() const { return m_buckets != nullptr ? m_mask + 1 : 0; }
    // Head node of bucket i (0 <= i <= mask); walk a chain through node->next.
    Node* GetBucketHead(int32_t i) const { return m_buckets != nullptr ? m_buckets[i & m_mask].head : nullptr; }

    // Calls fn(key, value) for every node, bucket by bucket, in chain order.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        if (m_buckets == nullptr) return;
        for (int32_t i = 0; i <= m_mask; ++i)
            for (Node* n = m_buckets[i].head; n != nullptr; n = n->next) fn(n->key, n->value);
    }

private:
    static void DisposeValue(V* value, int mode) {
        if (value == nullptr) return;
        switch (mode) {
            case HASH_DELETE_OBJECT:
                delete value;
                break;
            case HASH_FREE_MEMORY:
                MemoryManager::Free(value);
                break;
            case HASH_DESTRUCT_AND_FREE:
                value->~V();
                MemoryManager::Free(value);
                break;
            default:
                break;
        }
    }

    Bucket* m_buckets;
    int32_t m_mask;
    int32_t m_count;
};
