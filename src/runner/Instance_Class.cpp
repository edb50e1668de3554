#include "runner/Instance.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "foundation/MemoryBudget.h"
#include "foundation/RecordPool.h"
#include "vm/Code_Error.h"
#include "host/Host_HeapPages.h"
#include "host/Host_Memory.h"
#include "runner/Instance_List.h"
#include "runner/Instance_Skeleton.h"
#include "runner/Object_Class.h"
#include "runner/Sprite_Shape.h"
#include "runner/Variable_Host.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_List.h"

PtrArray g_DepthChangedInstances = {0, nullptr, 0};
PtrArray ChangedObjectInstances = {0, nullptr, 0};
PtrArray ActivationChangedInstances = {0, nullptr, 0};
uint64_t g_InstanceMotionSerial = 0;
uint64_t g_InstanceSpriteSerial = 0;

namespace {

// The pending bit of the depth changes: the one list an object's index does not look through.
constexpr uint8_t kDepthPending = 2;

// The bit of CInstance::pendingLists that stands for a per-phase list (0: none of them).
uint8_t PendingBit(const PtrArray* list) {
    if (list == &ChangedObjectInstances) return 1;
    if (list == &g_DepthChangedInstances) return kDepthPending;
    if (list == &ActivationChangedInstances) return 4;
    return 0;
}

}  // namespace

void Instance_SetMarked(CInstance* instance, uint8_t on) {
    Variable_InstanceIdsChanged();
    if (on != 0) {
        ++g_InstanceMarkSerial;
        InstanceList_NoteMarked(instance);
    } else if (instance->marked) {
        InstanceList_MarkedGone();
    }
    instance->marked.value = on;
    ObjectInstanceList_NoteStamp(instance);
}

void Instance_SetDeactivated(CInstance* instance, uint8_t on) {
    Variable_InstanceIdsChanged();
    instance->deactivated.value = on;
    ObjectInstanceList_NoteStamp(instance);
}

void Instance_AddPending(PtrArray* list, CInstance* instance) {
    const uint8_t bit = PendingBit(list);
    // An object's index reaches the instances of the object and of the activation lists.
    if (bit != kDepthPending) Variable_InstanceIdsChanged();
    if (bit == 0) {
        PtrArray_AddUnique(list, instance);
        return;
    }
    // The instance knows whether the list holds it already: no search of the list.
    if ((instance->pendingLists & bit) != 0) return;
    instance->pendingLists |= bit;
    if (list->count >= list->capacity || list->items == nullptr) {
        // One step of the list's own growth: a search that finds nothing appends.
        PtrArray_AddUnique(list, instance);
        return;
    }
    list->items[list->count++] = instance;
}

void Instance_ClearPending(PtrArray* list) {
    const uint8_t bit = PendingBit(list);
    if (bit != kDepthPending && list->count > 0) Variable_InstanceIdsChanged();
    for (int32_t k = 0; k < list->count; ++k)
        static_cast<CInstance*>(list->items[k])->pendingLists &= static_cast<uint8_t>(~bit);
    list->count = 0;
}

void Instance_DropPending(CInstance* instance) {
    if (instance->pendingLists == 0) return;
    if ((instance->pendingLists & ~kDepthPending) != 0) Variable_InstanceIdsChanged();
    PtrArray* lists[] = {&ChangedObjectInstances, &g_DepthChangedInstances, &ActivationChangedInstances};
    for (PtrArray* a : lists) {
        if ((instance->pendingLists & PendingBit(a)) == 0) continue;
        int32_t kept = 0;
        for (int32_t i = 0; i < a->count; ++i)
            if (a->items[i] != instance) a->items[kept++] = a->items[i];
        a->count = kept;
    }
    instance->pendingLists = 0;
}

namespace {

using AlarmPool = CRecordPool<sizeof(InstanceAlarms), alignof(InstanceAlarms), 256>;

// A block of alarms, every one -1.
InstanceAlarms* NewAlarms() {
    auto* block = static_cast<InstanceAlarms*>(AlarmPool::Take(sizeof(InstanceAlarms)));
    for (int32_t& count : block->counts) count = -1;
    return block;
}

// Blocks of instance records (kInstancesPerBlock in the first ones), taken from the system as
// the game needs them and kept for the run; freed records wait in a list for the next instance.
// Under the address sanitizer every instance has its own allocation, so that use after deletion
// is still caught.
constexpr bool kPooled = KORVANE_RECORD_POOL != 0;
constexpr size_t kInstancesPerBlock = 256;
// Records start on a cache line, so that the fields a pass over every instance reads (grouped
// in one line of the record) cost one line per instance.
constexpr size_t kLine = 64;
constexpr size_t kStride = (sizeof(CInstance) + kLine - 1) / kLine * kLine;
static_assert(alignof(CInstance) <= kLine);
// The hot line of the record (from x to timelineRunning) starts a line of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, x) % kLine == 0 && offsetof(CInstance, timelineRunning) < offsetof(CInstance, x) + kLine,
              "the fields of the per-step passes share one cache line");
// The line after it holds what a destroy reads and writes beyond the hot line.
static_assert(offsetof(CInstance, stamp) == offsetof(CInstance, x) + kLine &&
                  offsetof(CInstance, objectIndex) < offsetof(CInstance, stamp) + kLine,
              "the fields of the dispatch, the lists and a destroy share the line after the hot one");
// Six lines, no more: a seventh costs every pass, and every instance made or removed, a line.
static_assert(kStride == 6 * kLine, "an instance record fills six cache lines");
#pragma GCC diagnostic pop

struct FreeRecord {
    FreeRecord* next;
};
FreeRecord* s_freeRecords = nullptr;
// The untouched rest of the newest block, handed out in order: instances made one after
// another lie side by side.
char* s_blockNext = nullptr;
char* s_blockEnd = nullptr;
size_t s_pooledRecords = 0;

// Takes a block for as many records as the pool holds already (kInstancesPerBlock at least), so
// that a room of many instances lies in a few large blocks; those get huge pages, and the
// passes over every instance do not miss the TLB at every few instances.
void NewBlock() {
    const size_t count = s_pooledRecords > kInstancesPerBlock ? s_pooledRecords : kInstancesPerBlock;
    const size_t bytes = count * kStride;
    char* block;
    if (bytes >= kHostLargeBlock) {
        void* raw = Host_AllocateLarge(bytes + kLine, false);
        if (raw == nullptr) throw std::bad_alloc();
        block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kLine - 1) & ~uintptr_t(kLine - 1));
    } else {
        block = static_cast<char*>(::operator new(bytes, std::align_val_t(kLine)));
        Host_HeapPagesAdvise();
    }
    s_blockNext = block;
    s_blockEnd = block + bytes;
    s_pooledRecords += count;
}

}  // namespace

void* CInstance::operator new(size_t size) {
    if (!kPooled || size != sizeof(CInstance)) return ::operator new(size);
    if (s_freeRecords != nullptr) {
        FreeRecord* r = s_freeRecords;
        s_freeRecords = r->next;
        // Records come back in the order their instances went, spread over the blocks: the next
        // one is asked for now, while this one is made, so that making it does not wait for
        // each of its lines in turn.
        if (const char* next = reinterpret_cast<const char*>(s_freeRecords))
            for (size_t line = 0; line < kStride; line += kLine) __builtin_prefetch(next + line, 1);
        return r;
    }
    if (s_blockNext == s_blockEnd) NewBlock();
    void* r = s_blockNext;
    s_blockNext += kStride;
    return r;
}

void CInstance::operator delete(void* block, size_t size) {
    if (block == nullptr) return;
    if (!kPooled || size != sizeof(CInstance)) {
        ::operator delete(block);
        return;
    }
    auto* r = static_cast<FreeRecord*>(block);
    r->next = s_freeRecords;
    s_freeRecords = r;
}

CInstance::CInstance() : QVObjectBase(0, VALUE_UNSET) {
    m_objectType = TYPE_INSTANCE;
    MemoryBudget_Charge(Instance_BudgetBytes());
}

// A fixed figure, whatever the record's layout: the same number of instances fits a budget
// from one build to the next.
int64_t Instance_BudgetBytes() { return 648; }

bool Instance_BudgetHasRoom() { return MemoryBudget_Fits(Instance_BudgetBytes()); }

void Instance_ReportBudgetFull(const char* name) {
    char message[160];
    std::snprintf(message, sizeof message, "%s: out of memory (the memory budget of %lld bytes is full)", name,
                  static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

CInstance::~CInstance() {
    // Nothing may keep a deleted instance: the per-phase lists, and an object list that the
    // usual removal did not reach (that of an object deleted meanwhile), let go of it here.
    if (pendingLists != 0) Instance_DropPending(this);
    if (objectNodes != nullptr) ObjectInstanceList_RemoveEverywhere(this);
    Instance_FreeSkeleton(this);
    delete m_properties;
    m_properties = nullptr;
    AlarmPool::Give(alarmBlock, sizeof(InstanceAlarms));
    alarmBlock = nullptr;
    MemoryBudget_Give(Instance_BudgetBytes());
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
    if (i < 0 || i >= INSTANCE_ALARM_COUNT) return;
    if (alarmBlock == nullptr) {
        // No block reads as every alarm -1.
        if (value == -1) return;
        alarmBlock = NewAlarms();
    }
    alarmBlock->counts[i] = value;
}

void CInstance::SetAlarms(const InstanceAlarms* from) {
    if (from == nullptr) {
        AlarmPool::Give(alarmBlock, sizeof(InstanceAlarms));
        alarmBlock = nullptr;
        return;
    }
    if (alarmBlock == nullptr) alarmBlock = NewAlarms();
    *alarmBlock = *from;
}


static float Clamp01(float value) {
    if (!(value >= 0.0f)) return 0.0f;  // NaN too
    return value > 1.0f ? 1.0f : value;
}

void CInstance::SetPathPosition(float value) {
    TakeStepStarts();
    pathPosition = Clamp01(value);
}
void CInstance::SetPathPositionPrevious(float value) {
    TakeStepStarts();
    pathPositionPrevious = Clamp01(value);
}
void CInstance::SetPathSpeed(float value) { pathSpeed = value; }

void CInstance::SetSpriteIndex(int32_t index) {
    TakeStepStarts();
    spriteIndex = index;
    // A sprite that exists replaces the skeleton state (a skeleton sprite makes a new one at
    // once); one that does not leaves it.
    SpriteShape shape;
    if (Sprite_GetShape(index, &shape)) {
        Instance_FreeSkeleton(this);
        Instance_GetSkeleton(this);
    }
    // A sprite that does not exist has no frames, so any image index from 0 up starts again
    // (an index of +0, that of every new instance, stays as it is: no frame count needed).
    if (std::bit_cast<uint32_t>(imageIndex) != 0) {
        const int32_t frames = GetImageNumber();
        if (std::trunc(imageIndex) >= static_cast<float>(frames)) imageIndex = 0.0f;
    }
    bboxDirty = 1;
}

void CInstance::SetMaskIndex(int32_t index) {
    if (maskIndex != index) bboxDirty = 1;
    maskIndex = index;
}

void CInstance::SetImageScaleX(float value) {
    if (imageXscale != value) bboxDirty = 1;
    imageXscale = value;
}

void CInstance::SetImageScaleY(float value) {
    if (imageYscale != value) bboxDirty = 1;
    imageYscale = value;
}

void CInstance::SetImageAngle(float value) {
    if (imageAngle != value) bboxDirty = 1;
    imageAngle = value;
}
