// The base of every object a script can hold a reference to (instances, locals of calls, the
// objects of the object runtime): a fixed array of value slots, a scope link, an entry in the
// game-wide object table that the collector sweeps, and a pool that recycles released plain
// objects.
//
// This is the part the interpreter needs now (slots, table, pool, marking); named properties
// are marked through a hook until the property lists exist.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CVariableList;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
};

// What the object runtime keeps beside an object that is more than a bag of properties (a
// function's call data, a wrapper's primitive value): owned by the object, deleted with it or
// when the object returns to the pool.
class QVObjectExtra {
public:
    virtual ~QVObjectExtra() = default;
    // Reports every object the record holds to the collector.
    virtual void Trace(void (*visit)(QVObjectBase* object)) = 0;
};

class QVObjectBase : public CInstanceBase {
public:
    enum : uint32_t { TYPE_PLAIN = 0, TYPE_INSTANCE = 1, TYPE_ACCESSOR = 2 };
    // The one value of m_class (the object runtime's classes) that the interpreter's short ways
    // test: an Array, whose slot 1 holds its element storage.
    enum : uint8_t { CLASS_ARRAY = 3 };

    RValue* m_slots = nullptr;           // value slots; null when the count is 0
    QVObjectBase* m_poolNext = nullptr;  // next object of the release pool while pooled
    uint32_t m_poolWord = 0;
    int32_t m_slotCount = 0;
    int32_t m_slotCapacity = 0;
    // A second word for the derived class on the same line (see m_ownerWord), in what would
    // otherwise be padding.
    uint32_t m_ownerWord2 = 0;
    CVariableList* m_properties = nullptr;  // named properties (owned; made on demand)
    uint32_t m_markPass = 0;             // collector pass that last marked the object
    int32_t m_tableIndex = -1;           // index in the object table; -1 when not registered
    uint32_t m_objectType = TYPE_PLAIN;
    // A word for the class that derives from this one, in the line that every access of the
    // object's slots reads (an instance keeps its note of the last step start there).
    uint32_t m_ownerWord = 0;
    QVObjectBase* m_scope = nullptr;     // scope link followed by name lookups
    // Internal properties of the object runtime, out of reach of script names: the prototype
    // link, the class, the internal-method set and flags (extensible, ...), and an owned extra
    // record. A fresh or pooled object has none of them.
    QVObjectBase* m_proto = nullptr;
    QVObjectExtra* m_extra = nullptr;
    uint8_t m_class = 0;
    uint8_t m_methods = 0;
    uint16_t m_jsFlags = 0;
    enum : uint16_t {
        JSF_HAS_EXTENSIBLE = 1,  // "[[Extensible]]" is present
        JSF_EXTENSIBLE = 2,      // its value
        JSF_HAS_PROTO = 4,       // "[[Prototype]]" is present (m_proto may still be null)
        JSF_CAPTURED = 8,        // a locals object a function captured: the collector frees it
        JSF_ITERATED = 16,       // a property iterator holds one of its nodes
        JSF_POOLED_SLOTS = 32,   // the slot array comes from the pool of slot arrays
    };

    // n slots of kind k with null payloads; not yet in the table.
    QVObjectBase(int32_t n, uint32_t kind);
    // The same with the slot array taken from a pool of arrays of n slots, kept for reuse: every
    // instance has one, and a room start makes thousands.
    struct PooledSlots {};
    QVObjectBase(int32_t n, uint32_t kind, PooledSlots);
    ~QVObjectBase() override;
    QVObjectBase(const QVObjectBase&) = delete;
    QVObjectBase& operator=(const QVObjectBase&) = delete;

    // A plain object from the pool or new, registered in the table, with n slots of kind k
    // (k == VALUE_UNDEFINED leaves a pooled object's released slots as they are: undefined).
    static QVObjectBase* Alloc(int32_t n, uint32_t kind);
    // The same object left out of the table: the collector neither sees nor frees it. Only for
    // an owner that frees it itself while no collection can run (the locals of a code run while
    // the object runtime is off); Free takes it back.
    static QVObjectBase* AllocUnlisted(int32_t n, uint32_t kind);
    // Unregisters, releases the slots and pools a plain object; deletes any other kind. Null
    // is ignored.
    static void Free(QVObjectBase* object);
    // Records the object in the collector's mark array and queues what it references.
    void Mark(uint8_t* marks, int32_t length);

    // "[[Extensible]]" looked up on the object and along its prototype chain: absent or true.
    bool IsExtensible() const;
    // The slot that holds a named variable or property: a fixed slot when the name is one of
    // the game's variables, else a named property (made on demand, undefined).
    RValue* FindSlot(const char* name);
    // Setters by kind: unless the object is not extensible, the named property's old value is
    // released and the new one stored with the flags (bools and ints as reals, a text as a new
    // string, a pointer unowned, null as VALUE_NULL, any value as a counted copy).
    void AddObject(const char* name, QVObjectBase* object, uint32_t flags);
    void AddBool(const char* name, bool value, uint32_t flags);
    void AddInt(const char* name, int32_t value, uint32_t flags);
    void AddReal(const char* name, double value, uint32_t flags);
    void AddString(const char* name, const char* text, uint32_t flags);
    void AddPointer(const char* name, void* pointer, uint32_t flags);
    void AddNull(const char* name, uint32_t flags);
    void AddRValue(const char* name, const RValue* value, uint32_t flags);
};

// The named list of an object about to be written: an instance makes its own on first need
// (most never hold a named value); another object without one has none (null).
CVariableList* QVObjectBase_ListToWrite(QVObjectBase* object);
// The named list of an object to be read: an instance without one reads as an empty list (the
// shared one of CVariableList_Empty); another object without one has none (null).
const CVariableList* QVObjectBase_ListToRead(const QVObjectBase* object);

// Gives the object's slot array room for capacity slots (the values kept, new room zeroed) and
// answers it; the one way to grow or shrink a slot array, whatever block it lies in.
RValue* QVObjectBase_ResizeSlots(QVObjectBase* object, int32_t capacity);

// Registered objects by index (null where free). Slots below `used` that are free wait in
// freeSlots (room for `capacity`), the one freed last on top; the slots from `used` on were
// never handed out.
struct ObjectTable {
    QVObjectBase** items;
    int32_t capacity;
    int32_t count;
    int32_t used;
    int32_t* freeSlots;
    int32_t freeCount;
};
extern ObjectTable g_ObjectTable;

int32_t ObjectTable_Add(QVObjectBase* object);
void ObjectTable_Remove(int32_t index);
// Makes room for that many more objects at once (a room start about to make its instances).
void ObjectTable_Reserve(int32_t more);
// Deletes every pooled object (end of a run of the entry loop, and tests).
void QVObjectBase_PurgePool();
// Number of registered objects.
inline int32_t ObjectTable_Count() { return g_ObjectTable.count; }

// The collector's mark pass counter; incremented before each marking.
extern uint32_t g_MarkPass;

// The runner's instances (CInstance, runner/Instance.h) are objects of this kind: CInstance has
// QVObjectBase as its one base, so an instance and its object share one address. The
// interpreter, which sits below the runner, reaches an instance's slots and properties through
// these two conversions.
class CInstance;
inline QVObjectBase* QVObjectBase_OfInstance(CInstance* instance) { return reinterpret_cast<QVObjectBase*>(instance); }
inline CInstance* QVObjectBase_AsInstance(QVObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Marks what a value references: an object, an accessor's function, or, for an array, every
// element (nested arrays included, each record once per pass).
void GC_MarkValue(const RValue* value, uint8_t* marks, int32_t length);
