/*
 * Answers the debugger's inspection requests by reading a request from a DebugReader and writing
 * the game's values to a DebugWriter. Debug_ReadInspection picks the command by number; the
 * commands look up instances, arrays, data structures, buffers or pixels and pass most values
 * through WriteValue. The replies carry no field names, so the order and presence of fields are
 * the format. Watches take another path: their code is patched with this game's ids, verified and
 * run by Debug_EvaluateWatch, while Debug_WatchTick stops one that runs too long.
 */
#include "net/RemoteDebug_Inspect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "data/DS_Table.h"
#include "drawing/Sprite_Class.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Timing.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Table.h"
#include "net/RemoteDebug_Link.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Variable_Physics.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_Object.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Address.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/Debug_Handles.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// Both flags are kept per thread, so setting one on the modal thread leaves the main thread's copy
// as it was. The watch's start time and timeout mark below are shared by the threads.
thread_local bool t_onModalThread = false;
thread_local bool t_inWatch = false;
// When the watch being evaluated started (microseconds), and whether it was stopped for time.
int64_t s_watchStart = 0;
bool s_watchTimedOut = false;
// A watch may run this long before it is stopped.
constexpr int64_t kWatchTimeLimitUs = 1000000;
// Rows, data-structure entries and grid cells one reply carries at most.
constexpr int32_t kArrayRowsPage = 10;
constexpr int32_t kRangePage = 50;
constexpr int32_t kGridCellsPage = 400;
// Sent where a count or size would stand, so the reader can tell something absent from something
// empty.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// The instance the watches run on when no code is paused; made on first use and kept.
CInstance* s_scratch = nullptr;

// The kind is masked first because its upper bits may carry flags. Strings, arrays, objects and
// undefined values count as 0.
double Number(const RValue& v) {
    switch (v.kind & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val;
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: return 0;
    }
}

// Code can also run on objects that are not instances and so have no id; they give 0, the same as
// no object.
int32_t IdOf(const CInstance* instance) {
    if (instance == nullptr || instance->m_objectType != QVObjectBase::TYPE_INSTANCE) return 0;
    return instance->id;
}

// The full kind goes out, flags included, but the masked kind decides what follows: 8 bytes for a
// real, bool, handle, pointer or 64-bit integer, 4 for a 32-bit integer, and nothing for kinds
// such as undefined. The reader must mask the same way to find the next value.
void WriteValue(DebugWriter& out, const RValue& v) {
    out.U32(v.kind);
    switch (v.kind & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL: out.F64(v.val); break;
        case VALUE_STRING: out.String(RValue_GetString(&v) != nullptr ? RValue_GetString(&v) : ""); break;
        case VALUE_ARRAY: out.U64(DebugHandle_OfArray(v.pRefArray)); break;
        case VALUE_OBJECT: out.U64(DebugHandle_OfObject(v.pObj)); break;
        // A raw pointer names nothing the debugger may ask for: it goes out as no handle.
        case VALUE_PTR: out.U64(0); break;
        case VALUE_INT32: out.S32(v.v32); break;
        case VALUE_INT64: out.U64(static_cast<uint64_t>(v.v64)); break;
        default: break;
    }
}

// A counted list: a placeholder now, the count once the entries are written.
class CountedList {
public:
    // The position is taken before the placeholder is written, so it is the placeholder's own
    // offset. Lists may nest, since each one patches only its own place.
    explicit CountedList(DebugWriter& out) : m_out(out), m_at(out.Position()) { out.U32(0); }
    // Patching in the destructor gives the right count on early returns too: a function that
    // leaves before its first entry sends a 0. A copy would patch the same place a second time
    // with its own count, so copying is ruled out.
    ~CountedList() { m_out.PatchU32(m_at, m_count); }
    CountedList(const CountedList&) = delete;
    CountedList& operator=(const CountedList&) = delete;
    void Add() { ++m_count; }

private:
    DebugWriter& m_out;
    size_t m_at;
    uint32_t m_count = 0;
};

// Sends pairs of variable id and value. Unset slots are skipped, so the id is what tells the
// reader which variable it has: with base 200000, slots 0 and 3 go out as 200000 and 200003. A
// disabled view or an object without slots gives an empty list.
void WriteSlots(DebugWriter& out, const QVObjectBase* object, bool enabled, int32_t base, int32_t count) {
    CountedList list(out);
    if (!enabled || object == nullptr || object->m_slots == nullptr) return;
    // The number of known names can differ from the number of slots this object has, so the
    // smaller one bounds the loop.
    const int32_t n = std::min(count, object->m_slotCount);
    for (int32_t j = 0; j < n; ++j) {
        const RValue& v = object->m_slots[j];
        if ((v.kind & VALUE_KIND_MASK) == VALUE_UNSET) continue;
        out.S32(base + j);
        WriteValue(out, v);
        list.Add();
    }
}

void WriteGlobals(DebugWriter& out, bool enabled) {
    QVObjectBase* globals = g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr;
    CountedList list(out);
    if (!enabled || globals == nullptr || globals->m_slots == nullptr) return;
    const int32_t n = std::min(Variable_GlobalNameCount(), globals->m_slotCount);
    for (int32_t j = 0; j < n; ++j) {
        const RValue& v = globals->m_slots[j];
        if ((v.kind & VALUE_KIND_MASK) == VALUE_UNSET) continue;
        out.S32(j);
        WriteValue(out, v);
        list.Add();
    }
}

// Sends only the enumerable properties, by name and not by slot. The value is fetched anew for
// each name and released once written, while the name is reused by the iterator and released after
// the loop.
void WriteObject(DebugWriter& out, QVObjectBase* object) {
    CountedList list(out);
    if (object == nullptr) return;
    JS_PropertyIterator it;
    it.Init(object, PROP_ENUMERABLE);
    RValue name{};
    name.kind = VALUE_UNDEFINED;
    while (it.Next(&name)) {
        const char* text = RValue_GetString(&name);
        RValue value{};
        value.kind = VALUE_UNDEFINED;
        JS_GetOwnProperty(object, &value, text != nullptr ? text : "");
        out.String(text != nullptr ? text : "");
        WriteValue(out, value);
        RValue_Release(&value);
        list.Add();
    }
    RValue_Release(&name);
}

void WriteInstanceList(DebugWriter& out, bool enabled) {
    CountedList list(out);
    if (!enabled || Run_Room == nullptr) return;
    for (const CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
        out.U32(static_cast<uint32_t>(i->id));
        out.U32(static_cast<uint32_t>(i->objectIndex));
        list.Add();
    }
}

void WriteDsCounts(DebugWriter& out) {
    out.U32(static_cast<uint32_t>(g_DsLists.count));
    out.U32(static_cast<uint32_t>(g_DsStacks.count));
    out.U32(static_cast<uint32_t>(g_DsMaps.count));
    out.U32(static_cast<uint32_t>(g_DsQueues.count));
    out.U32(static_cast<uint32_t>(g_DsPriorities.count));
    out.U32(static_cast<uint32_t>(g_DsGrids.count));
}

// A physics variable of the instance's body as a number (0 without a body).
double Physics(CInstance* instance, PhysicsVariable which) {
    if (instance->physics == nullptr || g_PhysicsVariables.get == nullptr) return 0;
    RValue v{};
    // A variable the getter refuses counts as 0, like a missing body, so the caller still writes a
    // field of the usual size.
    if (!g_PhysicsVariables.get(instance, which, ARRAY_INDEX_NONE, &v)) return 0;
    const double d = Number(v);
    RValue_Release(&v);
    return d;
}

// A fixed record: most fields are read by position, so adding, dropping or moving one shifts all
// that follow. Only the variables at the end have a count of their own.
void WriteInstance(DebugWriter& out, CInstance* i) {
    out.U32(static_cast<uint32_t>(i->id));
    out.U32(static_cast<uint32_t>(i->objectIndex));
    for (float f : {i->x, i->y, i->direction, static_cast<float>(i->friction), static_cast<float>(i->gravity),
                    i->gravityDirection, static_cast<float>(i->hspeed), static_cast<float>(i->vspeed), i->speed,
                    i->xprevious, i->yprevious})
        out.F32(f);
    // The step through int32_t keeps a negative index as its bit pattern, so -1 goes out as
    // 0xFFFFFFFF.
    out.U32(static_cast<uint32_t>(static_cast<int32_t>(i->spriteIndex)));
    out.F32(i->imageAlpha);
    out.F32(i->imageAngle);
    out.U32(static_cast<uint32_t>(i->imageBlend));
    out.F32(i->imageIndex);
    out.U32(static_cast<uint32_t>(i->GetImageNumber()));
    out.F32(i->imageSpeed);
    out.F32(i->imageXscale);
    out.F32(i->imageYscale);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) out.U32(static_cast<uint32_t>(i->GetAlarm(a)));
    out.U32(static_cast<uint32_t>(static_cast<int32_t>(i->pathIndex)));
    out.F32(i->pathPosition);
    out.F32(i->pathPositionPrevious);
    out.U32(static_cast<uint32_t>(i->pathEndAction));
    out.F32(i->pathScale);
    out.F32(i->pathSpeed);
    out.F32(i->pathOrientation);
    out.F32(i->xstart);
    out.F32(i->ystart);
    out.U32(i->persistent);
    out.F32(i->depth);
    out.U32(i->visible);
    out.S32(i->maskIndex);
    out.U32(i->solid);
    // The box may be out of date after the instance changed, so it is brought up to date before
    // its four sides are read.
    if (i->bboxDirty) i->Compute_BoundingBox();
    out.S32(i->bboxTop);
    out.S32(i->bboxBottom);
    out.S32(i->bboxLeft);
    out.S32(i->bboxRight);
    const CSprite* sprite = Sprite_Get(i->spriteIndex);
    if (sprite != nullptr) {
        // Size and origin are sent as drawn: a sprite 32 wide at a scale of 2 goes out as 64, and
        // a negative scale gives a negative width. Without a sprite four zeros take their place,
        // so the record keeps its length.
        out.F32(static_cast<float>(sprite->width) * i->imageXscale);
        out.F32(static_cast<float>(sprite->height) * i->imageYscale);
        out.F32(static_cast<float>(sprite->originX) * i->imageXscale);
        out.F32(static_cast<float>(sprite->originY) * i->imageYscale);
    } else {
        for (int k = 0; k < 4; ++k) out.F32(0);
    }
    // The body's 18 fields, each with its own type whether or not there is a body.
    const auto flag = [&](PhysicsVariable v) { out.U32(Physics(i, v) != 0 ? 1u : 0u); };
    const auto real = [&](PhysicsVariable v) { out.F32(static_cast<float>(Physics(i, v))); };
    flag(PHY_ACTIVE);
    flag(PHY_FIXED_ROTATION);
    real(PHY_ROTATION);
    real(PHY_LINEAR_VELOCITY_X);
    real(PHY_LINEAR_VELOCITY_Y);
    real(PHY_SPEED_X);
    real(PHY_SPEED_Y);
    real(PHY_POSITION_X);
    real(PHY_POSITION_Y);
    real(PHY_ANGULAR_VELOCITY);
    flag(PHY_BULLET);
    real(PHY_COM_X);
    real(PHY_COM_Y);
    flag(PHY_DYNAMIC);
    flag(PHY_KINEMATIC);
    real(PHY_INERTIA);
    real(PHY_MASS);
    flag(PHY_SLEEPING);
    out.U32(static_cast<uint32_t>(i->timelineIndex));
    out.U32(i->timelineRunning);
    out.F32(i->timelineSpeed);
    out.F32(i->timelinePosition);
    out.U32(i->timelineLoop);
    WriteSlots(out, i, true, VARIABLE_ID_USER_BASE, Variable_InstanceNameCount());
}

// Writes the arguments of the code now running, then one entry for each saved frame, from the
// innermost call outwards. A disabled view sends the absent mark alone, which differs from a call
// with no arguments.
void WriteCallStack(DebugWriter& out, const VMContext* ctx, bool enabled) {
    if (!enabled) {
        out.U32(kAbsent);
        return;
    }
    const int32_t argc = g_VMArgs != nullptr ? std::max(g_VMArgCount, 0) : 0;
    out.U32(static_cast<uint32_t>(argc));
    for (int32_t a = 0; a < argc; ++a) WriteValue(out, g_VMArgs[a]);
    CountedList frames(out);
    if (ctx == nullptr || ctx->stack == nullptr || ctx->stackStart == nullptr) return;
    // Positions saved in a frame are distances down from the end of the stack block: a stackStart
    // of 256 means the next frame lies at top - 256. The block's end is therefore the base for the
    // addresses below.
    const uint8_t* top = ctx->stack + ctx->stackSize;
    const uint8_t* at = ctx->stackStart;
    for (int32_t depth = 0; depth < ctx->callDepth; ++depth) {
        // The walk follows offsets read from the stack itself, so each frame must lie wholly
        // inside the block before it is loaded. Otherwise the list ends with the frames found so
        // far.
        if (at < ctx->stack || at + sizeof(VMCallFrame) > top) break;
        const VMCallFrame f = VM_Load<VMCallFrame>(at);
        if (f.entry == nullptr) break;
        out.U64(f.entry->code != nullptr ? DebugAddress_Of(f.entry->code, 0) : 0);
        out.U32(static_cast<uint32_t>(f.pc));
        out.U32(static_cast<uint32_t>(IdOf(f.self)));
        out.U32(static_cast<uint32_t>(IdOf(f.other)));
        // The caller's arguments lie at their distance from the top of the block.
        const int32_t n = f.argPosition >= 0 ? std::max(f.argCount, 0) : 0;
        const uint8_t* args = top - f.argPosition;
        // An argument takes 16 bytes. With argPosition 96 and argCount 3 they fill top - 96 to top
        // - 48, which is inside if the block is large enough. If the range leaves the block the
        // frame is still sent, with an argument count of 0.
        const bool inside = n == 0 || (args >= ctx->stack && args + 16 * static_cast<size_t>(n) <= top);
        out.U32(static_cast<uint32_t>(inside ? n : 0));
        for (int32_t a = 0; inside && a < n; ++a) WriteValue(out, VM_Load<RValue>(args + 16 * a));
        WriteSlots(out, f.locals, true, 200000, g_VMLocalsCount);
        frames.Add();
        // A negative start marks the outermost frame, so it is written and then the walk ends.
        if (f.stackStart < 0) break;
        at = top - f.stackStart;
    }
}

void WriteRenderState(DebugWriter& out, bool enabled) {
    if (!enabled) {
        out.U32(0);
        return;
    }
    // The number of words that follow: 32 render states, numbered from 1, and the three words of
    // drawing state. It must change together with them.
    out.U32(35);
    for (int32_t slot = 1; slot <= 32; ++slot) out.U32(static_cast<uint32_t>(g_RenderStateCache.GetRenderState(slot)));
    // The drawing state: the bound surface, the depth of the target stack, and whether a device exists.
    out.U32(static_cast<uint32_t>(Surface_BoundId(0)));
    out.U32(static_cast<uint32_t>(Surface_StackDepth()));
    out.U32(g_pDevice != nullptr ? 1u : 0u);
}

void WriteSurfaces(DebugWriter& out, bool enabled) {
    if (!enabled) {
        out.U32(0);
        return;
    }
    out.U32(static_cast<uint32_t>(g_TextureCount));
    // A texture count of 0 looks the same as a disabled view, and nothing follows in either case.
    if (g_TextureCount < 1) return;
    out.U32(static_cast<uint32_t>(g_ApplicationSurface));
    CountedList list(out);
    for (const int32_t id : Surface_Ids()) {
        out.U32(static_cast<uint32_t>(id));
        list.Add();
    }
}

// Each flag bit fills one section: 1 the instance list, 2 the render state, 4 the surfaces, 8 the
// globals, 16 the locals, 32 the running instance, 64 the call stack. A flags value of 24 asks for
// globals and locals. A cleared bit still writes its section's empty form, so the sections after
// it can be found.
void WriteExecState(DebugWriter& out, int32_t flags) {
    const VMContext* ctx = g_pCurrentExec;
    if (ctx != nullptr) {
        out.U64(ctx->code != nullptr ? DebugAddress_Of(ctx->code, 0) : 0);
        out.U32(static_cast<uint32_t>(ctx->pc));
        out.U32(static_cast<uint32_t>(IdOf(ctx->self)));
        out.U32(static_cast<uint32_t>(IdOf(ctx->other)));
        WriteSlots(out, ctx->locals, (flags & 16) != 0, 200000, g_VMLocalsCount);
        if ((flags & 32) != 0 && ctx->self != nullptr && ctx->self->m_objectType == QVObjectBase::TYPE_INSTANCE) {
            out.U32(1);
            WriteInstance(out, ctx->self);
        } else {
            out.U32(0);
        }
        WriteCallStack(out, ctx, (flags & 64) != 0);
    } else {
        // Stands in place of the code address when no code is current. The pc, ids, locals,
        // instance and call stack are then left out, and the globals come next.
        out.U64(0xFFFFFFFFFFFFFFFFull);
    }
    WriteGlobals(out, (flags & 8) != 0);
    Debug_WriteLog(out);
    WriteDsCounts(out);
    WriteInstanceList(out, (flags & 1) != 0);
    WriteRenderState(out, (flags & 2) != 0);
    WriteSurfaces(out, (flags & 4) != 0);
    Debug_WriteErrorText(out);
}

// The page of a range: u32 total, u32 count; answers the count and moves start to the first.
int32_t RangeHeader(DebugWriter& out, int32_t total, int32_t* start) {
    out.U32(static_cast<uint32_t>(total));
    int32_t count;
    // A negative start asks for the whole structure, which is sent only if it fits one page: 50
    // entries go out, 51 give a count of 0 and the reader must ask by page. With a total of 120,
    // start 100 gives 20 entries and start 120 gives none.
    if (*start < 0) {
        *start = 0;
        count = total <= kRangePage ? total : 0;
    } else {
        count = *start >= total ? 0 : std::min(total - *start, kRangePage);
    }
    out.U32(static_cast<uint32_t>(count));
    return count;
}

// A structure that doesn't exist leaves the switch by break and gets the absent mark at the end;
// the other paths return before it. An unknown kind writes nothing at all.
void WriteDs(DebugWriter& out, uint32_t kind, int32_t id, int32_t start) {
    switch (kind) {
        case 0: {
            CDS_List* list = g_DsLists.Get(id);
            if (list == nullptr) break;
            const int32_t n = RangeHeader(out, list->Size(), &start);
            for (int32_t k = 0; k < n; ++k) WriteValue(out, *list->At(start + k));
            return;
        }
        case 1: {
            CDS_Map* map = g_DsMaps.Get(id);
            if (map == nullptr) break;
            const int32_t size = map->Size();
            const int32_t n = RangeHeader(out, size, &start);
            const DsMapEntry* e = map->FindFirst();
            // A map has no access by position, so the walk goes from the first entry to the page's
            // start. RangeHeader has already turned a negative start into 0.
            for (int32_t k = 0; k < start && e != nullptr; ++k) e = map->FindNext(e->key);
            for (int32_t k = 0; k < n; ++k) {
                if (e == nullptr) {
                    g_pUserConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
                    break;
                }
                WriteValue(out, e->key);
                WriteValue(out, e->value);
                e = map->FindNext(e->key);
            }
            return;
        }
        case 2: {
            CDS_Stack* stack = g_DsStacks.Get(id);
            if (stack == nullptr) break;
            const int32_t size = stack->Size();
            const int32_t n = RangeHeader(out, size, &start);
            // Entry 0 is the top of the stack, which is the last value stored: with 5 values,
            // position 0 reads index 4. SetDs counts the same way.
            for (int32_t k = 0; k < n; ++k) WriteValue(out, stack->Values()[size - 1 - (start + k)]);
            return;
        }
        case 3: {
            CDS_Queue* queue = g_DsQueues.Get(id);
            if (queue == nullptr) break;
            const int32_t n = RangeHeader(out, queue->Size(), &start);
            // The queue's first waiting value lies at Start(), not at index 0 of the store, so
            // positions count from there.
            for (int32_t k = 0; k < n; ++k) WriteValue(out, queue->Values()[queue->Start() + start + k]);
            return;
        }
        case 4: {
            CDS_Priority* priority = g_DsPriorities.Get(id);
            if (priority == nullptr) break;
            const int32_t n = RangeHeader(out, priority->Size(), &start);
            for (int32_t k = 0; k < n; ++k) {
                WriteValue(out, priority->Values()[start + k]);
                const RValue& p = priority->Priorities()[start + k];
                // A priority goes out as a bare 8-byte number without a kind, unlike the value
                // before it. One that isn't numeric is sent as 0.
                out.F64(Number(p));
            }
            return;
        }
        case 5: {
            CDS_Grid* grid = g_DsGrids.Get(id);
            if (grid == nullptr) break;
            const int32_t w = grid->Width(), h = grid->Height();
            out.U32(static_cast<uint32_t>(w));
            out.U32(static_cast<uint32_t>(h));
            int32_t columns;
            // A grid is paged by column, and start is a column number. A negative start sends the
            // whole grid if it has at most 400 cells: 20 by 20 fits, 21 by 20 gives 0 columns.
            // Otherwise one column is sent per request. The product is made in 64 bits so that
            // large sizes can't overflow.
            if (start < 0) {
                start = 0;
                columns = static_cast<int64_t>(w) * h <= kGridCellsPage ? w : 0;
            } else {
                columns = start < w ? 1 : 0;
            }
            out.U32(static_cast<uint32_t>(columns));
            for (int32_t c = 0; c < columns; ++c)
                for (int32_t y = 0; y < h; ++y) WriteValue(out, grid->Cell(start + c, y));
            return;
        }
        default: return;
    }
    out.U32(kAbsent);
}

// Positions mean the same as in WriteDs, so an element can be set by the position at which it was
// shown. Only grids use j, with i as the column. A false answer means that nothing was changed.
bool SetDs(uint32_t kind, int32_t id, int32_t i, int32_t j, const RValue& value) {
    if (i < 0) return false;
    switch (kind) {
        case 0: {
            CDS_List* list = g_DsLists.Get(id);
            RValue* cell = list != nullptr ? list->At(i) : nullptr;
            if (cell == nullptr) return false;
            Ds_Assign(*cell, value);
            return true;
        }
        case 1: {
            CDS_Map* map = g_DsMaps.Get(id);
            if (map == nullptr || i >= map->Size()) return false;
            const DsMapEntry* e = map->FindFirst();
            for (int32_t k = 0; k < i && e != nullptr; ++k) e = map->FindNext(e->key);
            if (e == nullptr) return false;
            // The entry's key belongs to the map, so a copy is handed to Set instead of a
            // reference into the map being changed. The copy is released afterwards.
            RValue key{};
            COPY_RValue(&key, &e->key);
            map->Set(key, value, nullptr);
            RValue_Release(&key);
            return true;
        }
        case 2: {
            CDS_Stack* stack = g_DsStacks.Get(id);
            if (stack == nullptr || i >= stack->Size()) return false;
            Ds_Assign(stack->Values()[stack->Size() - 1 - i], value);
            return true;
        }
        case 3: {
            CDS_Queue* queue = g_DsQueues.Get(id);
            if (queue == nullptr || i >= queue->Size()) return false;
            Ds_Assign(queue->Values()[queue->Start() + i], value);
            return true;
        }
        case 4: {
            CDS_Priority* priority = g_DsPriorities.Get(id);
            if (priority == nullptr || i >= priority->Size()) return false;
            // Only the value changes; its priority stays as it is.
            Ds_Assign(priority->Values()[i], value);
            return true;
        }
        case 5: {
            CDS_Grid* grid = g_DsGrids.Get(id);
            if (grid == nullptr || !grid->InGrid(i, j)) return false;
            grid->DsGrid_SetCell(i, j, value);
            return true;
        }
        default: return false;
    }
}

// 7: instances by id.
void CmdInstance(DebugReader& in, DebugWriter& out) {
    uint32_t n = 0;
    // The count is checked against 4 bytes per id before the reply starts, so a false count can't
    // drive the loop.
    if (!in.U32(&n) || !in.CanHold(n, 4)) return;
    out.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        int32_t id = 0;
        if (!in.S32(&id)) return;
        // The id is repeated in the reply, and one that finds no instance is followed by 0 in
        // place of the record, so answers stay in step with the questions.
        out.U32(static_cast<uint32_t>(id));
        CInstance* instance = Instance_Lookup(id);
        if (instance == nullptr) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        WriteInstance(out, instance);
    }
}

// 8: objects by handle.
void CmdInstances(DebugReader& in, DebugWriter& out) {
    uint32_t n = 0;
    if (!in.U32(&n) || !in.CanHold(n, 8)) return;
    out.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint64_t handle = 0;
        if (!in.U64(&handle)) return;
        out.U64(handle);
        // A handle that no longer names an object gives null and is answered with 0, so the reader
        // may ask with handles from an earlier reply.
        QVObjectBase* object = DebugHandle_Object(handle);
        if (object == nullptr) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        WriteObject(out, object);
    }
}

// 11: the views: the variables while running, the execution state while paused.
void CmdViews(DebugReader& in, DebugWriter& out) {
    int32_t flags = 0;
    if (!in.S32(&flags)) return;
    // The state is read once, so the word sent and the layout chosen below agree even if the pause
    // changes meanwhile.
    const bool paused = g_bDebuggerPaused;
    out.U32(paused ? 1u : 0u);
    if (!paused) {
        WriteGlobals(out, (flags & 8) != 0);
        WriteDsCounts(out);
        WriteInstanceList(out, (flags & 1) != 0);
        return;
    }
    out.U32(Debug_MemoryInUse());
    out.U64(0);
    WriteExecState(out, flags);
}

// 12: arrays by handle, ten rows from a first row.
void CmdArrays(DebugReader& in, DebugWriter& out) {
    uint32_t n = 0;
    if (!in.U32(&n) || !in.CanHold(n, 12)) return;
    out.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint64_t handle = 0;
        int32_t first = 0;
        if (!in.U64(&handle) || !in.S32(&first)) return;
        out.U64(handle);
        RefArray* array = DebugHandle_Array(handle);
        // An unknown handle is answered like an array without rows.
        const int32_t rows = array != nullptr ? std::max(array->rowCount, 0) : 0;
        int32_t count;
        // A negative first row asks for all rows, given only when there are ten or fewer. With 25
        // rows, first 20 gives 5 rows, while -1 gives none but still reports the 25. Rows may
        // differ in length, so each sends its own.
        if (first < 0) {
            first = 0;
            count = rows <= kArrayRowsPage ? rows : 0;
        } else {
            count = first >= rows ? 0 : std::min(rows - first, kArrayRowsPage);
        }
        out.U32(static_cast<uint32_t>(rows));
        out.U32(static_cast<uint32_t>(first));
        out.U32(static_cast<uint32_t>(count));
        for (int32_t r = 0; r < count; ++r) {
            const RefArrayRow& row = array->rows[first + r];
            const int32_t length = row.items != nullptr ? std::max(row.length, 0) : 0;
            out.U32(static_cast<uint32_t>(length));
            for (int32_t c = 0; c < length; ++c) WriteValue(out, row.items[c]);
        }
    }
}

// 13: data-structure ranges.
void CmdDsList(DebugReader& in, DebugWriter& out) {
    uint32_t n = 0;
    if (!in.U32(&n) || !in.CanHold(n, 12)) return;
    out.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t kind = 0, id = 0, start = 0;
        if (!in.U32(&kind) || !in.U32(&id) || !in.U32(&start)) return;
        out.U32(kind);
        out.U32(id);
        // The reply shows a negative start as 0, but WriteDs gets the raw value, since the sign is
        // what asks for the whole structure.
        out.U32(static_cast<int32_t>(start) < 0 ? 0u : start);
        WriteDs(out, kind, static_cast<int32_t>(id), static_cast<int32_t>(start));
    }
}

// 16: a page of bytes of each buffer.
void CmdBuffers(DebugReader& in, DebugWriter& out) {
    int32_t n = 0;
    if (!in.S32(&n) || n < 0 || !in.CanHold(static_cast<uint32_t>(n), 8)) return;
    out.U32(static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        int32_t id = 0;
        uint32_t page = 0;
        if (!in.S32(&id) || !in.U32(&page)) return;
        out.U32(static_cast<uint32_t>(id));
        IBuffer* buffer = Buffer_Get(id);
        if (buffer == nullptr) {
            out.U32(kAbsent);
            continue;
        }
        const int64_t size = std::max(buffer->m_Size, 0);
        // A page past the end falls back to the last one: with 2500 bytes, page 5 would start at
        // 5120, so the offset becomes 2048 and the length 452. The 64-bit product keeps a large
        // page number from wrapping. An empty buffer gives offset 0 and length 0.
        int64_t offset = static_cast<int64_t>(page) * 1024;
        if (offset >= size) offset = size > 0 ? ((size - 1) / 1024) * 1024 : 0;
        const int64_t length = std::clamp<int64_t>(size - offset, 0, 1024);
        out.U32(static_cast<uint32_t>(size));
        out.U32(static_cast<uint32_t>(buffer->m_Kind));
        out.U32(static_cast<uint32_t>(buffer->m_Alignment));
        out.U32(static_cast<uint32_t>(buffer->m_Position));
        out.U32(static_cast<uint32_t>(offset));
        out.U32(static_cast<uint32_t>(length));
        out.Raw(buffer->m_pData + offset, static_cast<size_t>(length));
    }
}

// 17: one element of a data structure set.
void CmdDsContents(DebugReader& in, DebugWriter& out) {
    uint32_t kind = 0, id = 0, index = 0, second = 0, type = 0;
    if (!in.U32(&kind) || !in.U32(&id) || !in.U32(&index) || !in.U32(&second) || !in.U32(&type)) return;
    RValue value{};
    // Type 1 is followed by a string and any other type by an 8-byte number, so those are the only
    // kinds of value that can be set from here.
    if (type == 1) {
        std::string text;
        if (!in.String(&text)) return;
        RValue_InitString(&value, text.c_str());
    } else {
        double d = 0;
        if (!in.F64(&d)) return;
        RValue_InitReal(&value, d);
    }
    const bool set =
        SetDs(kind, static_cast<int32_t>(id), static_cast<int32_t>(index), static_cast<int32_t>(second), value);
    RValue_Release(&value);
    out.U32(set ? 1u : 0u);
}

// 18: the pixels of surfaces and textures.
void CmdSurface(DebugReader& in, DebugWriter& out) {
    int32_t n = 0;
    if (!in.S32(&n) || n < 0 || !in.CanHold(static_cast<uint32_t>(n), 8)) return;
    out.U32(static_cast<uint32_t>(n));
    bool flushed = false;
    for (int32_t k = 0; k < n; ++k) {
        uint32_t id = 0, textureFlag = 0;
        if (!in.U32(&id) || !in.U32(&textureFlag)) return;
        // The device is the main thread's: off it no pixel is read.
        if (g_pDevice == nullptr || t_onModalThread) {
            out.S32(-1);
            continue;
        }
        // A zero flag means the id is a surface, whose texture is looked up; otherwise the id is
        // the texture itself and the surface goes out as -1. A missing surface leaves texture at
        // -1, which fails the test below.
        int32_t texture = static_cast<int32_t>(id), surface = -1;
        if (textureFlag == 0) {
            surface = static_cast<int32_t>(id);
            texture = Surface_Exists(surface) ? Surface_GetTexture(surface) : -1;
        }
        TextureObject* object = texture >= 0 && Texture_Exists(texture) ? Texture_GetObject(texture) : nullptr;
        if (object == nullptr || object->width <= 0 || object->height <= 0) {
            out.S32(-1);
            continue;
        }
        // One flush before the first read is enough for the whole request, and a request without a
        // readable texture causes none.
        if (!flushed) {
            GraphicsFlush();
            flushed = true;
        }
        const int32_t w = object->width, h = object->height;
        uint32_t* pixels =
            surface >= 0 ? Graphics_CaptureTexture(object, 0, 0, w, h) : Graphics_ReadTexturePixels(object, 0, 0, w, h);
        if (pixels == nullptr) {
            out.S32(-1);
            continue;
        }
        out.S32(texture);
        out.S32(surface);
        out.U32(static_cast<uint32_t>(w));
        out.U32(static_cast<uint32_t>(h));
        // A pixel takes 4 bytes, so 64 by 32 gives 8192. The size is worked out in size_t because
        // the product could pass the range of int.
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        out.U32(static_cast<uint32_t>(bytes));
        out.Raw(pixels, bytes);
        // The pixel block belongs to this function once returned, and it is freed as soon as the
        // reply has its bytes.
        MemoryManager::Free(pixels);
    }
}

// The variable id a watch's name stands for: a built-in variable, else an instance or global
// variable of the game; -1 when none.
int32_t WatchVariableId(const std::string& name) {
    const int32_t builtin = BuiltinVariable_Find(name.c_str());
    if (builtin >= 0) return builtin;
    const int32_t instance = Variable_FindInstanceId(name.c_str());
    if (instance >= 0) return instance;
    const int32_t global = Variable_FindGlobalSlot(name.c_str());
    // A global is given the id of its slot plus the base, so slot 3 becomes VARIABLE_ID_USER_BASE
    // + 3.
    return global >= 0 ? VARIABLE_ID_USER_BASE + global : -1;
}

int32_t WatchFunctionId(const std::string& name) {
    int32_t id = -1;
    return Function_Find(name.c_str(), &id) ? id : -1;
}

// A fix-up place: an aligned offset whose word at offset + delta lies inside the code.
bool FixupPlace(uint32_t offset, int32_t delta, uint32_t size, uint32_t* word) {
    // The sum is made in 64 bits: offset 0 with delta -4 becomes -4 and is refused, and an offset
    // near the top of 32 bits can't wrap back into the code. Offset 8 with delta 4 gives byte 12,
    // so word 3.
    const int64_t at = static_cast<int64_t>(offset) + delta;
    if (offset % 4 != 0 || at < 0 || at + 4 > size) return false;
    *word = static_cast<uint32_t>(at / 4);
    return true;
}

// 10: watches.
void CmdWatches(DebugReader& in, DebugWriter& out) {
    uint32_t n = 0;
    if (!in.U32(&n) || !in.CanHold(n, 12)) return;
    out.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t watchId = 0, size = 0;
        std::string text;
        if (!in.U32(&watchId) || !in.String(&text) || !in.U32(&size)) return;
        // The size is checked before the words are allocated, so a false size can't ask for a huge
        // block.
        if (size > kDebugMaxRequestString || size > in.Left()) {
            in.Fail();
            return;
        }
        // The size is rounded up so that 1 to 3 odd bytes still have a word to go to. Such code is
        // read to its end and then marked unsound.
        std::vector<uint32_t> words((size + 3) / 4, 0);
        for (uint32_t b = 0; b < size; ++b) {
            uint8_t byte = 0;
            in.U8(&byte);
            // The bytes are joined with the lowest first, whatever the machine's own order: 01 02
            // 00 00 becomes 0x00000201.
            words[b / 4] |= static_cast<uint32_t>(byte) << (8 * (b % 4));
        }
        // A place outside the code, or not on a word, spoils the watch (it is still read whole).
        bool sound = size % 4 == 0 && size > 0;
        // The two tables share one layout, a name with its places. The first pass holds variables,
        // the second functions.
        for (int pass = 0; pass < 2; ++pass) {
            uint32_t names = 0;
            if (!in.U32(&names) || !in.CanHold(names, 8)) {
                in.Fail();
                return;
            }
            for (uint32_t m = 0; m < names; ++m) {
                std::string name;
                uint32_t places = 0;
                if (!in.String(&name) || !in.U32(&places) || !in.CanHold(places, 4)) {
                    in.Fail();
                    return;
                }
                const int32_t id = pass == 0 ? WatchVariableId(name) : WatchFunctionId(name);
                for (uint32_t p = 0; p < places; ++p) {
                    uint32_t offset = 0, word = 0;
                    if (!in.U32(&offset)) return;
                    // The word to patch is the one after the instruction at offset. An unknown
                    // name or a bad place doesn't end the reading: the rest must still be
                    // consumed, or the next watch would start in the middle of this one.
                    if (!FixupPlace(offset, 4, size, &word) || id < 0) {
                        sound = false;
                        continue;
                    }
                    // A variable's word also holds other bits above or beside the id, so only the
                    // id bits are replaced. A function's word is the id alone and is replaced
                    // whole.
                    if (pass == 0)
                        words[word] = (words[word] & ~VAROP_ID_MASK) | (static_cast<uint32_t>(id) & VAROP_ID_MASK);
                    else
                        words[word] = static_cast<uint32_t>(id);
                }
            }
        }
        uint32_t stringCount = 0;
        if (!in.U32(&stringCount) || !in.CanHold(stringCount, 4)) {
            in.Fail();
            return;
        }
        std::vector<std::string> strings(stringCount);
        for (std::string& s : strings)
            if (!in.String(&s)) return;
        uint32_t places = 0;
        if (!in.U32(&places) || !in.CanHold(places, 4)) {
            in.Fail();
            return;
        }
        // For a string it is the word before the place that is replaced, so offset 12 changes word
        // 2. The second test makes sure that the word at the place itself is inside the code too.
        for (uint32_t p = 0; p < places; ++p) {
            uint32_t offset = 0, word = 0;
            if (!in.U32(&offset)) return;
            if (!FixupPlace(offset, -4, size, &word) || offset + 4 > size) {
                sound = false;
                continue;
            }
            words[word] = 0xC0070000u;
        }
        // These pointers lead into the strings, so the vector of strings must stay unchanged until
        // the watch has run.
        std::vector<const char*> texts;
        texts.reserve(strings.size());
        for (const std::string& s : strings) texts.push_back(s.c_str());
        RValue result{};
        RValue_InitReal(&result, 0);
        if (!sound) {
            RValue_SetString(&result, "Unable to evaluate");
        } else {
            // The VM reads the texts through these globals during the run. The old values are put
            // back before the local vectors go, so no pointer to them is left behind.
            const char* const* savedTexts = g_VMWatchTexts;
            const int32_t savedCount = g_VMWatchTextCount;
            g_VMWatchTexts = texts.data();
            g_VMWatchTextCount = static_cast<int32_t>(texts.size());
            Debug_EvaluateWatch(words.data(), static_cast<int32_t>(size), &result);
            g_VMWatchTexts = savedTexts;
            g_VMWatchTextCount = savedCount;
        }
        // The reply has an entry for an unsound watch as well, with the message as its value, so
        // one bad watch doesn't cost the others their answers.
        out.U32(watchId);
        WriteValue(out, result);
        RValue_Release(&result);
    }
}

}  // namespace

bool Debug_OnModalThread() { return t_onModalThread; }
// Changes only the calling thread's flag, so the modal thread has to set it for itself.
void Debug_SetOnModalThread(bool on) { t_onModalThread = on; }
bool Debug_InWatch() { return t_inWatch; }

// The result must already hold a valid value, since it is released first. Whatever happens, it
// leaves as a value that can be sent: the watch's own, or the text for failure. The caller
// releases it.
void Debug_EvaluateWatch(const uint32_t* words, int32_t size, RValue* result) {
    RValue_Release(result);
    RValue_InitReal(result, 0);
    // Scripts run on the main thread only; nor does a watch run inside another.
    if (t_onModalThread || t_inWatch) {
        RValue_SetString(result, "Unable to evaluate");
        return;
    }
    CCode code("watch", words, size, 0, 0);
    char why[160];
    // The words come from the debugger, so they run only if the verifier accepts them. It also
    // fills in usesLocals, which is why the check comes before the entry is run.
    if (code.code == nullptr || !VM_VerifyCode(code.code, 0, why, sizeof why, &code.usesLocals)) {
        g_pRunnerLog->Output("Debugger: a watch was refused: %s\n", code.code == nullptr ? "no code" : why);
        RValue_SetString(result, "Unable to evaluate");
        return;
    }
    code.checked = 1;
    // The watch borrows self, other and locals from the paused code, so its names mean what they
    // mean there. When nothing is paused it runs on the scratch instance and without locals.
    VMContext* paused = g_pCurrentExec;
    CInstance* self = paused != nullptr ? paused->self : nullptr;
    CInstance* other = paused != nullptr ? paused->other : nullptr;
    QVObjectBase* locals = paused != nullptr ? paused->locals : nullptr;
    if (paused == nullptr) {
        if (s_scratch == nullptr) s_scratch = new CInstance();
        self = other = s_scratch;
    }
    // Errors stop the watch silently; breakpoints and steps do not apply to it, and the link is
    // not polled from inside it.
    const bool savedSuppressed = Error_Suppressed, savedDialogs = Error_DialogsEnabled;
    const bool savedBreak = g_VMBreakRequest;
    const bool savedAttached = g_VMDebuggerAttached;
    Error_Suppressed = true;
    // The debug loop runs the watch: its tick stops one that runs too long.
    g_VMDebuggerAttached = true;
    Error_DialogsEnabled = false;
    // Cleared before the run so that the test afterwards sees a failure of this watch and not an
    // earlier one.
    Error_CodeFailed = false;
    g_VMBreakRequest = false;
    t_inWatch = true;
    s_watchStart = Timing_Time();
    s_watchTimedOut = false;
    VMExec(&code, self, other, result, locals);
    t_inWatch = false;
    g_VMDebuggerAttached = savedAttached;
    g_VMBreakRequest = savedBreak;
    // An error and a timeout end alike: whatever partial result the run left is released and
    // replaced by the text.
    if (Error_CodeFailed || s_watchTimedOut) {
        RValue_Release(result);
        RValue_InitString(result, "Unable to evaluate");
    }
    Error_CodeFailed = false;
    Error_Suppressed = savedSuppressed;
    Error_DialogsEnabled = savedDialogs;
    // Makes the paused code current again whatever the run left here, since the views and the next
    // watch read this pointer.
    g_pCurrentExec = paused;
}

// Does nothing outside a watch or within its first second. The mark is set before the error is
// raised, so Debug_EvaluateWatch discards the result even if there was no context to raise it in.
void Debug_WatchTick() {
    if (!t_inWatch || Timing_Time() - s_watchStart < kWatchTimeLimitUs) return;
    s_watchTimedOut = true;
    if (g_pCurrentExec != nullptr) VM_Error(g_pCurrentExec, "the watch ran too long");
}

// True means only that the number is one of these commands. A command that meets bad input returns
// early and leaves in the reply what it had written by then, so the reader's own state has to show
// the failure.
bool Debug_ReadInspection(int32_t sub, DebugReader& in, DebugWriter& out) {
    switch (sub) {
        case 7: CmdInstance(in, out); return true;
        case 8: CmdInstances(in, out); return true;
        case 10: CmdWatches(in, out); return true;
        case 11: CmdViews(in, out); return true;
        case 12: CmdArrays(in, out); return true;
        case 13: CmdDsList(in, out); return true;
        case 16: CmdBuffers(in, out); return true;
        case 17: CmdDsContents(in, out); return true;
        case 18: CmdSurface(in, out); return true;
        default: return false;
    }
}
