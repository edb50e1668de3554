// A map from script values to script values: a chained hash table whose bucket count is fixed
// when the map is made. String keys hash by the CRC-32 of their text, every other key by the
// CRC-32 of its eight payload bytes. Iteration runs over the buckets in index order and each
// bucket in insertion order; asynchronous results reach scripts as maps. The buckets are not
// all allocated at once: the table holds slots, each standing for a run of neighbouring
// buckets, about as many slots as the map has entries, grown as it fills, and one slot a
// bucket once the entries reach a sixteenth of the buckets. A slot's chain is kept in bucket
// order and each bucket's nodes in insertion order, so walking the slots in order walks the
// buckets in order, and a map of a few keys holds a small table instead of every bucket. Once
// a map holds more entries than buckets, lookups go through an index from hash to node kept
// beside the buckets, so they cost the same at any size while the buckets alone keep the order;
// a smaller map walks its short chains and keeps no index. A map whose keys are mostly the reals 0, 1, 2, ... also
// keeps a table indexed by those numbers, read like an array: those keys need neither their hash
// nor the index to be found, and lookups in key order read memory in order. A key that arrives
// there in increasing order keeps its value in its cell of the table, with no node, until
// something walks or changes the bucket lists.
#pragma once

#include "data/DS_Value.h"
#include "foundation/MemoryBudget.h"
#include "foundation/HashIndex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

struct DsMapEntry {
    RValue key;
    RValue value;
};

struct DsMapNode {
    DsMapNode* prev;
    DsMapNode* next;
    uint32_t hash;
    DsMapEntry entry;
};

struct DsMapNodeBlock;

struct DsMapBucket {
    DsMapNode* head;
    DsMapNode* tail;
};

// A cell of the whole-number table is an RValue of one of three states, told by its kind word:
// - low 24 bits 0: empty (all-zero memory is an empty table);
// - exactly kDsMapCellNode: ptr is the node of the key;
// - anything else: the key's value itself, its kind word stored with kDsMapCellBias flipped.
// Only values whose flipped kind falls in the third state, and no arrays (whose records point
// back at their holder), are kept in a cell.
constexpr uint32_t kDsMapCellBias = 0x00800000u;
constexpr uint32_t kDsMapCellNode = 1u;

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 4096;
    static constexpr int32_t kMaxBuckets = 1 << 20;
    // The whole-number table covers keys below kDirectLimit in segments, the first of
    // kFirstCells cells.
    static constexpr int32_t kFirstCellsLog2 = 4;
    static constexpr int32_t kFirstCells = 1 << kFirstCellsLog2;
    static constexpr int32_t kDirectLimitLog2 = 24;
    static constexpr int32_t kDirectLimit = 1 << kDirectLimitLog2;
    static constexpr int32_t kSegments = kDirectLimitLog2 - kFirstCellsLog2 + 1;

    CDS_Map() : CDS_Map(kDefaultBuckets) {}
    // A count below 1 gives one bucket and one above kMaxBuckets is lowered to it.
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const RValue& key) const {
        DsMapNode* n = FindNode(key);
        return n ? &n->entry : nullptr;
    }
    // Where the value Find's entry holds lies, or null, without making a node for a value
    // kept in the whole-number table: a node's value, or the cell holding the value, whose kind
    // word then differs from the value's by flip (0 for a node). Valid until the map next
    // changes.
    const RValue* FindStored(const RValue& key, uint32_t* flip) const {
        uint64_t k;
        if (DirectIndex(key, &k)) {
            const RValue& c = CellAt(k);
            const uint32_t state = c.kind & VALUE_KIND_MASK;
            if (state > kDsMapCellNode) {
                *flip = kDsMapCellBias;
                return &c;
            }
            *flip = 0;
            return state == 0 ? nullptr : &static_cast<DsMapNode*>(c.ptr)->entry.value;
        }
        *flip = 0;
        DsMapNode* n = FindNode(key);
        return n ? &n->entry.value : nullptr;
    }
    // The value Find's entry holds, or null; a value kept in the whole-number table is copied
    // bit for bit (no reference taken) into spare, and spare is returned. Valid until the map
    // next changes.
    const RValue* FindValue(const RValue& key, RValue* spare) const {
        uint32_t flip;
        const RValue* v = FindStored(key, &flip);
        if (v == nullptr || flip == 0) return v;
        *spare = *v;
        spare->kind ^= flip;
        return spare;
    }
    bool Exists(const RValue& key) const {
        uint32_t flip;
        return FindStored(key, &flip) != nullptr;
    }
    // A key with a free cell in the whole-number table is filed there at once: a plain real
    // key and value arriving after the keys waiting in their cells are stored inline; every
    // other key goes through AddOther.
    __attribute__((always_inline)) bool Add(const RValue& key, const RValue& value) {
        uint64_t cell;
        if (DirectIndex(key, &cell)) {
            RValue& c = CellAt(cell);
            if ((c.kind & VALUE_KIND_MASK) != 0) return false;
            const int32_t k = static_cast<int32_t>(cell);
            if (key.kind == VALUE_REAL && key.flags == 0 && value.kind == VALUE_REAL && k > m_cellHigh &&
                k <= m_cellLimit) {
                StoreCell(c, k, value);
                if (Count() > m_indexAt) BuildIndex();
                return true;
            }
            AppendDirect(k, key, value);
            return true;
        }
        return AddOther(key, value);
    }
    // Add's commonest case alone, calling nothing: true when key and value are plain reals and
    // the key's cell is free and comes after those waiting; the value is then stored. False
    // changes nothing. A value kept in its cell is in no bucket, so the map's index, which
    // only the buckets' nodes need, waits for the next node linked (see m_indexAt).
    __attribute__((always_inline)) bool AddToFreeCell(const RValue& key, const RValue& value) {
        if (key.kind != VALUE_REAL || key.flags != 0 || value.kind != VALUE_REAL) return false;
        return AddRealToFreeCell(key.val, value) == kFreeCellAdded;
    }
    // What AddRealToFreeCell did: added the value; left everything as it was; or left it too,
    // the key being no cleared cell's, which AddRealPastCleared may then take.
    enum FreeCellAdd { kFreeCellAdded, kFreeCellRefused, kFreeCellPastCleared };
    // The same for a key known to be a plain real of value key (no flags) and a value whose
    // kind word is that of a real.
    __attribute__((always_inline)) FreeCellAdd AddRealToFreeCell(const double& key, const RValue& value) {
        uint64_t cell;
        if (!DirectIndexOfReal(key, &cell)) return kFreeCellPastCleared;
        RValue& c = CellAt(cell);
        const int32_t k = static_cast<int32_t>(cell);
        if ((c.kind & VALUE_KIND_MASK) != 0 || k <= m_cellHigh || k > m_cellLimit) return kFreeCellRefused;
        StoreCell(c, k, value);
        return kFreeCellAdded;
    }
    // AddRealToFreeCell for a key the cleared cells do not hold: one in the stretch of the table
    // allocated but not yet cleared has its chunk cleared and is added as the keys before it
    // are, so that keys arriving in order clear their chunks without the add's general form.
    // False for any other key, with nothing changed.
    bool AddRealPastCleared(const double& key, const RValue& value);
    // True, with *cell, when the whole-number table answers for a key known to be a real of
    // value key: its cell, in whichever state it is (see kDsMapCellNode: a value kept there
    // inline has its kind word flipped by kDsMapCellBias). Calls nothing.
    bool CellOfReal(const double& key, const RValue** cell) const {
        uint64_t k;
        if (!DirectIndexOfReal(key, &k)) return false;
        *cell = &CellAt(k);
        return true;
    }
    // Add with a string key; the value is a string copy of text when text is not null,
    // otherwise the real.
    bool AddEntry(const char* keyText, double real, const char* text);
    bool Replace(const RValue& key, const RValue& value);
    // old, when given, receives the key's previous value, or the new value for a new key.
    void Set(const RValue& key, const RValue& value, RValue* old);
    bool Delete(const RValue& key);
    int32_t Size() const { return Count(); }
    // A number no other map made in this run has: tells a map from a later one that took over
    // its id (and perhaps its memory) after it was destroyed.
    uint64_t Serial() const { return m_serial; }
    bool Empty() const { return Count() == 0; }
    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    DsMapEntry* FindNext(const RValue& key) const;
    DsMapEntry* FindPrevious(const RValue& key) const;
    // Destroys the marked children of the values, then releases every entry.
    void Clear();
    void Assign(const CDS_Map* source);
    void WriteText(char** out) const;
    bool ReadText(const char* text);

    int32_t BucketCount() const { return m_mask + 1; }
    // Slots of the bucket table as allocated (see m_shift); 0 before it is made.
    int32_t SlotCount() const { return m_buckets != nullptr ? m_lastSlot + 1 : 0; }
    bool Clearing() const { return m_clearing; }
    // Bytes the map holds: its node blocks, its lookup index, its buckets once made and its
    // whole-number table as allocated.
    int64_t MemoryBytes() const {
        return m_blockBytes + m_index.Bytes() +
               static_cast<int64_t>(sizeof(DsMapBucket)) * SlotCount() +
               static_cast<int64_t>(sizeof(RValue)) * m_directCapacity;
    }
    // True when the memory budget of script data has room for a new key (a map past it still
    // changes the values of keys it holds).
    static bool RoomForKey() { return MemoryBudget_Fits(kKeyBytes); }
    // The bytes an add of key, which the map does not hold, with value may allocate at most:
    // its node and any block, bucket table, index or whole-number table it grows on the way.
    // Nothing is allocated, so that an add the memory budget cannot hold is refused before the
    // map has grown.
    int64_t AddBytes(const RValue& key, const RValue& value) const;
    // True when the memory budget holds what adding key with value may allocate, and at least
    // RoomForKey's bytes.
    bool RoomFor(const RValue& key, const RValue& value) const {
        return MemoryBudget_Fits(AddBytes(key, value) + kKeyBytes);
    }
    static constexpr int64_t kKeyBytes = 2 * static_cast<int64_t>(sizeof(DsMapNode));

    // Walks the entries in iteration order.
    class Iterator {
    public:
        DsMapEntry* Begin(const CDS_Map* map);
        DsMapEntry* Next();
        DsMapEntry* NextBucket();
        int32_t bucket = -1;
        DsMapNode* node = nullptr;

    private:
        const CDS_Map* m_map = nullptr;
    };

    static uint32_t HashKey(const RValue& key);

private:
    friend class DsNestedClear;

    // Appends a node holding copies of key and value at the tail of its bucket and files it.
    void Append(uint32_t hash, const RValue& key, const RValue& value);
    // The same, leaving the node to be filed under the index or the whole-number table.
    DsMapNode* Link(uint32_t hash, const RValue& key, const RValue& value);
    // Puts a node holding its entry at the tail of the bucket of hash.
    void LinkAtTail(DsMapNode* node, uint32_t hash) const;
    // The slot holding the bucket of hash.
    uint32_t SlotOf(uint32_t hash) const { return (hash & static_cast<uint32_t>(m_mask)) >> m_shift; }
    // Makes the bucket table with room for entries, or the table with four times its slots (up
    // to one a bucket), each chain split in order.
    void MakeSlots(int32_t entries) const;
    // LinkAtTail while the slots are fewer than the buckets.
    void LinkInOrder(DsMapNode* node, uint32_t hash) const;
    void GrowSlots() const;
    // The entries from which the table has one slot a bucket.
    int32_t FullSlotsAt() const { return (m_mask >> 4) + 1; }
    // Brings the buckets up to date before anything walks them: see m_cellCount.
    void LinkPending() const {
        if (m_cellCount != 0 || m_buckets == nullptr) LinkPendingNodes();
    }
    void LinkPendingNodes() const;
    // Counts a value just stored inline in cell k, after the others, but for the index, which
    // the caller sees to (its key is among WholeKeys through m_cellCount).
    void CountCell(int32_t k) {
        m_cellHigh = k;
        m_cellLimit += 4;
        ++m_cellCount;
    }
    // The same, and the index made once the map has more entries than buckets.
    void NoteCell(int32_t k) {
        CountCell(k);
        if (Count() > m_indexAt) BuildIndex();
    }
    // The plain real value into free cell c, that of k, after the others waiting; counted by
    // CountCell.
    void StoreCell(RValue& c, int32_t k, const RValue& value) {
        // The value's sixteen bytes at once, its kind word (that of a real, 0) flipped.
        static_assert(sizeof(RValue) == sizeof(__m128i) && offsetof(RValue, kind) == 12 && VALUE_REAL == 0);
        const __m128i flip = _mm_set_epi32(static_cast<int32_t>(kDsMapCellBias), 0, 0, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&c),
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&value)), flip));
        CountCell(k);
    }
    // The node of cell k, or null; a value kept in the cell is given its node first.
    DsMapNode* CellNode(int32_t k) const;
    void SetCellNode(int32_t k, DsMapNode* node) const {
        RValue& c = Cell(k);
        c.ptr = node;
        c.flags = 0;
        c.kind = node != nullptr ? kDsMapCellNode : 0u;
    }
    bool CellIsNode(int32_t k, const DsMapNode* node) const {
        const RValue& c = Cell(k);
        return c.kind == kDsMapCellNode && c.ptr == node;
    }
    // True when value may be kept in a cell.
    static bool CellHolds(const RValue& value) {
        return ((value.kind ^ kDsMapCellBias) & VALUE_KIND_MASK) > kDsMapCellNode &&
               (value.kind & VALUE_KIND_MASK) != VALUE_ARRAY;
    }
    // Stores a copy of value over the value kept in cell k, and gives the old one to old when
    // old is given.
    void AssignCell(int32_t k, const RValue& value, RValue* old);
    // The node Find gives for key, or null.
    DsMapNode* FindNode(const RValue& key) const {
        uint32_t hash;
        return FindNode(key, &hash);
    }
    // The same, giving the key's hash too, which a key outside the whole-number table (the
    // only kind AddAbsent hashes) then need not have computed again.
    DsMapNode* FindNode(const RValue& key, uint32_t* hash) const;
    // The same, through the index or the key's bucket.
    DsMapNode* FindHashed(const RValue& key, uint32_t hash) const;
    DsMapNode* WalkBucket(const RValue& key, uint32_t hash) const;
    // The whole-number table's cell k, k below its capacity. Segment 0 holds cells 0 to
    // kFirstCells - 1 and segment s > 0 cells kFirstCells << (s - 1) up to twice that, so the
    // segment of k is told by its highest bit; each segment's base is kept less the bytes of
    // the cells before it, so that cell k lies k cells past its segment's base.
    RValue& Cell(int32_t k) const { return CellAt(static_cast<uint32_t>(k)); }
    RValue& CellAt(uint64_t cell) const {
        // The highest bit by bsr into a 64-bit register (the compiler's count of leading zeros
        // widens its int with one more instruction): the segment's index is then a constant
        // less, which the load's address takes.
        uint64_t top;
        asm("bsrq %1, %0" : "=r"(top) : "r"(cell | (kFirstCells - 1)));
        return *reinterpret_cast<RValue*>(m_segmentBase[top - (kFirstCellsLog2 - 1)] + cell * sizeof(RValue));
    }
    // True when the comparison epsilon lets no real but k itself equal a whole number k that
    // a cell holds: an epsilon of 0 <= e < 0.5, which has the bits of a double below those of
    // 0.5 (-0 is left to the other paths, which give the same answers). The low word of 0.5
    // is zero, so the high word alone tells (the upper four bytes on this little-endian build).
    static bool EpsilonTrusted() {
        uint32_t high;
        std::memcpy(&high, reinterpret_cast<const char*>(&g_ComparisonEpsilon) + 4, sizeof high);
        return high < 0x3FE00000u;
    }
    // True, with k, when key is one of the reals 0, 1, 2, ... inside the whole-number table and
    // the table is trusted: cell k then holds what Find gives for it. The common case of every
    // lookup and add, kept inline.
    bool DirectSlot(const RValue& key, int32_t* k) const {
        uint64_t cell;
        if (!DirectIndex(key, &cell)) return false;
        *k = static_cast<int32_t>(cell);
        return true;
    }
    // The same, giving k as the whole register the conversion wrote, which indexes the cells
    // without widening.
    bool DirectIndex(const RValue& key, uint64_t* k) const {
        return (key.kind & VALUE_KIND_MASK) == VALUE_REAL && DirectIndexOfReal(key.val, k);
    }
    // The same for a key known to be a real of value key. The key is read where it lies, its
    // bits straight into an integer register.
    bool DirectIndexOfReal(const double& key, uint64_t* k) const {
        if (!EpsilonTrusted()) return false;
        // A whole number keeps every bit when truncated and converted back; -0 does not (its
        // bits, and so its hash, are not those of 0), nor does a fraction, and NaN and reals
        // out of range truncate to INT64_MIN, which no cell has. Without a trusted table the
        // bound is 0.
        uint64_t kb, bb;
        std::memcpy(&kb, &key, sizeof kb);
        const int64_t i = _mm_cvttsd_si64(_mm_load_sd(&key));
        const double back = static_cast<double>(i);
        std::memcpy(&bb, &back, sizeof bb);
        if (kb != bb || static_cast<uint64_t>(i) >= m_trustedSize) return false;
        *k = static_cast<uint64_t>(i);
        return true;
    }
    // Adds the whole number k at cell k, which is free: what Append and Place do for such a key,
    // without looking at it again. A plain real key whose value a cell holds is kept inline
    // (those in the cells before it reach their buckets first when it comes out of order);
    // any other gets its node at once.
    void AppendDirect(int32_t k, const RValue& key, const RValue& value);
    // True, with k, when key is a whole number at or past the end of the table (or there is
    // none yet), the table has grown to hold it, as Place would grow it for the key, and the
    // key may go into its cell as DirectSlot's keys do.
    bool GrowFor(const RValue& key, int32_t* k);
    // The table grown to capacity cells (a power of two) by new segments, and cleared past
    // its end up to the chunk holding k.
    void ResizeDirect(int32_t capacity, int32_t k);
    // The segments a table of capacity cells has beyond those it has, cleared when zero is set.
    void AddSegments(int32_t capacity, bool zero);
    // Gives back every segment of the table, which then has no cells.
    void FreeDirect();
    // Clears the cells from the table's end up to the chunk holding k, k below the capacity.
    void ClearDirectTo(int32_t k);
    bool AddOther(const RValue& key, const RValue& value);
    // Adds a key that FindNode has just failed to find, giving hash.
    void AddAbsent(const RValue& key, const RValue& value, uint32_t hash);
    // The whole-number table: see m_directSize.
    bool InDirect(const DsMapNode* node) const;
    bool IsAlias(const DsMapNode* node) const;
    // True when the table was made again, every node filed anew.
    bool GrowDirect(int32_t wanted);
    void RebuildDirect(int32_t size);
    // Files a new node at the tail of its bucket under the whole-number table or the index.
    void Place(DsMapNode* node);
    // The first node in iteration order whose key matches by the FindNext/FindPrevious rule.
    DsMapNode* FindIterationMatch(const RValue& key) const;
    void Unlink(DsMapNode* node);
    void ReleaseAll();
    DsMapNode* NewNode() const;
    // A node from a new block, when the newest is full.
    DsMapNode* NewBlockNode() const;
    void FreeNode(DsMapNode* node);
    void CountOddKey(const RValue& key, int32_t delta);
    void CountMarkedValue(const RValue& value, int32_t delta);
    void NoteStored(const RValue& v) { m_releaseEach |= RValue_KindHoldsReference(v.kind & VALUE_KIND_MASK); }
    void BuildIndex() const;
    // Brings the bytes charged to the memory budget up to what the map holds (MemoryBytes and
    // the map itself); called wherever the map allocates or gives back a block.
    void SettleBudget() const;
    bool Indexed() const { return m_indexAt == INT32_MAX; }
    void SetIndexed(bool indexed) const { m_indexAt = indexed ? INT32_MAX : BucketCount(); }
    // Keys that are whole numbers 0 <= k < kDirectLimit.
    int32_t WholeKeys() const { return m_wholeKeys + m_cellCount; }
    // The entries: those with a node and the values waiting in their cells, so that a value
    // stored in its cell counts itself once.
    int32_t Count() const { return m_linked + m_cellCount; }
    // Brings m_trustedSize up to date after m_directSize or m_aliasKeys changed.
    void NoteTrust() { m_trustedSize = m_aliasKeys == 0 ? static_cast<uint64_t>(m_directSize) : 0u; }

    // The fields an add or a lookup of a whole number reads come first, on one cache line
    // where the allocation allows.
    // For each k below m_directSize, what Find gives for the real k (see kDsMapCellNode): the
    // first in bucket order holding exactly k, kept out of the index (the others holding k are
    // in it). Allocated at m_directCapacity cells (a power of two), made and grown while at
    // least half the capacity of keys are such numbers below kDirectLimit. The cells lie in
    // segments (see Cell), so that growing the table adds a segment as large as all before it
    // and moves no cell. The cells from m_directSize to the capacity are not cleared yet: they
    // are cleared a chunk at a time as keys reach them, so that growing the table makes no pass
    // of its own over the new segment. No key stored is a whole number in that stretch (one
    // arriving there clears its chunk first): the cells past m_directSize are empty, and the
    // table answers for every number below the capacity.
    int32_t m_directSize = 0;
    int32_t m_directCapacity = 0;
    // Keys that are whole numbers 0 <= k < kDirectLimit but those waiting in their cells (see
    // WholeKeys), and those of them past the table.
    mutable int32_t m_wholeKeys = 0;
    int32_t m_wholeBeyond = 0;
    // While the table exists: real keys that are no whole number but hash like the one nearest
    // them, which Find could take for it (nearly never); while there are any, the table is
    // not trusted for lookups.
    int32_t m_aliasKeys = 0;
    // m_directSize while m_aliasKeys is 0, else 0: DirectSlot's one bound.
    uint64_t m_trustedSize = 0;
    // Entries with a node (those waiting in their cells are m_cellCount: see Count).
    mutable int32_t m_linked = 0;
    int32_t m_mask = 0;
    // Values kept inline in cells of the whole-number table, which have no node yet. Lookups
    // through the table and the index never need them in their buckets (no other key can equal
    // them but a real that walks the bucket), so their nodes are made and linked, in the order
    // the keys came, only when something walks or changes the bucket lists: iteration, the text
    // form, a delete, a bucket walk, a key of another kind. They came in increasing order, all
    // after every node in the buckets, and lie in cells m_cellLow to m_cellHigh, a span of at
    // most four cells each and 64 more (m_cellLimit bounds the next), so that linking them
    // costs in proportion to their number. With none, m_cellHigh is above every cell.
    mutable int32_t m_cellCount = 0;
    mutable int32_t m_cellLow = 0;
    mutable int32_t m_cellHigh = INT32_MAX;
    mutable int32_t m_cellLimit = 0;
    // The count of entries past which the index is made (see m_index), the buckets' count
    // until it is, then INT32_MAX: the one test of an add. Adds of values kept in their cells
    // (AddRealToFreeCell) do not test it: the map may hold more entries than that without its
    // index while no more nodes than buckets lie in the buckets, and the index is made by the
    // next add that tests it or when the waiting values are linked (LinkPendingNodes).
    mutable int32_t m_indexAt = 0;
    // Where the segments of the whole-number table lie, by segment: see Cell.
    uintptr_t m_segmentBase[kSegments] = {};
    // Made when something first walks or links a bucket: m_lastSlot + 1 slots, slot i holding
    // the buckets whose index shifted right by m_shift is i (m_shift 0: one slot a bucket).
    mutable DsMapBucket* m_buckets = nullptr;
    mutable int32_t m_lastSlot = 0;
    mutable int32_t m_shift = 0;
    mutable DsMapNodeBlock* m_blocks = nullptr;  // the newest block first
    mutable DsMapNode* m_freeNodes = nullptr;    // deleted nodes, chained through next
    mutable int64_t m_blockBytes = 0;
    // Every node by its hash, in bucket order among equal hashes; made when the entries first
    // outnumber the buckets (see m_indexAt), dropped when the map is emptied.
    mutable CHashIndex<DsMapNode> m_index;
    // Keys of kind string whose kind word carries more bits: hashed by their payload, so a
    // FindNext of their text must look through the whole bucket, not only the text's hash.
    int32_t m_oddStringKeys = 0;
    // Values that carry a list or map mark: a clear without any need not look for them.
    int32_t m_markedValues = 0;
    // Some key or value stored since the map was last emptied holds a reference: emptying it
    // releases its entries one by one. Without one it only gives its blocks back.
    bool m_releaseEach = false;
    uint64_t m_serial = 0;
    // Bytes charged to the memory budget: see SettleBudget.
    mutable int64_t m_charged = 0;
    bool m_clearing = false;
};
