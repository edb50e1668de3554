// CVariableList: the 64-bucket hash table of named values of an instance, of the global scope
// and of an object. Keys are variable ids (VALUE_INT32, hashed as themselves), names
// (VALUE_STRING, hashed with CRC32_String) or any value (RValue_Hash). Every list draws its
// nodes from one shared free list, so creating and destroying instances does not allocate per
// variable once the pool has grown; nodes are never given back to the allocator. The bucket
// array is made with the first node (most instances never hold a named value), and a list that
// grows past the bucket count gets an index from hash to node beside its buckets, so lookups
// stay cheap at any size while the buckets keep the order of a walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/HashIndex.h"
#include "vm/RValue.h"

struct tagIConsole;
class QVObjectBase;
class CSaveBlock;
class IBuffer;

constexpr int32_t VARIABLE_LIST_BUCKETS = 64;

struct CVariableListNode {
    CVariableListNode* next;  // next node of the same bucket chain
    CVariableListNode* link;  // previous node of the chain while in a list; next free node while free
    RValue key;
    RValue value;
    int32_t hash;
};

// The shared pool of free nodes.
extern CVariableListNode* NodeFreeList;

// Counts every node that enters or leaves any list (never 0): a look-up remembered while it
// stands knows that no name has come or gone since.
extern uint64_t g_VariableListEpoch;

class CVariableList {
public:
    CVariableListNode** m_buckets;  // VARIABLE_LIST_BUCKETS chain heads; null until the first node
    int32_t m_count;

    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;
    // Every instance has a list: they come from blocks of many, kept for reuse.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    // Nodes. The New* routines answer a node that is not yet in any list.
    CVariableListNode* InsertNode(CVariableListNode* node);  // front of bucket hash & 63
    static CVariableListNode* NewIdNode(int32_t id);          // key INT32 id, value real 0
    static CVariableListNode* NewNameNode(const char* name);  // key string copy, value real 0
    static CVariableListNode* NewValueNode(const RValue* key);// key copied, value real 0
    // The same with the key's hash (RValue_Hash of key) already known.
    static CVariableListNode* NewValueNode(const RValue* key, int32_t hash);
    static CVariableListNode* NewCopyNode(const CVariableListNode* node);

    // Lookups.
    CVariableListNode* FindById(int32_t id) const;
    bool ContainsId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
    // The same with the name's hash (CRC32_String of the name) already known.
    CVariableListNode* FindByName(const char* name, int32_t hash) const;
    CVariableListNode* FindByValue(const RValue* key) const;

    // Reads variable id (element arrayIndex, or the whole value with ARRAY_INDEX_NONE) into out
    // (which must hold a value). An absent id gives the real 0 and true, or, while reading an
    // unset variable is an error, the real 12345678.9 and false.
    bool GetValueById(int32_t id, int32_t arrayIndex, RValue* out) const;
    // Writes variable id, adding it when absent.
    void SetValueById(int32_t id, int32_t arrayIndex, const RValue* value);

    // Unlinks the node, releases its key and value and returns it to the pool.
    void Remove(CVariableListNode* node);
    // Every node released; the list is empty.
    void Clear();
    // Clear, then a copy of every node of source (not used with source == this).
    void CopyFrom(const CVariableList* source);

    // Game save: count (s32), then per node its variable name and its value. Load replaces the
    // list from that layout and answers false, leaving the list as it was, when the data is
    // cut short or holds an impossible count. Both live with the other save records on the
    // floor that knows buffers (data/Value_Save.cpp); the save goes into a game save's block.
    bool Save(CSaveBlock& out) const;
    bool Load(IBuffer* buffer);
    // Debug dump: one line "name(id) = value" per node.
    void Print(tagIConsole* console) const;

    int32_t Count() const { return m_count; }
    // An empty list about to receive count nodes that games seldom look up (a new instance's
    // accessor properties) keeps its chains without the lookup index until it holds as many
    // more as a list usually does before it gets one.
    void DeferIndex(int32_t count);

private:
    void Release(CVariableListNode* node);
    // The first node of the hash's chain, in chain order, that match accepts.
    template <typename Match>
    CVariableListNode* FindInChain(int32_t hash, Match&& match) const;

    CHashIndex<CVariableListNode>* m_index = nullptr;  // made past m_indexFrom nodes
    int32_t m_indexFrom = VARIABLE_LIST_BUCKETS;
};

// An empty list that nothing writes: what an instance without a list of its own reads.
const CVariableList& CVariableList_Empty();

// Walks a list bucket 0 to 63, front to back within a bucket.
struct CVariableListIterator {
    CVariableListNode* current;
    CVariableListNode* const* bucket;     // bucket of current
    CVariableListNode* const* bucketsEnd;

    explicit CVariableListIterator(const CVariableList* list);
    CVariableListNode* Node() const { return current; }
    bool Done() const { return current == nullptr; }
    void Next();
};

// The value form of the debug dump.
void Console_PrintValue(tagIConsole* console, const RValue* value);
// The collector's marking of the keys and values an object's named properties hold.
void VariableList_MarkProperties(QVObjectBase* object, uint8_t* marks, int32_t length);
