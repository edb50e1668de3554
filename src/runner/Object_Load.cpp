// The OBJT chunk: one record per object type with its flags, sprite, depth, parent, mask,
// physics settings and event lists. Every offset and count is checked against the file.
#include <cstring>

#include "foundation/Console.h"
#include "runner/Event_Class.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/RunnerGameState.h"
#include "vm/RValue.h"

namespace {

constexpr uint64_t kTableSlotLimit = 16u * 1024u * 1024u;
uint64_t s_tableSlots = 0;

bool Fail(uint64_t at, const char* what) {
    GameFile_SetError("OBJT", at, "%s", what);
    return false;
}

bool LoadObject(const CGameFileReader& file, uint32_t at, CObject* o) {
    int32_t words[8];
    for (int i = 0; i < 8; ++i)
        if (!file.ReadI32(at + 4ull * i, words[i])) return Fail(at, "object record lies outside the file");
    uint32_t nameOffset = static_cast<uint32_t>(words[0]);
    const char* name = nameOffset != 0 ? file.Text(nameOffset) : nullptr;
    if (nameOffset != 0 && name == nullptr) return Fail(at, "object name is not a text inside the file");
    if (name != nullptr && *name != '\0') o->name = VM_StrDup(name);
    int32_t sprite = words[1];
    // Bit 31 is not part of the index unless bits 28-30 say otherwise.
    if ((static_cast<uint32_t>(sprite) & 0x70000000u) == 0) sprite = static_cast<int32_t>(static_cast<uint32_t>(sprite) & 0x7FFFFFFFu);
    o->sprite = sprite;
    o->flags = (words[2] != 0 ? OBJECT_FLAG_VISIBLE : 0) | (words[3] != 0 ? OBJECT_FLAG_SOLID : 0) |
               (words[5] != 0 ? OBJECT_FLAG_PERSISTENT : 0);
    o->depth = words[4];
    o->parent = words[6];
    o->mask = words[7];

    const uint8_t version = g_GameHeader.version;
    uint64_t next = at + 32;
    if (version >= 6) {
        int32_t p[12];
        for (int i = 0; i < 12; ++i)
            if (!file.ReadI32(at + 32ull + 4ull * i, p[i])) return Fail(at, "object physics block lies outside the file");
        auto asFloat = [](int32_t bits) {
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        };
        o->physicsEnabled = p[0] != 0;
        o->physicsSensor = p[1] != 0;
        o->physicsShape = p[2];
        o->density = asFloat(p[3]);
        o->restitution = asFloat(p[4]);
        o->physicsGroup = p[5];
        o->linearDamping = asFloat(p[6]);
        o->angularDamping = asFloat(p[7]);
        const int32_t pointCount = p[8];
        uint64_t pointsAt;
        if (version >= 9) {
            int32_t more[3];
            for (int i = 0; i < 3; ++i)
                if (!file.ReadI32(at + 68ull + 4ull * i, more[i])) return Fail(at, "object physics block lies outside the file");
            o->friction = asFloat(more[0]);
            o->awake = more[1] != 0;
            o->kinematic = more[2] != 0;
            pointsAt = at + 80;
        } else {
            o->friction = 0.2f;
            o->awake = 1;
            o->kinematic = 0;
            pointsAt = at + 68;
        }
        if (pointCount < 0 || !file.InFile(pointsAt, 8ull * static_cast<uint64_t>(pointCount)))
            return Fail(at + 64, "object shape points lie outside the file");
        o->points.resize(2 * static_cast<size_t>(pointCount));
        if (pointCount > 0) std::memcpy(o->points.data(), file.Base() + pointsAt, 8 * static_cast<size_t>(pointCount));
        next = pointsAt + 8ull * static_cast<uint64_t>(pointCount);
    } else {
        o->physicsEnabled = 0;
        o->points.clear();
    }

    int32_t typeCount = 0;
    if (!file.ReadI32(next, typeCount)) return Fail(next, "object event type count lies outside the file");
    if (typeCount < 0 || typeCount > EVENT_TYPE_COUNT) return Fail(next, "object event type count is not 0 to 12");
    for (int32_t t = 0; t < typeCount; ++t) {
        uint32_t listAt = 0, count = 0;
        if (!file.ReadU32(next + 4 + 4ull * t, listAt)) return Fail(next, "object event list offset lies outside the file");
        if (listAt == 0) continue;
        if (!file.ReadU32(listAt, count) || !file.InFile(listAt + 4ull, 4ull * count))
            return Fail(listAt, "object event list lies outside the file");
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t entryAt = 0;
            int32_t number = 0;
            file.ReadU32(listAt + 4ull + 4ull * k, entryAt);
            if (!file.ReadI32(entryAt, number)) return Fail(listAt, "object event entry lies outside the file");
            // Any sub-event loads (one beyond the dispatch lists is still reached by
            // event_perform, a collision with an object made later by object_add); only a
            // negative one, which no table slot can hold, is refused.
            if (number < 0) return Fail(entryAt, "object event sub-event number is negative");
            std::vector<CEvent*>& table = o->events[t];
            if (table.size() <= static_cast<size_t>(number)) {
                // The tables are sized by their highest sub-event: a file that would make them
                // larger in total than a sane game needs is refused rather than allocated.
                s_tableSlots += static_cast<uint64_t>(number) + 1 - table.size();
                if (s_tableSlots > kTableSlotLimit) return Fail(entryAt, "object event tables are too large");
                table.resize(static_cast<size_t>(number) + 1, nullptr);
            }
            CEvent*& slot = table[static_cast<size_t>(number)];
            if (slot == nullptr) slot = new CEvent();
            if (!slot->Load(file, entryAt + 4)) return Fail(entryAt, "object event record lies outside the file");
        }
    }
    return true;
}

}  // namespace

void Object_Init() {
    Object_FreeAll();
    GameFile_SetChunkLoader("OBJT", Object_Load);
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
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        r.U32(4 + 4 * i, at, "object offset");
        if (at == 0) continue;
        CObject* o = new CObject(static_cast<int32_t>(i));
        g_Objects[i] = o;
        if (!LoadObject(file, at, o)) {
            Object_FreeAll();
            return false;
        }
    }
    if (!Object_ResolveParents()) {
        Object_FreeAll();
        return false;
    }
    return true;
}

bool Object_Prepare() {
    g_pRunnerLog->Output("Preparing %d objects:\n", g_ObjectCount);
    for (CObject* o : g_Objects) {
        if (o == nullptr) continue;
        g_pRunnerLog->Output("\tObjects %d: %s\n", o->index, o->name != nullptr ? o->name : "");
        g_RunnerGameState.eventObject = o->index;
        for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t)
            for (CEvent* e : o->events[t])
                if (e != nullptr && !e->Compile()) return false;
    }
    return Object_ResolveParents();
}
