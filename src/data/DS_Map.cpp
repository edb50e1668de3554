#include "data/DS_Map.h"

#include "data/DS_Table.h"
#include "foundation/CRC32.h"
#include "foundation/MemoryManager.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Nodes are the map's hottest allocation: each map makes them from blocks of its own, each
// block twice the size of the one before (up to kMaxBlockNodes nodes), keeps deleted nodes on a
// free list of its own for the next add, and gives the blocks back when it is emptied. Nodes
// made one after the other lie side by side, and emptying a map frees a few blocks instead of
// every node.
constexpr int32_t kFirstBlockNodes = 16;
constexpr int32_t kMaxBlockNodes = 8192;

}  // namespace

struct DsMapNodeBlock {
    DsMapNodeBlock* next;  // the block made before this one
    int32_t capacity;
    int32_t used;          // nodes handed out so far, from the first
    DsMapNode* Nodes() { return reinterpret_cast<DsMapNode*>(this + 1); }
};
static_assert(sizeof(DsMapNodeBlock) % alignof(DsMapNode) == 0);

DsMapNode* CDS_Map::NewNode() {
    if (m_freeNodes != nullptr) {
        DsMapNode* n = m_freeNodes;
        m_freeNodes = n->next;
        return n;
    }
    DsMapNodeBlock* b = m_blocks;
    if (b == nullptr || b->used == b->capacity) {
        int32_t capacity = b == nullptr ? kFirstBlockNodes : b->capacity * 2;
        if (capacity > kMaxBlockNodes) capacity = kMaxBlockNodes;
        const int32_t bytes = static_cast<int32_t>(sizeof(DsMapNodeBlock) + sizeof(DsMapNode) * static_cast<size_t>(capacity));
        b = static_cast<DsMapNodeBlock*>(MEM_ALLOC(bytes));
        b->next = m_blocks;
        b->capacity = capacity;
        b->used = 0;
        m_blocks = b;
        m_blockBytes += bytes;
    }
    return &b->Nodes()[b->used++];
}

// Releases the node's key and value and keeps the node for the next add; its key and value are
// left as zero reals, which the release of the whole block passes over.
void CDS_Map::FreeNode(DsMapNode* node) {
    Ds_Release(node->entry.key);
    Ds_Release(node->entry.value);
    Ds_Zero(node->entry.key);
    Ds_Zero(node->entry.value);
    node->next = m_freeNodes;
    m_freeNodes = node;
}

namespace {

// Key equality of Find: the script values' own equality, with the common string case inline.
inline bool KeysEqual(const RValue& a, const RValue& b) {
    if ((a.kind & 0xFFFFFFu) == VALUE_STRING && (b.kind & 0xFFFFFFu) == VALUE_STRING) {
        const RefString* ra = a.pRefString;
        const RefString* rb = b.pRefString;
        if (ra == rb) return true;
        if (ra == nullptr || rb == nullptr || ra->m_pText == nullptr || rb->m_pText == nullptr) return false;
        return ra->m_Size == rb->m_Size && std::memcmp(ra->m_pText, rb->m_pText, static_cast<size_t>(ra->m_Size)) == 0;
    }
    return RValue_Equal(&a, &b);
}

// The match of FindNext and FindPrevious: same kind, and exactly equal reals, equal int64
// payloads or byte-equal texts; nothing else matches.
bool IterationMatch(const RValue& stored, const RValue& key) {
    if ((stored.kind & 0xFFFFFFu) != key.kind) return false;
    switch (key.kind) {
        case VALUE_REAL: return stored.val == key.val;
        case VALUE_INT64: return stored.v64 == key.v64;
        case VALUE_STRING: {
            int32_t la = 0, lb = 0;
            const char* ta = Ds_StringText(stored, &la);
            const char* tb = Ds_StringText(key, &lb);
            if (stored.pRefString == nullptr || key.pRefString == nullptr) return false;
            if (ta == nullptr || tb == nullptr) return ta == tb;
            return la == lb && std::memcmp(ta, tb, static_cast<size_t>(la)) == 0;
        }
        default: return false;
    }
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) {
    // Producers of asynchronous results may build maps on their own threads.
    static std::atomic<uint64_t> s_nextSerial{0};
    m_serial = s_nextSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    if (bucketCount < 1) bucketCount = 1;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    m_mask = bucketCount - 1;
    m_buckets = static_cast<DsMapBucket*>(MEM_ALLOCZ(sizeof(DsMapBucket) * static_cast<size_t>(bucketCount)));
}

CDS_Map::~CDS_Map() {
    Clear();
    ReleaseAll();  // the blocks of a map whose entries were all deleted
    MEM_FREE(m_buckets);
    m_buckets = nullptr;
}

uint32_t CDS_Map::HashKey(const RValue& key) {
    if (key.kind == VALUE_STRING) {
        int32_t len = 0;
        const char* text = Ds_StringText(key, &len);
        return CRC32_Buffer(text, len);
    }
    return CRC32_Buffer(&key.v64, 8);
}

// The index visits the nodes of one hash in their bucket order, and every node that Find's
// walk of the bucket could accept carries that hash: the first accepted is the same node.
DsMapNode* CDS_Map::FindNode(const RValue& key, uint32_t hash) const {
    return m_index.Find(hash, [&key](const DsMapNode* n) { return KeysEqual(n->entry.key, key); });
}

void CDS_Map::CountOddKey(const RValue& key, int32_t delta) {
    if ((key.kind & 0xFFFFFFu) == VALUE_STRING && key.kind != VALUE_STRING) m_oddStringKeys += delta;
}

void CDS_Map::CountMarkedValue(const RValue& value, int32_t delta) {
    if (Ds_IsMarked(value)) m_markedValues += delta;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const {
    DsMapNode* n = FindNode(key, HashKey(key));
    return n ? &n->entry : nullptr;
}

void CDS_Map::Append(uint32_t hash, const RValue& key, const RValue& value) {
    DsMapNode* node = NewNode();
    Ds_Zero(node->entry.key);
    Ds_Zero(node->entry.value);
    COPY_RValue(&node->entry.key, &key);
    COPY_RValue(&node->entry.value, &value);
    node->hash = hash;
    node->next = nullptr;
    DsMapBucket& b = m_buckets[hash & static_cast<uint32_t>(m_mask)];
    node->prev = b.tail;
    if (b.tail) b.tail->next = node;
    else b.head = node;
    b.tail = node;
    m_index.Add(hash, node);
    CountOddKey(node->entry.key, 1);
    CountMarkedValue(node->entry.value, 1);
    ++m_count;
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
    uint32_t h = HashKey(key);
    if (FindNode(key, h) != nullptr) return false;
    Append(h, key, value);
    return true;
}

bool CDS_Map::AddEntry(const char* keyText, double real, const char* text) {
    RValue key, value;
    Ds_Zero(key);
    Ds_Zero(value);
    RValue_InitString(&key, keyText);
    if (text != nullptr) RValue_InitString(&value, text);
    else value.val = real;
    bool added = Add(key, value);
    Ds_Release(key);
    Ds_Release(value);
    return added;
}

bool CDS_Map::Replace(const RValue& key, const RValue& value) {
    uint32_t h = HashKey(key);
    DsMapNode* n = FindNode(key, h);
    if (n != nullptr) {
        CountMarkedValue(n->entry.value, -1);
        Ds_Assign(n->entry.value, value);
        CountMarkedValue(n->entry.value, 1);
        return true;
    }
    Append(h, key, value);
    return false;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* old) {
    uint32_t h = HashKey(key);
    DsMapNode* n = FindNode(key, h);
    if (n != nullptr) {
        if (old != nullptr) Ds_Assign(*old, n->entry.value);
        // Copy before releasing: key or value may be the entry's own values.
        RValue k, v;
        Ds_Zero(k);
        Ds_Zero(v);
        COPY_RValue(&k, &key);
        COPY_RValue(&v, &value);
        CountOddKey(n->entry.key, -1);
        CountOddKey(k, 1);
        CountMarkedValue(n->entry.value, -1);
        CountMarkedValue(v, 1);
        Ds_Release(n->entry.key);
        Ds_Release(n->entry.value);
        n->entry.key = k;
        n->entry.value = v;
        return;
    }
    if (old != nullptr) Ds_Assign(*old, value);
    Append(h, key, value);
}

void CDS_Map::Unlink(DsMapNode* node) {
    DsMapBucket& b = m_buckets[node->hash & static_cast<uint32_t>(m_mask)];
    if (node->prev) node->prev->next = node->next;
    else b.head = node->next;
    if (node->next) node->next->prev = node->prev;
    else b.tail = node->prev;
    m_index.Remove(node->hash, node);
    CountOddKey(node->entry.key, -1);
    CountMarkedValue(node->entry.value, -1);
    --m_count;
}

bool CDS_Map::Delete(const RValue& key) {
    DsMapNode* n = FindNode(key, HashKey(key));
    if (n == nullptr) return false;
    Unlink(n);
    FreeNode(n);
    return true;
}

DsMapEntry* CDS_Map::FindFirst() const {
    for (int32_t i = 0; i <= m_mask; ++i)
        if (m_buckets[i].head) return &m_buckets[i].head->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
    for (int32_t i = m_mask; i >= 0; --i)
        if (m_buckets[i].tail) return &m_buckets[i].tail->entry;
    return nullptr;
}

DsMapNode* CDS_Map::FindIterationMatch(const RValue& key) const {
    bool hashed = false;
    switch (key.kind) {
        case VALUE_STRING: hashed = key.pRefString != nullptr; break;
        case VALUE_INT64: hashed = true; break;
        // Equal non-zero reals have equal bits; 0 and -0 are equal with different bits.
        case VALUE_REAL: hashed = key.val != 0.0; break;
        default: return nullptr;
    }
    if (hashed) {
        uint32_t h = HashKey(key);
        // A stored key that matches carries the key's hash, unless it is an odd string key.
        if (m_oddStringKeys == 0)
            return m_index.Find(h, [&key](const DsMapNode* n) { return IterationMatch(n->entry.key, key); });
        for (DsMapNode* n = m_buckets[h & static_cast<uint32_t>(m_mask)].head; n != nullptr; n = n->next)
            if (IterationMatch(n->entry.key, key)) return n;
        return nullptr;
    }
    for (int32_t i = 0; i <= m_mask; ++i)
        for (DsMapNode* n = m_buckets[i].head; n != nullptr; n = n->next)
            if (IterationMatch(n->entry.key, key)) return n;
    return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const RValue& key) const {
    DsMapNode* n = FindIterationMatch(key);
    if (n == nullptr) return nullptr;
    if (n->next) return &n->next->entry;
    for (int32_t i = static_cast<int32_t>(n->hash & static_cast<uint32_t>(m_mask)) + 1; i <= m_mask; ++i)
        if (m_buckets[i].head) return &m_buckets[i].head->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    DsMapNode* n = FindIterationMatch(key);
    if (n == nullptr) return nullptr;
    if (n->prev) return &n->prev->entry;
    for (int32_t i = static_cast<int32_t>(n->hash & static_cast<uint32_t>(m_mask)) - 1; i >= 0; --i)
        if (m_buckets[i].tail) return &m_buckets[i].tail->entry;
    return nullptr;
}

// Every node ever handed out is in a block, a deleted one with zero reals as key and value, so
// the entries are released block by block in memory order and the blocks freed.
void CDS_Map::ReleaseAll() {
    if (m_count != 0) std::memset(static_cast<void*>(m_buckets), 0, sizeof(DsMapBucket) * (static_cast<size_t>(m_mask) + 1));
    while (m_blocks != nullptr) {
        DsMapNodeBlock* b = m_blocks;
        m_blocks = b->next;
        DsMapNode* nodes = b->Nodes();
        for (int32_t i = 0; i < b->used; ++i) {
            Ds_Release(nodes[i].entry.key);
            Ds_Release(nodes[i].entry.value);
        }
        MEM_FREE(b);
    }
    m_freeNodes = nullptr;
    m_blockBytes = 0;
    m_index.Reset();
    m_oddStringKeys = 0;
    m_markedValues = 0;
    m_count = 0;
}

void CDS_Map::Clear() { Ds_ClearNested(this); }

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this) return;
    ReleaseAll();
    if (source == nullptr) return;
    for (int32_t i = 0; i <= source->m_mask; ++i)
        for (DsMapNode* n = source->m_buckets[i].head; n != nullptr; n = n->next)
            Append(HashKey(n->entry.key), n->entry.key, n->entry.value);
}

DsMapEntry* CDS_Map::Iterator::Begin(const CDS_Map* map) {
    m_map = map;
    bucket = 0;
    node = nullptr;
    return NextBucket();
}

DsMapEntry* CDS_Map::Iterator::NextBucket() {
    if (m_map == nullptr || bucket < 0) {
        bucket = -1;
        node = nullptr;
        return nullptr;
    }
    for (; bucket <= m_map->m_mask; ++bucket) {
        if (m_map->m_buckets[bucket].head) {
            node = m_map->m_buckets[bucket].head;
            return &node->entry;
        }
    }
    bucket = -1;
    node = nullptr;
    return nullptr;
}

DsMapEntry* CDS_Map::Iterator::Next() {
    if (node == nullptr) return nullptr;
    if (node->next) {
        node = node->next;
        return &node->entry;
    }
    ++bucket;
    return NextBucket();
}
