#include "data/DS_Map.h"

#include "data/DS_BlockCache.h"
#include "data/DS_Table.h"
#include "foundation/CRC32.h"
#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Nodes are the map's hottest allocation: each map makes them from blocks of its own, each
// block twice the size of the one before (up to kMaxBlockNodes nodes, 7 MiB, so that a large map's
// blocks are backed by huge pages), keeps deleted nodes on a free list of its own for the next
// add, and gives the blocks back when it is emptied. Nodes made one after the other lie side by
// side, and emptying a map frees a few blocks instead of every node.
constexpr int32_t kFirstBlockNodes = 4;
constexpr int32_t kMaxBlockNodes = 1 << 17;

// The fewest slots a bucket table is made with.
constexpr int32_t kFirstSlots = 4;

// The whole-number table covers keys below CDS_Map::kDirectLimit, and starts at kFirstDirect
// cells, its first segment; its cells are cleared up to kClearCells at a time (4 KiB: a store
// loop, just ahead of the keys that fill them, within one segment).
constexpr int32_t kFirstDirect = CDS_Map::kFirstCells;
constexpr int32_t kClearCells = 256;
static_assert(kClearCells % kFirstDirect == 0);

// k when v is exactly one of the reals 0, 1, 2, ... below limit (not -0).
inline bool WholeNumber(double v, int32_t limit, int32_t* k) {
    if (!(v >= 0.0 && v < static_cast<double>(limit))) return false;
    const int32_t i = static_cast<int32_t>(v);
    if (static_cast<double>(i) != v || (i == 0 && std::signbit(v))) return false;
    *k = i;
    return true;
}

inline bool WholeKey(const RValue& key, int32_t limit, int32_t* k) {
    return (key.kind & VALUE_KIND_MASK) == VALUE_REAL && WholeNumber(key.val, limit, k);
}

// The hash of eight payload bytes: those of most reals people use as keys have their low half
// clear, which halves the folding.
inline uint32_t PayloadHash(uint64_t bits) {
    if (static_cast<uint32_t>(bits) == 0) return CRC32_EightHighWord(static_cast<uint32_t>(bits >> 32));
    return CRC32_Eight(&bits);
}

// The key's hash were it the real k.
inline uint32_t WholeHash(int32_t k) {
    const double v = k;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return PayloadHash(bits);
}

// The whole number nearest a real, when it lies below limit.
inline bool NearestWhole(double v, int32_t limit, int32_t* k) {
    const double r = std::nearbyint(v);
    if (!(r >= 0.0 && r < static_cast<double>(limit))) return false;
    *k = static_cast<int32_t>(r);
    return true;
}

}  // namespace

struct DsMapNodeBlock {
    DsMapNodeBlock* next;  // the block made before this one
    int32_t capacity;
    int32_t used;          // nodes handed out so far, from the first
    DsMapNode* Nodes() { return reinterpret_cast<DsMapNode*>(this + 1); }
};
static_assert(sizeof(DsMapNodeBlock) % alignof(DsMapNode) == 0);

namespace {

// Sizes of the map's own blocks, which go back to the block cache by size.
inline int32_t BlockBytes(int32_t capacity) {
    return static_cast<int32_t>(sizeof(DsMapNodeBlock) + sizeof(DsMapNode) * static_cast<size_t>(capacity));
}
inline int32_t BucketBytes(int32_t count) { return MemoryManager_ArrayBytes(count, sizeof(DsMapBucket)); }
inline int32_t DirectBytes(int32_t size) { return MemoryManager_ArrayBytes(size, sizeof(RValue)); }

// The first cell of segment s of the whole-number table, and its cells: the first segment holds
// kFirstDirect, each later one as many as all before it.
inline int32_t SegmentStart(int32_t s) { return s == 0 ? 0 : kFirstDirect << (s - 1); }
inline int32_t SegmentCells(int32_t s) { return s == 0 ? kFirstDirect : kFirstDirect << (s - 1); }
// The segments of a table of capacity cells (0 or a power of two from kFirstDirect).
inline int32_t SegmentsOf(int32_t capacity) {
    return capacity == 0 ? 0 : (__builtin_ctz(static_cast<uint32_t>(capacity)) - CDS_Map::kFirstCellsLog2 + 1);
}

}  // namespace

inline DsMapNode* CDS_Map::NewNode() const {
    if (m_freeNodes != nullptr) {
        DsMapNode* n = m_freeNodes;
        m_freeNodes = n->next;
        return n;
    }
    DsMapNodeBlock* b = m_blocks;
    if (b != nullptr && b->used < b->capacity) return &b->Nodes()[b->used++];
    return NewBlockNode();
}

DsMapNode* CDS_Map::NewBlockNode() const {
    const DsMapNodeBlock* full = m_blocks;
    int32_t capacity = full == nullptr ? kFirstBlockNodes : full->capacity * 2;
    if (capacity > kMaxBlockNodes) capacity = kMaxBlockNodes;
    const int32_t bytes = BlockBytes(capacity);
    auto* b = static_cast<DsMapNodeBlock*>(DsBlockCache_Take(bytes, false));
    b->next = m_blocks;
    b->capacity = capacity;
    b->used = 1;
    m_blocks = b;
    m_blockBytes += bytes;
    SettleBudget();
    return &b->Nodes()[0];
}

void CDS_Map::SettleBudget() const {
    const int64_t holds = MemoryBytes() + static_cast<int64_t>(sizeof(CDS_Map));
    // Most adds allocate nothing: they leave the shared count alone.
    if (holds == m_charged) return;
    if (holds > m_charged) MemoryBudget_Charge(holds - m_charged);
    else MemoryBudget_Give(m_charged - holds);
    m_charged = holds;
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
    SetIndexed(false);
    SettleBudget();
}

CDS_Map::~CDS_Map() {
    Clear();
    ReleaseAll();  // the blocks of a map whose entries were all deleted
    DsBlockCache_Give(m_buckets, BucketBytes(SlotCount()));
    m_buckets = nullptr;
    MemoryBudget_Give(m_charged);
    m_charged = 0;
}

namespace {

// HashKey, inline where the map hashes its keys.
__attribute__((always_inline)) inline uint32_t KeyHash(const RValue& key) {
    if (key.kind == VALUE_STRING) {
        int32_t len = 0;
        const char* text = Ds_StringText(key, &len);
        return CRC32_Buffer(text, len);
    }
    return PayloadHash(static_cast<uint64_t>(key.v64));
}

}  // namespace

uint32_t CDS_Map::HashKey(const RValue& key) { return KeyHash(key); }

// Each value kept in a cell gets its node, with the key the plain real k, at the tail of its
// bucket: the cells in increasing order are the order the keys came.
void CDS_Map::LinkPendingNodes() const {
    if (m_buckets == nullptr) MakeSlots(Count());
    for (int32_t k = m_cellLow; m_cellCount > 0; ++k) {
        RValue& c = Cell(k);
        if ((c.kind & VALUE_KIND_MASK) <= kDsMapCellNode) continue;
        DsMapNode* node = NewNode();
        node->entry.key.val = k;
        node->entry.key.flags = 0;
        node->entry.key.kind = VALUE_REAL;
        node->entry.value = c;
        node->entry.value.kind ^= kDsMapCellBias;
        LinkAtTail(node, WholeHash(k));
        SetCellNode(k, node);
        --m_cellCount;
        ++m_linked;
        ++m_wholeKeys;
    }
    m_cellHigh = INT32_MAX;
    // The adds into cells leave the index to be made here when the entries outnumber the
    // buckets: their nodes now lengthen the chains.
    if (Count() > m_indexAt) BuildIndex();
}

DsMapNode* CDS_Map::CellNode(int32_t k) const {
    const RValue& c = Cell(k);
    const uint32_t state = c.kind & VALUE_KIND_MASK;
    if (state == 0) return nullptr;
    if (state > kDsMapCellNode) LinkPendingNodes();
    return static_cast<DsMapNode*>(c.ptr);
}

void CDS_Map::AssignCell(int32_t k, const RValue& value, RValue* old) {
    RValue& c = Cell(k);
    RValue held = c;
    held.kind ^= kDsMapCellBias;
    if (old != nullptr) Ds_Assign(*old, held);
    RValue copy;
    COPY_RValue(&copy, &value);
    CountMarkedValue(held, -1);
    Ds_Release(held);
    NoteStored(copy);
    CountMarkedValue(copy, 1);
    c = copy;
    c.kind ^= kDsMapCellBias;
}

// The nodes still waiting for their buckets hold whole-number reals, which no key walked here
// can equal: every caller looks for a key of another kind, or for a real that cannot equal a
// node of the table. A slot of several buckets holds them in order: the walk stops past the
// key's bucket.
DsMapNode* CDS_Map::WalkBucket(const RValue& key, uint32_t hash) const {
    if (m_buckets == nullptr) return nullptr;
    DsMapNode* n = m_buckets[SlotOf(hash)].head;
    if (m_shift == 0) {
        for (; n != nullptr; n = n->next)
            if (n->hash == hash && KeysEqual(n->entry.key, key)) return n;
        return nullptr;
    }
    const uint32_t mask = static_cast<uint32_t>(m_mask), bucket = hash & mask;
    for (; n != nullptr && (n->hash & mask) <= bucket; n = n->next)
        if (n->hash == hash && KeysEqual(n->entry.key, key)) return n;
    return nullptr;
}

// The index visits the nodes of one hash in their bucket order, and every node that Find's
// walk of the bucket could accept carries that hash: the first accepted is the same node.
DsMapNode* CDS_Map::FindHashed(const RValue& key, uint32_t hash) const {
    if (Indexed()) return m_index.Find(hash, [&key](const DsMapNode* n) { return KeysEqual(n->entry.key, key); });
    return WalkBucket(key, hash);
}

// A real key is equal to a stored real within the comparison epsilon and carries its hash.
// Below an epsilon of one half, and with no alias stored, the table's node for a whole number
// is what the bucket walk finds; a real near a whole number with a node in the table, carrying
// that number's hash (nearly never), walks the bucket, for the table's nodes are not in the
// index. Any other real cannot equal a node of the table.
DsMapNode* CDS_Map::FindNode(const RValue& key, uint32_t* keyHash) const {
    int32_t k;
    if (DirectSlot(key, &k)) {
        *keyHash = 0;
        return CellNode(k);
    }
    const uint32_t hash = KeyHash(key);
    *keyHash = hash;
    if (m_directCapacity == 0 || (key.kind & VALUE_KIND_MASK) != VALUE_REAL) return FindHashed(key, hash);
    const double eps = g_ComparisonEpsilon;
    const bool trusted = eps >= 0.0 && eps < 0.5 && m_aliasKeys == 0;
    // A whole number past the cleared cells but below the capacity is in none.
    if (trusted && WholeNumber(key.val, m_directCapacity, &k)) return nullptr;
    if (!trusted ||
        (NearestWhole(key.val, m_directSize, &k) && (Cell(k).kind & VALUE_KIND_MASK) != 0 && WholeHash(k) == hash)) {
        LinkPending();
        return WalkBucket(key, hash);
    }
    return FindHashed(key, hash);
}

bool CDS_Map::InDirect(const DsMapNode* node) const {
    int32_t k;
    return WholeKey(node->entry.key, m_directSize, &k) && CellIsNode(k, node);
}

bool CDS_Map::IsAlias(const DsMapNode* node) const {
    int32_t k;
    if ((node->entry.key.kind & VALUE_KIND_MASK) != VALUE_REAL || WholeNumber(node->entry.key.val, kDirectLimit, &k))
        return false;
    return NearestWhole(node->entry.key.val, kDirectLimit, &k) && WholeHash(k) == node->hash;
}

// Each bucket from its head: the nodes of one hash share a bucket, so they enter the index in
// bucket order. The values waiting in their cells are in the table, not the index.
void CDS_Map::BuildIndex() const {
    SetIndexed(true);
    if (m_buckets == nullptr) return;
    // At least the keys that are no whole numbers go in: room for them at once.
    m_index.Reserve(Count() - WholeKeys());
    for (int32_t i = 0; i <= m_lastSlot; ++i)
        for (DsMapNode* n = m_buckets[i].head; n != nullptr; n = n->next)
            if (!InDirect(n)) m_index.Add(n->hash, n);
    SettleBudget();
}

// The table doubles to cover wanted while at least half its slots would hold keys. A number
// below the capacity only has its cells cleared. When no whole key lies past the table but
// the one being added, the new slots are only allocated; otherwise the table and the index
// are made again from the buckets in order.
bool CDS_Map::GrowDirect(int32_t wanted) {
    if (wanted < m_directCapacity) {
        ClearDirectTo(wanted);
        --m_wholeBeyond;
        return false;
    }
    int32_t size = m_directCapacity > 0 ? m_directCapacity : kFirstDirect;
    while (size <= wanted) size *= 2;
    if (static_cast<int64_t>(WholeKeys()) * 2 < size) return false;
    if (m_wholeBeyond > 1 || m_directCapacity == 0) {
        RebuildDirect(size);
        return true;
    }
    ResizeDirect(size, wanted);
    m_wholeBeyond = 0;
    return false;
}

// The cells stay where they are: the new segments follow the old.
void CDS_Map::ResizeDirect(int32_t capacity, int32_t k) {
    AddSegments(capacity, false);
    ClearDirectTo(k);
}

void CDS_Map::AddSegments(int32_t capacity, bool zero) {
    for (int32_t s = SegmentsOf(m_directCapacity), end = SegmentsOf(capacity); s < end; ++s) {
        void* block = DsBlockCache_Take(DirectBytes(SegmentCells(s)), zero);
        m_segmentBase[s] = reinterpret_cast<uintptr_t>(block) - static_cast<uintptr_t>(SegmentStart(s)) * sizeof(RValue);
    }
    m_directCapacity = capacity;
    SettleBudget();
}

void CDS_Map::FreeDirect() {
    for (int32_t s = 0, end = SegmentsOf(m_directCapacity); s < end; ++s) {
        DsBlockCache_Give(&Cell(SegmentStart(s)), DirectBytes(SegmentCells(s)));
        m_segmentBase[s] = 0;
    }
    m_directSize = 0;
    m_directCapacity = 0;
}

// The table's size is a multiple of kFirstDirect, as is every segment's start: the cells are
// cleared a segment's part at a time. The stores are plain 16-byte ones: a chunk is a few KiB,
// written just before the keys that fill it.
void CDS_Map::ClearDirectTo(int32_t k) {
    int32_t end = (k | (kClearCells - 1)) + 1;
    if (end > m_directCapacity) end = m_directCapacity;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t from = m_directSize; from < end;) {
        const int32_t segmentEnd = from < kFirstDirect ? kFirstDirect : 2 << (31 - __builtin_clz(static_cast<uint32_t>(from)));
        const int32_t to = end < segmentEnd ? end : segmentEnd;
        auto* cell = reinterpret_cast<__m128i*>(&Cell(from));
        static_assert(sizeof(RValue) == sizeof(__m128i));
        for (int32_t i = 0; i < to - from; i += 8) {
            _mm_storeu_si128(cell + i, zero);
            _mm_storeu_si128(cell + i + 1, zero);
            _mm_storeu_si128(cell + i + 2, zero);
            _mm_storeu_si128(cell + i + 3, zero);
            _mm_storeu_si128(cell + i + 4, zero);
            _mm_storeu_si128(cell + i + 5, zero);
            _mm_storeu_si128(cell + i + 6, zero);
            _mm_storeu_si128(cell + i + 7, zero);
        }
        from = to;
    }
    m_directSize = end;
    NoteTrust();
}

// The same rule as GrowDirect's, the key counted, before the key's node is made: it then goes
// into the table like a key inside it. An empty map makes its table for a first key below
// kFirstDirect at once.
bool CDS_Map::GrowFor(const RValue& key, int32_t* k) {
    if (!WholeKey(key, kDirectLimit, k) || *k < m_directSize) return false;
    if (*k < m_directCapacity) {
        // Cleared, the cell takes the key as the cells before it do: as DirectSlot's key when
        // the table is trusted, else through Append and Place.
        ClearDirectTo(*k);
        return DirectSlot(key, k);
    }
    int32_t size = m_directCapacity > 0 ? m_directCapacity : kFirstDirect;
    while (size <= *k) size *= 2;
    if (static_cast<int64_t>(WholeKeys() + 1) * 2 < size && !(Count() == 0 && *k < kFirstDirect)) return false;
    if (m_wholeBeyond > 0 || (m_directCapacity == 0 && Count() > 0))
        RebuildDirect(size);
    else ResizeDirect(size, *k);
    return true;
}

int64_t CDS_Map::AddBytes(const RValue& key, const RValue& value) const {
    int64_t bytes = 0;
    // The whole-number table grows for a whole key past it by GrowFor's (and GrowDirect's) rule;
    // a plain real key with a value a cell holds may then stay in its cell, with no node.
    bool inCell = false;
    int32_t k;
    if (WholeKey(key, kDirectLimit, &k)) {
        bool hasCell = k < m_directCapacity;
        if (!hasCell) {
            int32_t size = m_directCapacity > 0 ? m_directCapacity : kFirstDirect;
            while (size <= k) size *= 2;
            if (static_cast<int64_t>(WholeKeys() + 1) * 2 >= size || (Count() == 0 && k < kFirstDirect)) {
                bytes += static_cast<int64_t>(sizeof(RValue)) * (size - m_directCapacity);
                hasCell = true;
            }
        }
        inCell = hasCell && key.kind == VALUE_REAL && key.flags == 0 && CellHolds(value) && EpsilonTrusted() &&
                 m_aliasKeys == 0 && (m_cellCount == 0 || (k > m_cellHigh && k <= m_cellLimit));
    }
    if (!inCell) {
        // Its node, and those of the values waiting in their cells, which reach their buckets
        // first (free nodes left out: the bound stays an upper one).
        int64_t nodes = 1 + m_cellCount;
        const DsMapNodeBlock* newest = m_blocks;
        nodes -= newest != nullptr ? newest->capacity - newest->used : 0;
        for (int32_t capacity = newest == nullptr ? kFirstBlockNodes : newest->capacity * 2; nodes > 0; capacity *= 2) {
            if (capacity > kMaxBlockNodes) capacity = kMaxBlockNodes;
            bytes += BlockBytes(capacity);
            nodes -= capacity;
        }
        // The bucket table, made or grown: to one slot a bucket when many nodes are linked.
        if (m_buckets == nullptr || m_shift != 0) {
            int32_t slots = BucketCount();
            if (m_cellCount == 0 && m_buckets == nullptr) {
                // MakeSlots' table, and the one it may grow to at once for this node.
                const int32_t entries = Count() < kFirstSlots ? kFirstSlots : Count();
                int32_t shift = 31 - __builtin_clz(static_cast<uint32_t>(m_mask) | 1u) + 1;
                while (shift > 0 && (m_mask >> shift) + 1 < entries) --shift;
                if (entries < FullSlotsAt() && shift != 0) {
                    slots = (m_mask >> shift) + 1;
                    if (Count() >= slots - 1)
                        slots += shift > 2 && Count() < FullSlotsAt() ? (m_mask >> (shift - 2)) + 1 : BucketCount();
                }
            } else if (m_cellCount == 0 && Count() <= m_lastSlot && Count() < FullSlotsAt()) {
                slots = 0;
            } else if (m_cellCount == 0 && m_shift > 2 && Count() < FullSlotsAt()) {
                slots = (m_mask >> (m_shift - 2)) + 1;
            }
            bytes += static_cast<int64_t>(sizeof(DsMapBucket)) * slots;
        }
    }
    // The index, grown by the node or made once the entries outnumber the buckets; it holds the
    // nodes outside the whole-number table (BuildIndex makes none before the buckets are made).
    int64_t indexed = -1;
    if (Indexed())
        indexed = inCell ? -1 : m_index.Count() + 1;
    else if (Count() + 1 > m_indexAt && (m_buckets != nullptr || !inCell))
        indexed = static_cast<int64_t>(Count()) - WholeKeys() + (inCell ? 0 : 1);
    if (indexed >= 0) bytes += m_index.BytesFor(indexed) - m_index.Bytes();
    return bytes;
}

void CDS_Map::RebuildDirect(int32_t size) {
    LinkPending();
    FreeDirect();
    AddSegments(size, true);
    m_directSize = size;
    m_index.Reset();
    SetIndexed(Count() > BucketCount());
    m_wholeKeys = 0;
    m_wholeBeyond = 0;
    m_aliasKeys = 0;
    for (int32_t i = 0; i <= m_lastSlot; ++i) {
        for (DsMapNode* n = m_buckets[i].head; n != nullptr; n = n->next) {
            int32_t k;
            if (WholeKey(n->entry.key, kDirectLimit, &k)) {
                ++m_wholeKeys;
                if (k >= size) ++m_wholeBeyond;
                else if ((Cell(k).kind & VALUE_KIND_MASK) == 0) {
                    SetCellNode(k, n);
                    continue;
                }
            } else if (IsAlias(n)) {
                ++m_aliasKeys;
            }
            if (Indexed()) m_index.Add(n->hash, n);
        }
    }
    NoteTrust();
    SettleBudget();
}

void CDS_Map::Place(DsMapNode* node) {
    int32_t k;
    if (WholeKey(node->entry.key, kDirectLimit, &k)) {
        ++m_wholeKeys;
        if (k >= m_directSize) {
            ++m_wholeBeyond;
            // A table made again from the buckets has filed the node already.
            if (GrowDirect(k)) return;
        }
        if (k < m_directSize && (Cell(k).kind & VALUE_KIND_MASK) == 0) {
            SetCellNode(k, node);
            if (Count() > m_indexAt) BuildIndex();
            return;
        }
    } else if (m_directCapacity != 0 && IsAlias(node)) {
        ++m_aliasKeys;
        NoteTrust();
    }
    if (Indexed()) {
        m_index.Add(node->hash, node);
        SettleBudget();
    } else if (Count() > m_indexAt)
        BuildIndex();
}

void CDS_Map::CountOddKey(const RValue& key, int32_t delta) {
    if ((key.kind & 0xFFFFFFu) == VALUE_STRING && key.kind != VALUE_STRING) m_oddStringKeys += delta;
}

void CDS_Map::CountMarkedValue(const RValue& value, int32_t delta) {
    if (Ds_IsMarked(value)) m_markedValues += delta;
}

inline void CDS_Map::LinkAtTail(DsMapNode* node, uint32_t hash) const {
    if (m_shift != 0) {
        LinkInOrder(node, hash);
        return;
    }
    node->hash = hash;
    node->next = nullptr;
    DsMapBucket& b = m_buckets[SlotOf(hash)];
    node->prev = b.tail;
    if (b.tail) b.tail->next = node;
    else b.head = node;
    b.tail = node;
}

// The slots fewer than the buckets, a node goes after the last of its slot whose bucket is not
// past its own: its bucket's tail. The slots are grown first once the entries fill them.
void CDS_Map::LinkInOrder(DsMapNode* node, uint32_t hash) const {
    if (Count() > m_lastSlot || Count() >= FullSlotsAt()) GrowSlots();
    node->hash = hash;
    DsMapBucket& b = m_buckets[SlotOf(hash)];
    DsMapNode* after = b.tail;
    const uint32_t mask = static_cast<uint32_t>(m_mask), bucket = hash & mask;
    while (after != nullptr && (after->hash & mask) > bucket) after = after->prev;
    node->prev = after;
    node->next = after != nullptr ? after->next : b.head;
    if (node->next != nullptr) node->next->prev = node;
    else b.tail = node;
    if (after != nullptr) after->next = node;
    else b.head = node;
}

void CDS_Map::MakeSlots(int32_t entries) const {
    if (entries < kFirstSlots) entries = kFirstSlots;
    int32_t shift = 31 - __builtin_clz(static_cast<uint32_t>(m_mask) | 1u) + 1;
    while (shift > 0 && (m_mask >> shift) + 1 < entries) --shift;
    if (entries >= FullSlotsAt()) shift = 0;
    m_shift = shift;
    m_lastSlot = m_mask >> shift;
    m_buckets = static_cast<DsMapBucket*>(DsBlockCache_Take(BucketBytes(m_lastSlot + 1), true));
    SettleBudget();
}

// The slots grow fourfold, so that a map filled from empty deals its nodes out a few times
// only, and to one a bucket once the entries reach a sixteenth of the buckets (FullSlotsAt):
// from then on an add or a lookup walks its bucket's chain alone, as fast as a map can. Each
// old slot's chain, in order, is dealt to the slots that take its buckets: the nodes of each
// come in bucket order and, within a bucket, in insertion order.
void CDS_Map::GrowSlots() const {
    DsMapBucket* old = m_buckets;
    const int32_t oldSlots = m_lastSlot + 1;
    m_shift = m_shift > 2 && Count() < FullSlotsAt() ? m_shift - 2 : 0;
    m_lastSlot = m_mask >> m_shift;
    m_buckets = static_cast<DsMapBucket*>(DsBlockCache_Take(BucketBytes(m_lastSlot + 1), true));
    for (int32_t i = 0; i < oldSlots; ++i) {
        for (DsMapNode* n = old[i].head; n != nullptr;) {
            DsMapNode* next = n->next;
            DsMapBucket& b = m_buckets[SlotOf(n->hash)];
            n->prev = b.tail;
            n->next = nullptr;
            if (b.tail) b.tail->next = n;
            else b.head = n;
            b.tail = n;
            n = next;
        }
    }
    DsBlockCache_Give(old, BucketBytes(oldSlots));
    SettleBudget();
}

DsMapNode* CDS_Map::Link(uint32_t hash, const RValue& key, const RValue& value) {
    // The kinds as they arrive, read once: the copies below may be taken for writes over them.
    const uint32_t keyKind = key.kind & VALUE_KIND_MASK, valueKind = value.kind & VALUE_KIND_MASK;
    LinkPending();
    DsMapNode* node = NewNode();
    COPY_RValue(&node->entry.key, &key);
    COPY_RValue(&node->entry.value, &value);
    if (RValue_KindHoldsReference(keyKind) || RValue_KindHoldsReference(valueKind)) m_releaseEach = true;
    LinkAtTail(node, hash);
    CountOddKey(node->entry.key, 1);
    CountMarkedValue(node->entry.value, 1);
    ++m_linked;
    return node;
}

void CDS_Map::Append(uint32_t hash, const RValue& key, const RValue& value) { Place(Link(hash, key, value)); }

// What Link and Place do for a key that is the real k. A plain real key whose value a cell
// holds stays there, without its node: when it comes before the last one waiting, or too far
// past the first, those waiting reach their buckets first and it starts a new run.
void CDS_Map::AppendDirect(int32_t k, const RValue& key, const RValue& value) {
    if (key.kind == VALUE_REAL && key.flags == 0 && CellHolds(value)) {
        if (m_cellCount != 0 && !(k > m_cellHigh && k <= m_cellLimit)) LinkPendingNodes();
        if (m_cellCount == 0) {
            m_cellLow = k;
            m_cellLimit = k + 64;
        }
        RValue& c = Cell(k);
        COPY_RValue(&c, &value);
        NoteStored(c);
        CountMarkedValue(c, 1);
        c.kind ^= kDsMapCellBias;
        NoteCell(k);
        return;
    }
    DsMapNode* node = Link(WholeHash(k), key, value);
    ++m_wholeKeys;
    SetCellNode(k, node);
    if (Count() > m_indexAt) BuildIndex();
}

// Find has just given null for key: when the key has a slot in the whole-number table, the slot
// is free.
void CDS_Map::AddAbsent(const RValue& key, const RValue& value, uint32_t hash) {
    int32_t k;
    if (DirectSlot(key, &k) || GrowFor(key, &k)) AppendDirect(k, key, value);
    else Append(hash, key, value);
}

bool CDS_Map::AddRealPastCleared(const double& key, const RValue& value) {
    int32_t k;
    if (m_trustedSize == 0 || !WholeNumber(key, m_directCapacity, &k) || k < m_directSize || !EpsilonTrusted())
        return false;
    ClearDirectTo(k);
    return AddRealToFreeCell(key, value) == kFreeCellAdded;
}

bool CDS_Map::AddOther(const RValue& key, const RValue& value) {
    // A whole number in the stretch allocated but not yet readied is in no cell and in no
    // bucket (see m_directSize): its chunk readied, it is added as a key inside the table.
    int32_t k;
    if (m_trustedSize != 0 && WholeKey(key, m_directCapacity, &k) && k >= m_directSize && EpsilonTrusted()) {
        ClearDirectTo(k);
        return Add(key, value);
    }
    uint32_t hash;
    if (FindNode(key, &hash) != nullptr) return false;
    AddAbsent(key, value, hash);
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
    int32_t k;
    if (DirectSlot(key, &k) && (Cell(k).kind & VALUE_KIND_MASK) > kDsMapCellNode && CellHolds(value)) {
        AssignCell(k, value, nullptr);
        return true;
    }
    uint32_t hash;
    DsMapNode* n = FindNode(key, &hash);
    if (n != nullptr) {
        CountMarkedValue(n->entry.value, -1);
        Ds_Assign(n->entry.value, value);
        NoteStored(value);
        CountMarkedValue(n->entry.value, 1);
        return true;
    }
    AddAbsent(key, value, hash);
    return false;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* old) {
    // A plain real key is the cell's own key: only the value changes.
    int32_t k;
    if (DirectSlot(key, &k) && (Cell(k).kind & VALUE_KIND_MASK) > kDsMapCellNode && key.kind == VALUE_REAL &&
        key.flags == 0 && CellHolds(value)) {
        AssignCell(k, value, old);
        return;
    }
    uint32_t hash;
    DsMapNode* n = FindNode(key, &hash);
    if (n != nullptr) {
        if (old != nullptr) Ds_Assign(*old, n->entry.value);
        // Copy before releasing: key or value may be the entry's own values.
        RValue k, v;
        Ds_Zero(k);
        Ds_Zero(v);
        COPY_RValue(&k, &key);
        COPY_RValue(&v, &value);
        NoteStored(k);
        NoteStored(v);
        CountOddKey(n->entry.key, -1);
        CountOddKey(k, 1);
        CountMarkedValue(n->entry.value, -1);
        CountMarkedValue(v, 1);
        // An equal real key with other bits (nearly never) may move the node in or out of the
        // whole-number table: it is made again.
        const bool realMoved = ((k.kind | n->entry.key.kind) & VALUE_KIND_MASK) == VALUE_REAL &&
                               std::memcmp(&k.val, &n->entry.key.val, sizeof(double)) != 0;
        int32_t whole;
        const int32_t wholeChange = int32_t{WholeKey(k, kDirectLimit, &whole)} - int32_t{WholeKey(n->entry.key, kDirectLimit, &whole)};
        Ds_Release(n->entry.key);
        Ds_Release(n->entry.value);
        n->entry.key = k;
        n->entry.value = v;
        if (realMoved && m_directCapacity != 0) {
            RebuildDirect(m_directCapacity);
        } else if (realMoved) {
            m_wholeKeys += wholeChange;
            m_wholeBeyond += wholeChange;
        }
        return;
    }
    if (old != nullptr) Ds_Assign(*old, value);
    AddAbsent(key, value, hash);
}

void CDS_Map::Unlink(DsMapNode* node) {
    LinkPending();
    DsMapBucket& b = m_buckets[SlotOf(node->hash)];
    Intrusive_Unlink(b.head, b.tail, node);
    int32_t k;
    const bool whole = WholeKey(node->entry.key, kDirectLimit, &k);
    if (whole) {
        --m_wholeKeys;
        if (k >= m_directSize) --m_wholeBeyond;
    }
    if (whole && k < m_directSize && CellIsNode(k, node)) {
        // The next node holding exactly k in bucket order takes the slot, out of the index.
        const double exact = node->entry.key.val;
        auto holdsK = [exact](const DsMapNode* n) {
            return (n->entry.key.kind & VALUE_KIND_MASK) == VALUE_REAL && n->entry.key.val == exact &&
                   !std::signbit(n->entry.key.val);
        };
        DsMapNode* next = nullptr;
        if (Indexed()) {
            next = m_index.Find(node->hash, holdsK);
            if (next != nullptr) m_index.Remove(next->hash, next);
        } else {
            for (DsMapNode* n = b.head; n != nullptr && next == nullptr; n = n->next)
                if (n->hash == node->hash && holdsK(n)) next = n;
        }
        SetCellNode(k, next);
    } else {
        if (Indexed()) m_index.Remove(node->hash, node);
        if (m_directCapacity != 0 && IsAlias(node)) {
            --m_aliasKeys;
            NoteTrust();
        }
    }
    CountOddKey(node->entry.key, -1);
    CountMarkedValue(node->entry.value, -1);
    --m_linked;
}

bool CDS_Map::Delete(const RValue& key) {
    DsMapNode* n = FindNode(key);
    if (n == nullptr) return false;
    Unlink(n);
    FreeNode(n);
    return true;
}

DsMapEntry* CDS_Map::FindFirst() const {
    LinkPending();
    for (int32_t i = 0; i <= m_lastSlot; ++i)
        if (m_buckets[i].head) return &m_buckets[i].head->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
    LinkPending();
    for (int32_t i = m_lastSlot; i >= 0; --i)
        if (m_buckets[i].tail) return &m_buckets[i].tail->entry;
    return nullptr;
}

DsMapNode* CDS_Map::FindIterationMatch(const RValue& key) const {
    LinkPending();
    bool hashed = false;
    switch (key.kind) {
        case VALUE_STRING: hashed = key.pRefString != nullptr; break;
        case VALUE_INT64: hashed = true; break;
        // Equal non-zero reals have equal bits; 0 and -0 are equal with different bits.
        case VALUE_REAL: hashed = key.val != 0.0; break;
        default: return nullptr;
    }
    // The first node holding exactly a non-zero whole number k is the table's (0 also matches
    // -0, so it takes the walk).
    int32_t k;
    if (key.kind == VALUE_REAL && m_directCapacity != 0 && WholeNumber(key.val, m_directSize, &k) && k != 0)
        return CellNode(k);
    if (hashed) {
        uint32_t h = KeyHash(key);
        // A stored key that matches carries the key's hash, unless it is an odd string key.
        if (Indexed() && m_oddStringKeys == 0)
            return m_index.Find(h, [&key](const DsMapNode* n) { return IterationMatch(n->entry.key, key); });
        for (DsMapNode* n = m_buckets[SlotOf(h)].head; n != nullptr; n = n->next)
            if (IterationMatch(n->entry.key, key)) return n;
        return nullptr;
    }
    for (int32_t i = 0; i <= m_lastSlot; ++i)
        for (DsMapNode* n = m_buckets[i].head; n != nullptr; n = n->next)
            if (IterationMatch(n->entry.key, key)) return n;
    return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const RValue& key) const {
    DsMapNode* n = FindIterationMatch(key);
    if (n == nullptr) return nullptr;
    if (n->next) return &n->next->entry;
    for (int32_t i = static_cast<int32_t>(SlotOf(n->hash)) + 1; i <= m_lastSlot; ++i)
        if (m_buckets[i].head) return &m_buckets[i].head->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    DsMapNode* n = FindIterationMatch(key);
    if (n == nullptr) return nullptr;
    if (n->prev) return &n->prev->entry;
    for (int32_t i = static_cast<int32_t>(SlotOf(n->hash)) - 1; i >= 0; --i)
        if (m_buckets[i].tail) return &m_buckets[i].tail->entry;
    return nullptr;
}

// Every node ever handed out is in a block, a deleted one with zero reals as key and value, so
// the entries are released block by block in memory order and the blocks freed; the values kept
// in cells are released where they lie.
void CDS_Map::ReleaseAll() {
    if (Count() != 0 && m_buckets != nullptr)
        std::memset(static_cast<void*>(m_buckets), 0, sizeof(DsMapBucket) * static_cast<size_t>(SlotCount()));
    const bool releaseEach = m_releaseEach;
    for (int32_t k = m_cellLow; releaseEach && m_cellCount > 0; ++k) {
        RValue& c = Cell(k);
        if ((c.kind & VALUE_KIND_MASK) <= kDsMapCellNode) continue;
        c.kind ^= kDsMapCellBias;
        Ds_Release(c);
        --m_cellCount;
    }
    m_cellCount = 0;
    m_cellHigh = INT32_MAX;
    while (m_blocks != nullptr) {
        DsMapNodeBlock* b = m_blocks;
        m_blocks = b->next;
        DsMapNode* nodes = b->Nodes();
        for (int32_t i = 0; releaseEach && i < b->used; ++i) {
            Ds_Release(nodes[i].entry.key);
            Ds_Release(nodes[i].entry.value);
        }
        DsBlockCache_Give(b, BlockBytes(b->capacity));
    }
    m_freeNodes = nullptr;
    m_blockBytes = 0;
    m_index.Reset();
    SetIndexed(false);
    FreeDirect();
    m_wholeKeys = 0;
    m_wholeBeyond = 0;
    m_aliasKeys = 0;
    NoteTrust();
    m_oddStringKeys = 0;
    m_markedValues = 0;
    m_releaseEach = false;
    m_linked = 0;
    SettleBudget();
}

void CDS_Map::Clear() { Ds_ClearNested(this); }

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this) return;
    ReleaseAll();
    if (source == nullptr) return;
    source->LinkPending();
    for (int32_t i = 0; i <= source->m_lastSlot; ++i)
        for (DsMapNode* n = source->m_buckets[i].head; n != nullptr; n = n->next)
            Append(KeyHash(n->entry.key), n->entry.key, n->entry.value);
}

DsMapEntry* CDS_Map::Iterator::Begin(const CDS_Map* map) {
    m_map = map;
    bucket = 0;
    node = nullptr;
    if (map != nullptr) map->LinkPending();
    return NextBucket();
}

DsMapEntry* CDS_Map::Iterator::NextBucket() {
    if (m_map == nullptr || bucket < 0) {
        bucket = -1;
        node = nullptr;
        return nullptr;
    }
    for (; bucket <= m_map->m_lastSlot; ++bucket) {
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
