/*
 * Keeps variables and properties as nodes in a small hash table, keyed by an int32 id, a name or
 * any other value. A node is made by one of the New functions, which set its key and hash, and
 * then handed to InsertNode; lookups compare the hash first and the key after it. Short lists are
 * searched along their bucket chains, while longer ones also get a hash index that must stay in
 * step with the chains. Removed nodes go to a pool shared by all lists, and each insertion,
 * removal or clearing moves g_VariableListEpoch on. The last part prints values to a console.
 */
#include "vm/Variable_List.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/RecordPool.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Settings.h"
#include "vm/Variable_State.h"

// Unused nodes, chained through link; the one released last is taken first.
CVariableListNode* NodeFreeList = nullptr;
// One count for all lists. While it stays the same, no node has entered or left a list, so a node
// found earlier is still in place. Assigning to an existing node's value does not move it.
uint64_t g_VariableListEpoch = 1;

namespace {

// A node from the pool, else a new one (plain allocator: pooled nodes live for the whole run).
// Its links are clear and its key and value undefined.
CVariableListNode* TakeNode() {
    // A pooled node needs no new key and value, as PoolNode released both before pushing it.
    CVariableListNode* node = NodeFreeList;
    if (node != nullptr) {
        NodeFreeList = node->link;
    } else {
        node = static_cast<CVariableListNode*>(std::malloc(sizeof(CVariableListNode)));
        if (node == nullptr) MemoryManager::OutOfMemory(sizeof(CVariableListNode));
        node->key = RValue_MakeUndefined();
        node->value = RValue_MakeUndefined();
    }
    // In the pool, link held the next free node; inside a list it points back to the previous node
    // of the chain. It must be cleared before the node enters a list.
    node->next = nullptr;
    node->link = nullptr;
    node->hash = 0;
    return node;
}

// Releases key and value and pushes the node on the pool.
void PoolNode(CVariableListNode* node) {
    RValue_Release(&node->key);
    RValue_Release(&node->value);
    node->next = nullptr;
    node->link = NodeFreeList;
    NodeFreeList = node;
}

// The mask works as a remainder only if VARIABLE_LIST_BUCKETS is a power of two. It also keeps
// negative hashes in range: -1 falls in the last bucket.
int32_t Bucket(int32_t hash) { return hash & (VARIABLE_LIST_BUCKETS - 1); }

// A list of more nodes than this gets its index.
constexpr int32_t kIndexFrom = VARIABLE_LIST_BUCKETS;

}  // namespace

// Marks keys as well as values, since a key can itself be a string or another collected value. An
// object without a property list is fine: the iterator treats null as empty.
void VariableList_MarkProperties(QVObjectBase* object, uint8_t* marks, int32_t length) {
    for (CVariableListIterator it(object->m_properties); !it.Done(); it.Next()) {
        GC_MarkValue(&it.Node()->key, marks, length);
        GC_MarkValue(&it.Node()->value, marks, length);
    }
}

namespace {
using ListPool = CRecordPool<sizeof(CVariableList), alignof(CVariableList), 256>;
}  // namespace

// Only the list object itself comes from ListPool; its bucket array and its nodes are allocated
// separately.
void* CVariableList::operator new(size_t size) { return ListPool::Take(size); }

void CVariableList::operator delete(void* block, size_t size) { ListPool::Give(block, size); }

CVariableList::CVariableList() : m_buckets(nullptr), m_count(0) {}

// One shared list, made on the first call, that stands in wherever an empty list has to be read;
// it is const because every caller gets the same one.
const CVariableList& CVariableList_Empty() {
    // Never destroyed: instances may be read from static destructors after main returns.
    static const CVariableList* empty = new CVariableList();
    return *empty;
}

CVariableList::~CVariableList() {
    // Most lists (those of instances that never held a named value) never made their buckets.
    if (m_buckets == nullptr && m_index == nullptr) return;
    // Must precede the freeing of the buckets, because Clear walks them to return the nodes to the
    // pool.
    Clear();
    MEM_FREE(m_buckets);
}

// Takes over the node and does not check for an equal key, so callers that want one node per key
// search first, as SetValueById does.
CVariableListNode* CVariableList::InsertNode(CVariableListNode* node) {
    // The buckets are made on the first insertion, zeroed so that every chain starts empty.
    if (m_buckets == nullptr)
        m_buckets = static_cast<CVariableListNode**>(
            MEM_ALLOCZ(MemoryManager_ArrayBytes(VARIABLE_LIST_BUCKETS, sizeof(CVariableListNode*))));
    CVariableListNode*& head = m_buckets[Bucket(node->hash)];
    // The new node becomes the head of its chain, so among nodes with equal keys a search of the
    // chain meets the newest first.
    node->next = head;
    node->link = nullptr;
    if (head != nullptr) head->link = node;
    head = node;
    ++m_count;
    ++g_VariableListEpoch;
    if (m_index != nullptr) {
        // Entered ahead of the others of its hash, matching its place at the head of the chain.
        m_index->AddFirst(static_cast<uint32_t>(node->hash), node);
    } else if (m_count > m_indexFrom) {
        // Each chain from its head: the nodes of one hash share a chain, so they enter the
        // index in chain order.
        m_index = new CHashIndex<CVariableListNode>();
        // The new node is already linked into its chain, so this pass picks it up too and it must
        // not be added separately.
        for (int32_t b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
            for (CVariableListNode* n = m_buckets[b]; n != nullptr; n = n->next)
                m_index->Add(static_cast<uint32_t>(n->hash), n);
    }
    return node;
}

// Puts off the building of the index by count nodes: with 50, it is built once the list holds more
// than kIndexFrom + 50 nodes. It has an effect only on an empty list without an index.
void CVariableList::DeferIndex(int32_t count) {
    if (m_count != 0 || m_index != nullptr || count <= 0) return;
    m_indexFrom = kIndexFrom + count;
}

template <typename Match>
CVariableListNode* CVariableList::FindInChain(int32_t hash, Match&& match) const {
    // Once the index exists it answers alone. Both ways apply match only after the hash, so a node
    // stored under a wrong hash is never found.
    if (m_index != nullptr) return m_index->Find(static_cast<uint32_t>(hash), match);
    if (m_buckets == nullptr) return nullptr;
    for (CVariableListNode* n = m_buckets[Bucket(hash)]; n != nullptr; n = n->next)
        if (n->hash == hash && match(n)) return n;
    return nullptr;
}

CVariableListNode* CVariableList::NewIdNode(int32_t id) {
    CVariableListNode* node = TakeNode();
    RValue_SetInt32(&node->key, id);
    RValue_SetReal(&node->value, 0.0);
    node->hash = id;
    return node;
}

// Hashes the text with CRC32, as FindByName does; the two must stay the same for names to be
// found.
CVariableListNode* CVariableList::NewNameNode(const char* name) {
    CVariableListNode* node = TakeNode();
    RValue_Release(&node->key);
    RValue_InitString(&node->key, name);
    node->key.flags = 0;
    RValue_SetReal(&node->value, 0.0);
    node->hash = static_cast<int32_t>(CRC32_String(name));
    return node;
}

CVariableListNode* CVariableList::NewValueNode(const RValue* key) { return NewValueNode(key, RValue_Hash(key)); }

// For callers that already have the hash. It must equal RValue_Hash(key), or FindByValue will miss
// the node.
CVariableListNode* CVariableList::NewValueNode(const RValue* key, int32_t hash) {
    CVariableListNode* node = TakeNode();
    RValue_Assign(&node->key, key);
    RValue_SetReal(&node->value, 0.0);
    node->hash = hash;
    return node;
}

// The hash is copied rather than computed again, because id, name and value keys are each hashed
// in their own way.
CVariableListNode* CVariableList::NewCopyNode(const CVariableListNode* source) {
    CVariableListNode* node = TakeNode();
    RValue_Assign(&node->key, &source->key);
    RValue_Assign(&node->value, &source->value);
    node->hash = source->hash;
    return node;
}

// An id key hashes as the id itself, so every node that can match carries the hash id.
CVariableListNode* CVariableList::FindById(int32_t id) const {
    // The kind is checked as well as the number, since a name's CRC32 may happen to equal the id.
    return FindInChain(id, [id](const CVariableListNode* n) {
        return (n->key.kind & VALUE_KIND_MASK) == VALUE_INT32 && n->key.v32 == id;
    });
}

CVariableListNode* CVariableList::FindByName(const char* name) const {
    if (name == nullptr) return nullptr;
    return FindByName(name, static_cast<int32_t>(CRC32_String(name)));
}

// The hash has to be CRC32_String(name). A key without text, such as an id with the same hash,
// does not match.
CVariableListNode* CVariableList::FindByName(const char* name, int32_t hash) const {
    if (name == nullptr) return nullptr;
    return FindInChain(hash, [name](const CVariableListNode* n) {
        const char* text = RValue_GetString(&n->key);
        return text != nullptr && std::strcmp(text, name) == 0;
    });
}

CVariableListNode* CVariableList::FindByValue(const RValue* key) const {
    return FindInChain(RValue_Hash(key), [key](const CVariableListNode* n) { return RValue_Equal(&n->key, key); });
}

// Out is written even when the id has no node: 0 with true, or 12345678.9 with false when the
// game's settings make unset variables fail. Reading never creates a node.
bool CVariableList::GetValueById(int32_t id, int32_t arrayIndex, RValue* out) const {
    ArrayIndexError.failed = 0;
    MissingInstanceFlag = 0;
    CVariableListNode* node = FindById(id);
    if (node != nullptr) return RValue_ArrayGet(out, &node->value, arrayIndex);
    if (g_VMSettings.game.unsetVariableFails) {
        RValue_SetReal(out, 12345678.9);
        return false;
    }
    RValue_SetReal(out, 0.0);
    return true;
}

void CVariableList::SetValueById(int32_t id, int32_t arrayIndex, const RValue* value) {
    ArrayIndexError.failed = 0;
    CVariableListNode* node = FindById(id);
    // A new node starts at real 0 and is in the list before the value is stored, so the array
    // write below works on the same node as a later one.
    if (node == nullptr) node = InsertNode(NewIdNode(id));
    RValue_ArraySet(&node->value, value, arrayIndex);
}

void CVariableList::Release(CVariableListNode* node) { PoolNode(node); }

void CVariableList::Remove(CVariableListNode* node) {
    if (node == nullptr || m_buckets == nullptr) return;
    CVariableListNode*& head = m_buckets[Bucket(node->hash)];
    if (m_index != nullptr) {
        // With an index, its own removal tells whether the node belongs to this list; without one,
        // the chain is walked to find out. Either way a foreign node leaves the list unchanged.
        if (!m_index->Remove(static_cast<uint32_t>(node->hash), node)) return;  // not in this list
    } else {
        CVariableListNode* n = head;
        while (n != nullptr && n != node) n = n->next;
        if (n == nullptr) return;  // not in this list
    }
    // Link gives the previous node, so unlinking needs no second walk; a node without one is the
    // head.
    if (node->link != nullptr) node->link->next = node->next;
    else head = node->next;
    if (node->next != nullptr) node->next->link = node->link;
    --m_count;
    ++g_VariableListEpoch;
    // Comes last because it clears the node's next and reuses its link. An iterator standing on
    // this node would skip the rest of the chain, so move it on before removing.
    Release(node);
}

void CVariableList::Clear() {
    ++g_VariableListEpoch;
    // The index goes first, as it points at nodes that are about to return to the pool. The bucket
    // array is kept for the next insertions.
    delete m_index;
    m_index = nullptr;
    if (m_buckets == nullptr) return;
    for (int32_t b = 0; b < VARIABLE_LIST_BUCKETS; ++b) {
        CVariableListNode* n = m_buckets[b];
        m_buckets[b] = nullptr;
        while (n != nullptr) {
            CVariableListNode* next = n->next;
            Release(n);
            n = next;
        }
    }
    m_count = 0;
}

void CVariableList::CopyFrom(const CVariableList* source) {
    // Copying a list onto itself has to stop here, as Clear would empty the source. A null source
    // leaves this list empty.
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    // Every node is inserted at the head of its bucket, so a chain A, B, C is stored as C, B, A in
    // the copy.
    for (CVariableListIterator it(source); !it.Done(); it.Next()) InsertNode(NewCopyNode(it.Node()));
}

void CVariableList::Print(tagIConsole* console) const {
    for (CVariableListIterator it(this); !it.Done(); it.Next()) {
        CVariableListNode* n = it.Node();
        int32_t id = (n->key.kind & VALUE_KIND_MASK) == VALUE_INT32 ? n->key.v32 : -1;
        console->Output("%s(%d) = ", Variable_GetName("", -1, id), id);
        Console_PrintValue(console, &n->value);
        console->Output("\n");
    }
}

// Stops on the first node of the first bucket in use. For a null list or one without buckets,
// current stays null and the loop ends at once.
CVariableListIterator::CVariableListIterator(const CVariableList* list)
    : current(nullptr), bucket(nullptr), bucketsEnd(nullptr) {
    if (list == nullptr || list->m_buckets == nullptr) return;
    bucket = list->m_buckets;
    bucketsEnd = list->m_buckets + VARIABLE_LIST_BUCKETS;
    while (bucket < bucketsEnd && *bucket == nullptr) ++bucket;
    current = bucket < bucketsEnd ? *bucket : nullptr;
}

// Follows the chain to its end, then looks for the next bucket in use. Nodes inserted at the head
// of the current bucket meanwhile are not visited.
void CVariableListIterator::Next() {
    if (current == nullptr) return;
    if (current->next != nullptr) {
        current = current->next;
        return;
    }
    ++bucket;
    while (bucket < bucketsEnd && *bucket == nullptr) ++bucket;
    current = bucket < bucketsEnd ? *bucket : nullptr;
}

namespace {

// Nested arrays are printed to this depth (an array may hold itself).
constexpr int kMaxPrintDepth = 16;

void PrintValue(tagIConsole* console, const RValue* value, int depth) {
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: {
        double d = value->val;
        double r = std::nearbyint(d);
        // Whole reals in the int32 range print without decimals: 3.0 gives 3. 2.5 rounds to 2,
        // which differs, and prints as 2.500000; 3e9 is out of range and prints as
        // 3000000000.000000.
        if (r == d && r >= -2147483648.0 && r <= 2147483647.0) console->Output("%d", static_cast<int32_t>(r));
        else console->Output("%f", d);
        break;
    }
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        console->Output("\"%s\"", text != nullptr ? text : "");
        break;
    }
    case VALUE_ARRAY: {
        console->Output("{ ");
        RefArray* a = value->pRefArray;
        // The outermost array has depth 0, so contents are shown for depths 0 to 15; an array
        // nested deeper prints just its braces.
        if (a != nullptr && depth < kMaxPrintDepth) {
            // At most 30 rows, and 30 items in each, are printed; an ellipsis marks what was left
            // out.
            int32_t rows = a->rowCount < 30 ? a->rowCount : 30;
            for (int32_t r = 0; r < rows; ++r) {
                console->Output("{ ");
                const RefArrayRow& row = a->rows[r];
                int32_t items = row.length < 30 ? row.length : 30;
                for (int32_t c = 0; c < items; ++c) {
                    if (c > 0) console->Output(" ,");
                    PrintValue(console, &row.items[c], depth + 1);
                }
                if (row.length > 30) console->Output(" ... ");
                console->Output("},  ");
            }
            if (a->rowCount > 30) console->Output(" ... ");
        }
        console->Output(" }");
        break;
    }
    // Pointers print as the eight hex digits of their low 32 bits.
    case VALUE_PTR:
        console->Output("%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
        break;
    case VALUE_INT32: console->Output("%d", value->v32); break;
    case VALUE_INT64: console->Output("%ld", static_cast<long>(value->v64)); break;
    case VALUE_UNDEFINED: console->Output("undefined"); break;
    case VALUE_BOOL: console->Output("%s", value->val != 0.0 ? "true" : "false"); break;
    case VALUE_UNSET: console->Output("unset"); break;
    default: break;
    }
}

}  // namespace

void Console_PrintValue(tagIConsole* console, const RValue* value) { PrintValue(console, value, 0); }
