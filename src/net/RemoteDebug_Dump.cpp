// The reply to the debugger's request for the game's structures: every code entry with its words,
// the object types with their handlers, the scripts, the names of built-ins and variables, the
// string table, the rooms' creation code and the time lines. Bytecode addresses are the
// debugger's own (a base per block of code words).
#include "net/RemoteDebug_Dump.h"

#include <cstring>

#include "foundation/Console.h"
#include "net/RemoteDebug_Link.h"
#include "net/Network_Protocol.h"
#include "net/Network_Socket.h"
#include "runner/Event_Class.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "runner/TimeLine_Class.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Address.h"
#include "vm/Script_Main.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// Event types 0 to 10 are walked for each object, so an object's record always holds eleven
// handler lists, empty ones included.
constexpr int32_t kDumpEventTypes = 11;

// Packs four characters with the first in the highest byte: Tag("CODE") gives 0x434F4445. The
// parameter takes an array of exactly five chars, four letters and the closing NUL. The casts
// through uint8_t keep a negative char from spilling set bits into the higher bytes.
uint32_t Tag(const char (&t)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// Gives 0 when there is no entry or the entry has no code block, so callers can pass on what they
// found without testing it.
uint64_t AddressOf(const CCode* code) {
    if (code == nullptr || code->code == nullptr) return 0;
    return DebugAddress_Of(code->code, 0);
}

// The list is walked twice because the count goes out ahead of the entries. An entry without words
// still sends an empty block, so index, name and bytes are present for each one.
void SendCode(DebugWriter& out) {
    uint32_t n = 0;
    for (const CCode* c = g_pFirstCode; c != nullptr; c = c->next) ++n;
    out.U32(n);
    for (const CCode* c = g_pFirstCode; c != nullptr; c = c->next) {
        out.U32(static_cast<uint32_t>(c->index));
        out.String(c->name);
        if (c->code != nullptr && c->code->words != nullptr && c->code->size > 0)
            out.Bytes(c->code->words, static_cast<size_t>(c->code->size));
        else
            out.Bytes(nullptr, 0);
    }
}

// Null and retired objects are left out, so the number is known only at the end: a zero is written
// first and patched at its remembered position. Since the list can have gaps, each object sends
// its own index.
void SendObjects(DebugWriter& out) {
    const size_t countAt = out.Position();
    out.U32(0);
    uint32_t count = 0;
    for (const CObject* o : g_Objects) {
        if (o == nullptr || o->retired) continue;
        ++count;
        out.U32(static_cast<uint32_t>(o->index));
        out.U32(o->flags & 7u);
        out.U32(static_cast<uint32_t>(o->sprite));
        out.U32(static_cast<uint32_t>(o->mask));
        out.U32(static_cast<uint32_t>(o->depth));
        out.U32(static_cast<uint32_t>(o->parent));
        out.String(o->name);
        for (int32_t type = 0; type < kDumpEventTypes; ++type) {
            const ObjectEventTable& list = o->events[type];
            // Handlers are counted before they are written, so this test and the one in the loop
            // below must stay the same, or the reader would take the wrong number of entries.
            // Handlers in slots 0 and 3 go out as the count 2, then entries numbered 0 and 3.
            uint32_t handlers = 0;
            for (const CEvent* e : list)
                if (e != nullptr && e->code != nullptr) ++handlers;
            out.U32(handlers);
            for (size_t sub = 0; sub < list.size(); ++sub) {
                const CEvent* e = list[sub];
                if (e == nullptr || e->code == nullptr) continue;
                out.U32(static_cast<uint32_t>(sub));
                out.U32(static_cast<uint32_t>(e->code->index));
                out.U64(AddressOf(e->code));
                out.String(e->code->name);
            }
        }
    }
    out.PatchU32(countAt, count);
}

// A script without code goes out as index -1 (0xFFFFFFFF) followed directly by its name, so the
// reader must look at the index to know whether an eight-byte address comes next. Missing scripts
// keep their record, which makes the record's position the script's number.
void SendScripts(DebugWriter& out) {
    const int32_t n = Script_Count();
    out.U32(static_cast<uint32_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) {
        const CScript* s = Script_GetByIndex(i);
        const CCode* code = s != nullptr ? s->GetCode() : nullptr;
        const int32_t index = code != nullptr ? code->index : -1;
        out.U32(static_cast<uint32_t>(index));
        if (index >= 0) out.U64(AddressOf(code));
        out.String(Script_GetName(i));
    }
}

void SendFunctions(DebugWriter& out) {
    out.U32(static_cast<uint32_t>(g_BuiltinFunctions.count));
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i) out.String(g_BuiltinFunctions.records[i].name);
    // The built-in variables end at the first record without a name, or at the table's count if
    // none lacks one.
    int32_t named = 0;
    while (named < g_BuiltinVariables.count && g_BuiltinVariables.records[named].name != nullptr) ++named;
    out.U32(static_cast<uint32_t>(named));
    for (int32_t i = 0; i < named; ++i) out.String(g_BuiltinVariables.records[i].name);
    const int32_t globals = Variable_GlobalNameCount();
    out.U32(static_cast<uint32_t>(globals));
    // Globals go out by bare slot number and the instance variables below by slot plus
    // VARIABLE_ID_USER_BASE, although both names are looked up with the base added. WriteGlobals
    // and WriteInstance number the values they send in the same two ways.
    for (int32_t i = 0; i < globals; ++i) {
        out.S32(i);
        out.String(Variable_GetNameInContext(nullptr, -5, VARIABLE_ID_USER_BASE + i));
    }
    const int32_t instances = Variable_InstanceNameCount();
    out.U32(static_cast<uint32_t>(instances));
    for (int32_t i = 0; i < instances; ++i) {
        out.S32(VARIABLE_ID_USER_BASE + i);
        out.String(Variable_GetNameInContext(nullptr, -1, VARIABLE_ID_USER_BASE + i));
    }
    out.U32(0);
    out.U64(kDebugStringTableAddress);
    const int32_t strings = g_CodeGameData.stringCount;
    out.U32(static_cast<uint32_t>(strings > 0 ? strings : 0));
    for (int32_t i = 0; i < strings; ++i) {
        int32_t length = 0;
        const char* text = Code_GetString(i, &length);
        // A string that can't be fetched still takes its place in the list, so the strings after
        // it keep their index.
        if (text == nullptr) {
            out.String(nullptr);
            continue;
        }
        // The table's own length: a text holding a NUL goes up to it.
        std::string copy(text, static_cast<size_t>(length > 0 ? length : 0));
        out.String(copy.c_str());
    }
}

// Missing rooms keep their record too, with an empty instance list. A room without creation code
// sends only 0xFFFFFFFF, with no address after it.
void SendCreationCode(DebugWriter& out) {
    const int32_t rooms = Room_Count();
    out.U32(static_cast<uint32_t>(rooms > 0 ? rooms : 0));
    DebugInstanceNames names;
    int32_t named = 0;
    for (int32_t r = 0; r < rooms; ++r) {
        const CRoom* room = Room_Get(r);
        out.String(Room_GetName(r));
        if (room != nullptr && room->creationCode != nullptr) {
            out.U32(static_cast<uint32_t>(room->creationCode->index));
            out.U64(AddressOf(room->creationCode));
        } else {
            out.U32(0xFFFFFFFFu);
        }
        const size_t countAt = out.Position();
        out.U32(0);
        uint32_t count = 0;
        if (room != nullptr) {
            for (const RoomInstanceEntry& e : room->storedInstances) {
                if (e.id < 0) continue;
                const CCode* code = Code_GetByIndex(e.creationCode);
                if (code == nullptr || code->index == -1) continue;
                out.U32(static_cast<uint32_t>(code->index));
                out.U64(AddressOf(code));
                // One running number over all rooms picks the name, and it advances only for
                // instances that are written. Changing the skip tests above or the room order
                // would shift the later names. With two such instances in room 0 and one in room
                // 1, the last takes name 2.
                out.String(names.Name(named++));
                out.U32(static_cast<uint32_t>(e.id));
                ++count;
            }
        }
        out.PatchU32(countAt, count);
    }
}

void SendTimelines(DebugWriter& out) {
    const int32_t n = TimeLine_Count();
    // Gaps are left out, so the live time lines are counted first, with the same null test as the
    // writing loop.
    uint32_t live = 0;
    for (int32_t i = 0; i < n; ++i)
        if (TimeLine_Get(i) != nullptr) ++live;
    out.U32(live);
    for (int32_t i = 0; i < n; ++i) {
        const CTimeLine* t = TimeLine_Get(i);
        if (t == nullptr) continue;
        out.String(TimeLine_GetName(i));
        const int32_t moments = t->GetMomentCount();
        out.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const CTimeLine::Moment* moment = t->GetMoment(m);
            const CCode* code = nullptr;
            if (moment != nullptr && moment->event != nullptr) code = moment->event->code;
            // The script counts only when the moment's event yields no code. Unlike in the script
            // list, the address is sent in either case, as 0 when no code was found.
            if (code == nullptr && moment != nullptr && moment->script >= 0) {
                const CScript* s = Script_GetByIndex(moment->script);
                if (s != nullptr) code = s->GetCode();
            }
            out.U32(static_cast<uint32_t>(moment != nullptr ? moment->time : 0));
            out.U32(static_cast<uint32_t>(code != nullptr ? code->index : -1));
            out.U64(AddressOf(code));
        }
    }
}

}  // namespace

DebugInstanceNames::DebugInstanceNames() {
    // Each record: u32 byte length, the UTF-8 bytes, zero bytes up to a multiple of 4. A record
    // that runs past the chunk ends the list.
    const uint8_t* p = g_DebugInfo.instanceNames;
    uint64_t left = p != nullptr ? g_DebugInfo.instanceNamesSize : 0;
    for (int32_t i = 0; i < g_DebugInfo.instanceNameCount && left >= 4; ++i) {
        const uint32_t n = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        // The sum is made in 64 bits so that a length near 0xFFFFFFFF can't wrap to 0. A name of 5
        // bytes is padded to 8, so its record takes 12. The loop condition keeps left at 4 or
        // more, so left - 4 can't wrap either.
        const uint64_t padded = (static_cast<uint64_t>(n) + 3) & ~3ull;
        if (padded > left - 4) break;
        m_names.emplace_back(reinterpret_cast<const char*>(p + 4), n);
        p += 4 + padded;
        left -= 4 + padded;
    }
}

// The pointer belongs to the stored string, so it must not be used after this object is gone.
const char* DebugInstanceNames::Name(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= m_names.size()) return nullptr;
    return m_names[static_cast<size_t>(i)].c_str();
}

// Clearing the reply first puts the size field at offset 4. It is written as zero and patched
// last, so the size covers the whole reply, header included. The sections follow in a fixed order,
// each behind its tag.
void Debug_WriteGameStructure(std::vector<uint8_t>& reply) {
    reply.clear();
    DebugWriter out(reply);
    out.U32(net_protocol::kDebugMagic);
    out.U32(0);
    out.U32(2);
    out.U32(Tag("VER_"));
    out.U32(4);
    out.U32(0);
    out.U32(Tag("CODE"));
    SendCode(out);
    out.U32(Tag("OBJ_"));
    SendObjects(out);
    out.U32(Tag("SCRT"));
    SendScripts(out);
    out.U32(Tag("FUNC"));
    SendFunctions(out);
    out.U32(Tag("CCOD"));
    SendCreationCode(out);
    out.U32(Tag("TMLN"));
    SendTimelines(out);
    out.PatchU32(4, static_cast<uint32_t>(reply.size()));
}

void Debug_SendGameStructure(qvSocket* client, std::vector<uint8_t>& reply) {
    Debug_WriteGameStructure(reply);
    g_pRunnerLog->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int>(reply.size()));
    if (client != nullptr) client->Send(reply.data(), static_cast<int>(reply.size()));
}
