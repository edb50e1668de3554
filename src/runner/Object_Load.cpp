// The OBJT chunk: one record per object type with its flags, sprite, depth, parent, mask,
// physics settings and event lists. Every offset and count is checked against the file.
#include <cstring>

#include "foundation/Console.h"
#include "foundation/Console_Lines.h"
#include "runner/Event_Class.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Object_Names.h"
#include "runner/RunnerGameState.h"
#include "vm/RValue.h"

namespace {

uint64_t s_tableSlots = 0;

// The object record, by the format version of the general header: the fixed fields, the physics
// block from version 6 (friction, awake and kinematic from version 9), the shape points, then
// the event type count and the offsets of the event lists, type 0 first.
enum ObjectRecord : uint32_t {
    kName = 0,
    kSprite = 4,
    kVisible = 8,
    kSolid = 12,
    kDepth = 16,
    kPersistent = 20,
    kParent = 24,
    kMask = 28,
    kHeadBefore6 = 32,
    kPhysicsEnabled = 32,
    kSensor = 36,
    kShape = 40,
    kDensity = 44,
    kRestitution = 48,
    kGroup = 52,
    kLinearDamping = 56,
    kAngularDamping = 60,
    kPointCount = 64,
    kHeadBefore9 = 68,
    kFriction = 68,
    kAwake = 72,
    kKinematic = 76,
    kHeadFrom9 = 80,
};
// An event entry: the sub-event number, followed directly by the event record.
enum EventEntry : uint32_t { kSubEvent = 0, kEventRecord = 4 };

uint32_t HeadSize(uint8_t version) { return version >= 9 ? kHeadFrom9 : version >= 6 ? kHeadBefore9 : kHeadBefore6; }

// The fixed fields of a record, taken out of the file at once: the record was checked to hold
// them, and the fields are then read without a check each.
struct ObjectHead {
    uint32_t words[kHeadFrom9 / 4];
    uint32_t U32(uint32_t field) const { return words[field / 4]; }
    int32_t I32(uint32_t field) const { return static_cast<int32_t>(words[field / 4]); }
    float F32(uint32_t field) const {
        float v;
        std::memcpy(&v, &words[field / 4], 4);
        return v;
    }
    bool Flag(uint32_t field) const { return words[field / 4] != 0; }
};

void ReadPhysics(const ObjectHead& r, uint8_t version, CObject* o) {
    o->physicsEnabled = r.Flag(kPhysicsEnabled);
    o->physicsSensor = r.Flag(kSensor);
    o->physicsShape = r.I32(kShape);
    o->density = r.F32(kDensity);
    o->restitution = r.F32(kRestitution);
    o->physicsGroup = r.I32(kGroup);
    o->linearDamping = r.F32(kLinearDamping);
    o->angularDamping = r.F32(kAngularDamping);
    if (version >= 9) {
        o->friction = r.F32(kFriction);
        o->awake = r.Flag(kAwake);
        o->kinematic = r.Flag(kKinematic);
    } else {
        o->friction = 0.2f;
        o->awake = 1;
        o->kinematic = 0;
    }
}

// One event list: its entries' handlers go into the object's table of that type.
bool LoadEventList(const CChunkReader& chunk, const CFileRecord& lists, int32_t type, CObject* o) {
    CFileRecord offsets, entry;
    uint32_t count = 0;
    if (!chunk.List(lists, 4ull * static_cast<uint32_t>(type), "event list", offsets, count)) return false;
    // The table is sized by the highest sub-event, taken in a first pass over the entries that
    // the second will reach: it stops where an entry cannot be read or would take the tables
    // past their limit, the entry at which the second pass reports the fault.
    // Nothing is reported here.
    const CGameFileReader& file = chunk.File();
    uint64_t slots = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = offsets.U32(4ull * k);
        if (!file.InFile(at, kEventRecord)) break;
        int32_t number = 0;
        std::memcpy(&number, file.Base() + at + kSubEvent, 4);
        if (number < 0 || s_tableSlots + static_cast<uint64_t>(number) + 1 > OBJECT_TABLE_SLOT_LIMIT) break;
        if (static_cast<uint64_t>(number) + 1 > slots) slots = static_cast<uint64_t>(number) + 1;
    }
    ObjectEventTable& table = o->events[type];
    uint64_t room = table.count;
    if (slots > room) {
        const uint32_t kept = Object_KeepTable(static_cast<uint32_t>(slots));
        if (table.count > 0)
            std::memcpy(static_cast<void*>(g_ObjectEventSlots + kept), table.Slots(), sizeof(CEvent*) * table.count);
        table.first = kept;
        room = slots;
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (!chunk.Follow(offsets, 4ull * k, kEventRecord, "event entry", entry)) return false;
        const int32_t number = entry.I32(kSubEvent);
        // Any sub-event loads (one beyond the dispatch lists is still reached by
        // event_perform, a collision with an object made later by object_add); only a
        // negative one, which no table slot can hold, is refused.
        if (number < 0) return chunk.FailAt(entry.At(kSubEvent), "event sub-event number %d is negative", number);
        if (table.count <= static_cast<uint32_t>(number)) {
            // The tables are sized by their highest sub-event: a file that would make them
            // larger in total than a sane game needs is refused rather than allocated.
            s_tableSlots += static_cast<uint64_t>(number) + 1 - table.count;
            if (s_tableSlots > OBJECT_TABLE_SLOT_LIMIT || static_cast<uint64_t>(number) >= room)
                return chunk.FailAt(entry.At(kSubEvent), "object event tables are too large");
            table.count = static_cast<uint32_t>(number) + 1;
            o->eventTypes = static_cast<uint16_t>(o->eventTypes | 1u << type);
        }
        CEvent*& slot = table.Slots()[static_cast<size_t>(number)];
        if (slot == nullptr) slot = new CEvent();
        if (!slot->Load(chunk, entry.At(kEventRecord))) return false;
    }
    return true;
}

// The object whose record's offset is stored at `slot` of the chunk's table.
bool LoadObject(const CChunkReader& chunk, uint32_t slot, CObject* o) {
    const uint8_t version = g_GameHeader.version;
    const uint32_t headSize = HeadSize(version);
    CFileRecord r;
    if (!chunk.Follow(chunk.Payload(), slot, headSize, "object record", r)) return false;
    ObjectHead head{};
    std::memcpy(head.words, r.Bytes(0, headSize), headSize);
    const char* name = nullptr;
    if (!chunk.Text(r, kName, &name, "object name")) return false;
    if (name != nullptr && *name != '\0') o->name = Object_KeepName(name);
    uint32_t sprite = head.U32(kSprite);
    // Bit 31 is not part of the index unless bits 28-30 say otherwise.
    if ((sprite & 0x70000000u) == 0) sprite &= 0x7FFFFFFFu;
    o->sprite = static_cast<int32_t>(sprite);
    o->flags = (head.Flag(kVisible) ? OBJECT_FLAG_VISIBLE : 0) | (head.Flag(kSolid) ? OBJECT_FLAG_SOLID : 0) |
               (head.Flag(kPersistent) ? OBJECT_FLAG_PERSISTENT : 0);
    o->depth = head.I32(kDepth);
    o->parent = head.I32(kParent);
    o->mask = head.I32(kMask);

    const CGameFileReader& file = chunk.File();
    uint64_t next = r.At(kHeadBefore6);
    o->physicsEnabled = 0;
    o->points.clear();
    if (version >= 6) {
        ReadPhysics(head, version, o);
        next = r.At(headSize);
        // Most objects have no shape points.
        if (head.I32(kPointCount) != 0) {
            CFileRecord points;
            if (!chunk.Array(r, kPointCount, next, 8, "object shape points", points)) return false;
            o->points.resize(2 * static_cast<size_t>(head.I32(kPointCount)));
            std::memcpy(o->points.data(), points.Bytes(0, points.Size()), points.Size());
            next = points.At(points.Size());
        }
    }

    CFileRecord types;
    if (!chunk.Record(next, 4, "object event type count", types)) return false;
    const int32_t typeCount = types.I32(0);
    if (typeCount > EVENT_TYPE_COUNT)
        return chunk.FailAt(next, "object event type count %d is not 0 to %d", typeCount, EVENT_TYPE_COUNT);
    CFileRecord lists;
    if (!chunk.Array(types, 0, next + 4, 4, "object event lists", lists)) return false;
    // Most objects handle a few of the event types: the lists of the others are passed over
    // here, an absent one (offset 0) or an empty one, and only the rest are read in full.
    uint32_t listAt[EVENT_TYPE_COUNT];
    std::memcpy(listAt, lists.Bytes(0, lists.Size()), lists.Size());
    const uint8_t* const base = file.Base();
    const uint64_t lastCount = file.Size() >= 4 ? file.Size() - 4 : 0;
    for (int32_t t = 0; t < typeCount; ++t) {
        const uint32_t at = listAt[t];
        if (at == 0) continue;
        uint32_t entries = 1;
        if (at <= lastCount) std::memcpy(&entries, base + at, 4);
        if (entries == 0) continue;
        if (!LoadEventList(chunk, lists, t, o)) return false;
    }
    return true;
}

}  // namespace

void Object_Init() {
    Object_FreeAll();
}

bool Object_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!r.U32(0, count, "object count")) return false;
    if (!r.Has(4, 4ull * count) || count > static_cast<uint32_t>(OBJECT_INDEX_LIMIT))
        return r.Fail(0, "object count %u does not fit the chunk", count);
    Object_FreeAll();
    s_tableSlots = 0;
    g_ObjectCount = static_cast<int32_t>(count);
    g_Objects.assign(count, nullptr);
    Object_ReserveLoaded(count);
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < count; ++i) {
        // A zero offset leaves the index without an object.
        if (table.U32(4ull + 4ull * i) == 0) continue;
        CObject* o = Object_NewLoaded(static_cast<int32_t>(i));
        g_Objects[i] = o;
        if (!LoadObject(r, 4 + 4 * i, o)) {
            Object_FreeAll();
            return false;
        }
    }
    // A cycle of parents is the fault of the record where it closes.
    const int32_t cycle = Object_FindParentCycle();
    if (cycle >= 0) {
        const CObject* o = g_Objects[static_cast<size_t>(cycle)];
        r.FailAt(static_cast<uint64_t>(table.U32(4ull + 4ull * static_cast<uint32_t>(cycle))) + kParent,
                 "object %d (%s) is its own ancestor: the parent chain forms a cycle", cycle,
                 o->name != nullptr ? o->name : "");
        Object_FreeAll();
        return false;
    }
    return Object_ResolveParents();
}

bool Object_Prepare() {
    g_pRunnerLog->Output("Preparing %d objects:\n", g_ObjectCount);
    // A line for each object, left out when nothing would keep it.
    const bool listed = Console_KeepsLines(g_pRunnerLog);
    for (size_t i = 0; i < g_Objects.size(); ++i) {
        Object_PrefetchAhead(i);
        CObject* o = g_Objects[i];
        if (o == nullptr) continue;
        if (listed) g_pRunnerLog->Output("\tObjects %d: %s\n", o->index, o->name != nullptr ? o->name : "");
        g_RunnerGameState.eventObject = o->index;
        for (uint32_t types = o->eventTypes; types != 0; types &= types - 1)
            for (CEvent* e : o->events[__builtin_ctz(types)])
                if (e != nullptr && !e->Compile()) return false;
    }
    return Object_ResolveParents();
}
