#include "runner/Instance.h"

#include <cmath>

#include "foundation/RecordPool.h"
#include "runner/Variable_Host.h"
#include "vm/Variable_List.h"

PtrArray g_DepthChangedInstances = {0, nullptr, 0};
PtrArray ChangedObjectInstances = {0, nullptr, 0};
PtrArray ActivationChangedInstances = {0, nullptr, 0};


namespace {
// Instances come from blocks of this many records, kept for reuse.
using InstancePool = CRecordPool<sizeof(CInstance), alignof(CInstance), 256>;
}  // namespace

void* CInstance::operator new(size_t size) { return InstancePool::Take(size); }

void CInstance::operator delete(void* block, size_t size) { InstancePool::Give(block, size); }

CInstance::CInstance() : QVObjectBase(0, VALUE_UNSET) {
    m_objectType = TYPE_INSTANCE;
    m_properties = new CVariableList();
    for (int32_t& alarm : alarms) alarm = -1;
}

CInstance::~CInstance() {
    delete m_properties;
    m_properties = nullptr;
}

int32_t CInstance::GetAlarm(int32_t i) const {
    return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? alarms[i] : -1;
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
    if (i >= 0 && i < INSTANCE_ALARM_COUNT) alarms[i] = value;
}


static float Clamp01(float value) {
    if (!(value >= 0.0f)) return 0.0f;  // NaN too
    return value > 1.0f ? 1.0f : value;
}

void CInstance::SetPathPosition(float value) { pathPosition = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) { pathPositionPrevious = Clamp01(value); }
void CInstance::SetPathSpeed(float value) { pathSpeed = value; }

void CInstance::SetPosition(float newX, float newY) {
    if (x != newX || y != newY) bboxDirty = 1;
    x = newX;
    y = newY;
}

void CInstance::SetSpriteIndex(int32_t index) {
    spriteIndex = index;
    // A sprite that does not exist has no frames, so any image index from 0 up starts again.
    const int32_t frames = GetImageNumber();
    if (std::trunc(imageIndex) >= static_cast<float>(frames)) imageIndex = 0.0f;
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
