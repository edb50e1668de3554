// Debugger requests from an untrusted client: every request goes through the packet handler with
// its arguments as the input gives them (counts, lengths and batches that run past the end
// included), with no game loaded and no client to answer. A data structure of each kind, a buffer,
// an array and an object exist, the array and the object with handles given out (the first two
// handles), so that the inspection requests and their edits find something; watches run their
// bytecode on the scratch instance.
//
// Input: u8 mode, then the request. Mode bit 0 clear: the input's next u32 is the command and the
// rest its arguments, behind a header whose size is right; set: the rest is the whole packet as
// the client sent it, header included (its size may lie).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz_Quiet.h"
#include "data/Buffer.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "data/DS_Table.h"
#include "net/Network_Protocol.h"
#include "net/RemoteDebug_Link.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/Debug_Handles.h"
#include "vm/Profiler.h"
#include "vm/QVObjectBase.h"

namespace {

template <class T>
void Make(DsTable<T>& table, T* item) {
    table.Store(table.NewIndex(), item);
}

// What the requests read, made once.
void MakeTargets() {
    static bool made = false;
    if (made) return;
    made = true;
    RValue v[3];
    RValue_InitReal(&v[0], 1);
    RValue_InitString(&v[1], "two");
    RValue_InitReal(&v[2], 3);
    auto* list = new CDS_List();
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    auto* priority = new CDS_Priority();
    auto* map = new CDS_Map();
    for (const RValue& x : v) {
        list->Add(x);
        stack->Push(x);
        queue->Enqueue(x);
        priority->Add(x, v[0]);
    }
    map->Add(v[1], v[2]);
    map->Add(v[0], v[1]);
    Make(g_DsLists, list);
    Make(g_DsStacks, stack);
    Make(g_DsQueues, queue);
    Make(g_DsPriorities, priority);
    Make(g_DsMaps, map);
    auto* grid = new CDS_Grid(3, 2);
    grid->DsGrid_SetCell(1, 1, v[1]);
    Make(g_DsGrids, grid);
    Buffer_Create(2100, 1, 1);
    static RValue array;
    array.kind = VALUE_ARRAY;
    array.flags = 0;
    array.pRefArray = RefArray_Create(&array);
    DebugHandle_OfArray(array.pRefArray);
    DebugHandle_OfObject(QVObjectBase::Alloc(2, VALUE_REAL));
    for (RValue& x : v) RValue_Release(&x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    MakeTargets();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::vector<uint8_t> packet;
    if ((mode & 1) == 0) {
        if (size < 4) return 0;
        uint32_t command = 0;
        std::memcpy(&command, data, 4);
        // The commands there are, and a few beyond.
        command %= 24;
        const uint32_t total = static_cast<uint32_t>(size - 4 + net_protocol::kDebugHeaderSize);
        const uint32_t header[4] = {net_protocol::kDebugMagic, net_protocol::kDebugHeaderTag, total, command};
        packet.resize(sizeof header);
        std::memcpy(packet.data(), header, sizeof header);
        packet.insert(packet.end(), data + 4, data + size);
    } else {
        packet.assign(data, data + size);
    }
    std::vector<uint8_t> reply;
    ProcessDebugPacket(nullptr, reply, packet.data(), static_cast<int>(packet.size()));
    // Each request starts from a clean link, with the profiler off (a status may switch it on).
    Breakpoint_Reset();
    VM_DebugEndStep();
    Profiler::SetEnabled(false);
    return 0;
}
