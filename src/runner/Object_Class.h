// Object types: the templates instances are made from (flags, sprite, mask, depth, parent,
// physics settings and the table of event handlers), the game-wide table of them by index, the
// walk through parents, and each object's two instance lists (its own instances, and those of
// it and all its descendants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/VM_WalkNode.h"

class CInstance;
class CEvent;
class CGameFileReader;
struct GameFileChunk;

constexpr int32_t EVENT_TYPE_COUNT = 12;   // 0 create .. 10 key release, 11 reserved
constexpr int32_t OBJECT_INDEX_LIMIT = 100000;

constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;

// Sets the stamp that each of the instance's nodes keeps from the instance as it stands
// (ObjectInstanceNode::stamp): every writer of what that stamp stands for calls it.
void ObjectInstanceList_NoteStamp(CInstance* instance);

// The kinds of object instance list; each kind takes its nodes from a pool of its own.
constexpr uint8_t OBJECT_LIST_OWN = 0;  // an object's own instances
constexpr uint8_t OBJECT_LIST_ALL = 1;  // an object's instances and its descendants'

struct ObjectInstanceList {
    ObjectInstanceNode* head = nullptr;
    ObjectInstanceNode* tail = nullptr;
    int32_t count = 0;
    uint8_t kind = OBJECT_LIST_OWN;

    explicit ObjectInstanceList(uint8_t listKind = OBJECT_LIST_OWN) : kind(listKind) {}

    void Append(CInstance* instance);
    bool Remove(CInstance* instance);
    void Clear();
};

// Takes the instance out of every object instance list that still holds it (its deletion).
void ObjectInstanceList_RemoveEverywhere(CInstance* instance);

// The handler slots of every object's tables, in one block for the game (Object_KeepTable),
// freed at game end.
extern CEvent** g_ObjectEventSlots;

// An object's handlers of one event type by sub-event, sized to its highest sub-event + 1: its
// count of slots from slot first of g_ObjectEventSlots. The table never grows once loaded.
struct ObjectEventTable {
    uint32_t first = 0;
    uint32_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    CEvent* operator[](size_t n) const { return g_ObjectEventSlots[first + n]; }
    CEvent** Slots() const { return g_ObjectEventSlots + first; }
    CEvent* const* begin() const { return Slots(); }
    CEvent* const* end() const { return Slots() + count; }
};

class alignas(64) CObject {
public:
    // What the walks over every object at a game's start read (parents, the event tables and
    // which of them have slots) comes first, so that an object with few events is looked at in
    // one cache line.
    int32_t index = 0;
    int32_t parent = -1;
    // Bit t set when events[t] has slots: the walks over every table of every object visit
    // only those.
    uint16_t eventTypes = 0;
    // Deleted at run time: out of the table, its instances get no further events, and its
    // handlers (one may be running) are freed after the step.
    bool retired = false;
    uint32_t flags = OBJECT_FLAG_VISIBLE;
    char* name = nullptr;             // kept in the object table's blocks; null when the object has no name
    CObject* parentObject = nullptr;  // record of parent, resolved after loading
    // Handlers by [type][sub-event].
    ObjectEventTable events[EVENT_TYPE_COUNT];

    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t mask = -1;

    // Physics settings of the object's instances.
    uint8_t physicsEnabled = 0;
    uint8_t physicsSensor = 0;
    uint8_t awake = 1;
    uint8_t kinematic = 0;
    int32_t physicsShape = 0;
    int32_t physicsGroup = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    std::vector<float> points;  // x, y pairs

    ObjectInstanceList ownInstances{OBJECT_LIST_OWN};
    ObjectInstanceList allInstances{OBJECT_LIST_ALL};

    explicit CObject(int32_t objectIndex) : index(objectIndex) {}
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // The object's own handler with a name, no parents. A type above 11 or a negative sub-event
    // is the fatal error "Invalid event argument" and gives null.
    CEvent* GetOwnEvent(int32_t type, int32_t number) const;
    // The object or an ancestor has a handler with a name; no argument check.
    bool HasEvent(int32_t type, int32_t number) const;
    // True when the index is a proper ancestor of this object.
    bool IsDescendantOf(int32_t ancestor) const;
    // Own list, then the all-instances list of this object and each ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);

    bool Solid() const { return (flags & OBJECT_FLAG_SOLID) != 0; }
    bool Visible() const { return (flags & OBJECT_FLAG_VISIBLE) != 0; }
    bool Persistent() const { return (flags & OBJECT_FLAG_PERSISTENT) != 0; }
};

// The table of object types by index (slots may be empty) and the number of indices handed out.
extern std::vector<CObject*> g_Objects;
extern int32_t g_ObjectCount;

void Object_Init();
// The OBJT chunk (installed in the chunk walk by Object_Init).
bool Object_Load(const CGameFileReader& file, const GameFileChunk& chunk);
bool Object_Prepare();
inline CObject* Object_Lookup(int32_t index) {
    return (index >= 0 && index < static_cast<int32_t>(g_Objects.size())) ? g_Objects[static_cast<size_t>(index)]
                                                                           : nullptr;
}
inline bool Object_Exists(int32_t index) { return Object_Lookup(index) != nullptr; }
// A walk over every record in index order reads a line or two of each, records a few hundred
// bytes apart: at each index it asks for the record this far ahead, whose line then arrives
// before the walk reaches it.
constexpr size_t OBJECT_WALK_AHEAD = 8;
inline void Object_PrefetchAhead(size_t index) {
    if (index + OBJECT_WALK_AHEAD < g_Objects.size()) __builtin_prefetch(g_Objects[index + OBJECT_WALK_AHEAD]);
}
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Add();
// Takes the object out of the table at once: lookups fail from here on and its instances get no
// further events. Its handlers are freed by Object_FreeRetired, when no event can be running; its
// instances are then detached (no object). The emptied record itself stays until game end.
bool Object_Delete(int32_t index);
// Frees the handlers of the records deleted since the last call (the end of each step).
void Object_FreeRetired();
// Gives the object a new parent (-1 none), moving the instances of the object and of its
// descendants from the all-instances lists of the old ancestors to those of the new ones.
void Object_SetParent(CObject* object, int32_t parent);
void Object_ClearInstanceLists();
void Object_FreeAll();
// At the end of the process: the table lets go of its records, their handlers and blocks without
// freeing them one by one (the system takes the memory back). Nothing a game or user can observe
// is left undone: no code runs as records go.
void Object_LeaveAtExit();
// The parent record of an object when its parent index names an existing object, else null.
inline CObject* Object_Parent(const CObject* object) {
    if (object == nullptr || object->parent < 0 || object->parent >= OBJECT_INDEX_LIMIT) return nullptr;
    return Object_Lookup(object->parent);
}
// The index of the first object whose parents lead back to it, or -1. A scan that finds none is
// remembered until a parent changes (Object_SetParent) or the table is freed.
int32_t Object_FindParentCycle();
// Resolves every record's parent pointer; false (with a game-file error) when the parents of
// some object lead back to it.
bool Object_ResolveParents();

// Event dispatch lists: for each event type 0..10 and sub-event 0..255 the object indices
// whose object has that event (own or inherited), ascending.
constexpr int32_t EVENT_SUBEVENT_COUNT = 256;
struct ObjectEventList {
    std::vector<int32_t> objects;
};
extern ObjectEventList g_ObjectEventLists[11][EVENT_SUBEVENT_COUNT];
struct CollisionPair {
    int32_t first, second;
    CObject* firstObject;
    CObject* secondObject;
};
extern std::vector<CollisionPair> g_CollisionPairs;
void ObjectLists_Rebuild();
void ObjectLists_Free();
// True when the lists are built and no object has the event (own or inherited): a walk of the
// instances looking for it would find none.
bool ObjectLists_NoneHas(int32_t type, int32_t number);
// True when the lists are built and the object (own or inherited) has no handler for the event:
// performing it on an instance of that object would find none.
bool ObjectLists_ObjectLacks(int32_t type, int32_t number, int32_t objectIndex);
