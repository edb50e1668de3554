// Built-in variables of self: position and motion, sprite and image, bounding box, depth,
// alarms, path and time-line state. Every accessor fails without an instance.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "runner/Instance.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Host.h"

namespace {

#define SELF_VALUE_OR_FAIL(d)                                                 \
    double d;                                                                 \
    if (self == nullptr || !Variable_ValueToReal(value, &d)) return false

template <auto F>
bool GetFloat(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, self->*F);
}
template <auto F>
bool GetInt(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, self->*F);
}
template <uint8_t CInstance::*F>
bool GetByte(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, (self->*F) ? 1.0 : 0.0);
}

// What a setter does once it has its value as a real (the run loop calls these straight for a
// real value, through the variable's field record).
template <auto F>
void StoreSingle(CInstance* self, double d) {
    self->*F = Variable_ToSingle(d);
}
template <auto F>
void StoreSingleInt(CInstance* self, double d) {
    self->*F = Variable_SingleInt(d);
}
// Stores that go through a method keeping other fields consistent.
template <void (CInstance::*M)(float)>
void StoreThroughSingle(CInstance* self, double d) {
    (self->*M)(Variable_ToSingle(d));
}
template <void (CInstance::*M)(int32_t)>
void StoreThroughSingleInt(CInstance* self, double d) {
    (self->*M)(Variable_SingleInt(d));
}
// x or y (Mine; Other the other coordinate) := d as SetPosition stores it with the other as it
// stands, the position part of the step starts taken first. Most stores round d to a finite
// single below the largest, which no clamp changes, is no -0, and leave the other coordinate
// settled: then only the box can change, and only when the coordinate does (a box marked
// already stays so). Every other store takes the whole way, out of line.
template <float CInstance::*Mine, float CInstance::*Other>
[[gnu::noinline]] void StoreCoordinateWhole(CInstance* self, double d) {
    const float v = Variable_ToSingle(d);
    if constexpr (Mine == &CInstance::x) self->SetPositionTaken(v, self->y);
    else self->SetPositionTaken(self->x, v);
}
template <float CInstance::*Mine, float CInstance::*Other>
void StoreCoordinate(CInstance* self, double d) {
    self->TakePositionStarts();
    const float f = static_cast<float>(d);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    if (__builtin_expect((bits & 0x7FFFFFFFu) < 0x7F7FFFFFu && bits != 0x80000000u &&
                             !Instance_PositionUnsettled(self->*Other),
                         1)) {
        if (self->bboxDirty == 0 && self->*Mine != f) self->bboxDirty = 1;
        self->*Mine = f;
        return;
    }
    StoreCoordinateWhole<Mine, Other>(self, d);
}
// A field that the step starts set or read (xprevious, yprevious, path_positionprevious,
// image_index, image_speed): read and written as the last start left it. The previous position
// and path position need only the position part.
template <auto F>
void TakeStartsOf(CInstance* self) {
    if constexpr (F == &CInstance::xprevious || F == &CInstance::yprevious || F == &CInstance::pathPositionPrevious)
        self->TakePositionStarts();
    else
        self->TakeStepStarts();
}
template <auto F>
bool GetStarted(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return false;
    TakeStartsOf<F>(self);
    return Variable_OutReal(out, self->*F);
}
template <auto F>
void StoreStarted(CInstance* self, double d) {
    TakeStartsOf<F>(self);
    self->*F = Variable_ToSingle(d);
}

// The time line's index and running flag: a start may then find one running.
void StoreTimelineIndex(CInstance* self, double d) {
    ++g_InstanceTimelineSerial;
    self->timelineIndex = Variable_SingleInt(d);
}
bool SetTimelineRunning(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    ++g_InstanceTimelineSerial;
    self->timelineRunning = Variable_Flag(d) ? 1 : 0;
    return true;
}

constexpr auto StoreX = &StoreCoordinate<&CInstance::x, &CInstance::y>;
constexpr auto StoreY = &StoreCoordinate<&CInstance::y, &CInstance::x>;
void StoreDepth(CInstance* self, double d) {
    float depth = Variable_ToSingle(d);
    if (depth == self->depth) return;
    self->depth = depth;
    Instance_AddPending(&g_DepthChangedInstances, self);
}

// The setter of a store: the value taken as a real (refused without one), then stored.
template <void (*S)(CInstance*, double)>
bool SetReal(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    S(self, d);
    return true;
}

template <uint8_t CInstance::*F>
bool SetSingleFlag(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->*F = Variable_SingleFlag(d) ? 1 : 0;
    return true;
}
template <uint8_t CInstance::*F>
bool SetFlag(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->*F = Variable_Flag(d) ? 1 : 0;
    return true;
}

bool GetAlarm(CInstance* self, int32_t index, RValue* out) {
    if (self == nullptr) return false;
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) index = 0;
    return Variable_OutReal(out, self->GetAlarm(index));
}
bool SetAlarm(CInstance* self, int32_t index, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) index = 0;
    self->SetAlarm(index, Variable_SingleInt(d));
    return true;
}

template <int32_t CInstance::*F>
bool GetBBox(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return false;
    if (self->bboxDirty) self->Compute_BoundingBox();
    return Variable_OutReal(out, self->*F);
}

bool GetImageSingle(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return false;
    self->TakeStepStarts();
    return Variable_OutReal(out, self->imageSpeed != 0.0f ? -1.0 : double(self->imageIndex));
}
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->TakeStepStarts();
    if (d < 0.0) {
        self->imageSpeed = 1.0f;
    } else {
        self->imageIndex = Variable_ToSingle(d);
        self->imageSpeed = 0.0f;
    }
    return true;
}
bool GetImageNumber(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, self->GetImageNumber());
}

// Sprite size (Origin false) or origin (Origin true) times the image scale, 0 without sprite.
template <bool Origin, bool Horizontal>
bool GetSpriteMeasure(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return false;
    SpriteInfo info{};
    if (self->spriteIndex < 0 || !g_VariableDrawing.spriteInfo(self->spriteIndex, &info))
        return Variable_OutReal(out, 0.0);
    double base = Origin ? (Horizontal ? info.xorigin : info.yorigin) : (Horizontal ? info.width : info.height);
    return Variable_OutReal(out, base * (Horizontal ? self->imageXscale : self->imageYscale));
}

bool GetImageBlend(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, static_cast<uint32_t>(self->imageBlend));
}
bool SetImageBlend(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->imageBlend = Variable_RoundColour(Variable_ToSingle(d));
    return true;
}

using I = CInstance;
// The field record of a float or int32 member f, with the store of a real (or null).
// CInstance is not a standard-layout class (it derives from the object base with its virtual
// destructor), but it has no virtual base, so the offset of a member is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIELD_OF(f, kind, store) BuiltinVariableField{static_cast<int32_t>(offsetof(I, f)), kind, store}
#define FLOAT_FIELD(name, f, store) {name, GetFloat<&I::f>, SetReal<store>, FIELD_OF(f, FIELD_FLOAT, store)}
#define FLOAT_DIRECT(name, f) FLOAT_FIELD(name, f, StoreSingle<&I::f>)
#define FLOAT_METHOD(name, f, m) FLOAT_FIELD(name, f, StoreThroughSingle<&I::m>)
#define INT_FIELD(name, f, store) {name, GetInt<&I::f>, SetReal<store>, FIELD_OF(f, FIELD_INT, store)}
// A field of the step starts: stored in place (as a plain field), read through its getter.
#define STARTED_FIELD(name, f)                              \
    {name, GetStarted<&I::f>, SetReal<StoreStarted<&I::f>>, \
     BuiltinVariableField{-1, FIELD_NONE, StoreStarted<&I::f>}}
#define STARTED_METHOD(name, f, m)                                     \
    {name, GetStarted<&I::f>, SetReal<StoreThroughSingle<&I::m>>, \
     BuiltinVariableField{-1, FIELD_NONE, StoreThroughSingle<&I::m>}}
#define INT_READ(name, f) {name, GetInt<&I::f>, nullptr, FIELD_OF(f, FIELD_INT, nullptr)}

const BuiltinVariableAccessor kInstance[] = {
    FLOAT_FIELD("x", x, StoreX),
    FLOAT_FIELD("y", y, StoreY),
    STARTED_FIELD("xprevious", xprevious),
    STARTED_FIELD("yprevious", yprevious),
    FLOAT_DIRECT("xstart", xstart),
    FLOAT_DIRECT("ystart", ystart),
    FLOAT_METHOD("hspeed", hspeed, SetHspeed),
    FLOAT_METHOD("vspeed", vspeed, SetVspeed),
    FLOAT_METHOD("direction", direction, SetDirection),
    FLOAT_METHOD("speed", speed, SetSpeed),
    FLOAT_DIRECT("friction", friction),
    FLOAT_DIRECT("gravity", gravity),
    FLOAT_DIRECT("gravity_direction", gravityDirection),
    INT_READ("object_index", objectIndex),
    INT_READ("id", id),
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetByte<&I::solid>, SetSingleFlag<&I::solid>},
    {"visible", GetByte<&I::visible>, SetSingleFlag<&I::visible>},
    {"persistent", GetByte<&I::persistent>, SetSingleFlag<&I::persistent>},
    FLOAT_FIELD("depth", depth, StoreDepth),
    {"bbox_left", GetBBox<&I::bboxLeft>, nullptr},
    {"bbox_right", GetBBox<&I::bboxRight>, nullptr},
    {"bbox_top", GetBBox<&I::bboxTop>, nullptr},
    {"bbox_bottom", GetBBox<&I::bboxBottom>, nullptr},
    INT_FIELD("sprite_index", spriteIndex, StoreThroughSingleInt<&I::SetSpriteIndex>),
    STARTED_FIELD("image_index", imageIndex),
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<false, true>, nullptr},
    {"sprite_height", GetSpriteMeasure<false, false>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<true, true>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<true, false>, nullptr},
    FLOAT_METHOD("image_xscale", imageXscale, SetImageScaleX),
    FLOAT_METHOD("image_yscale", imageYscale, SetImageScaleY),
    FLOAT_METHOD("image_angle", imageAngle, SetImageAngle),
    FLOAT_DIRECT("image_alpha", imageAlpha),
    {"image_blend", GetImageBlend, SetImageBlend},
    FLOAT_FIELD("image_speed", imageSpeed, StoreStarted<&I::imageSpeed>),
    INT_FIELD("mask_index", maskIndex, StoreThroughSingleInt<&I::SetMaskIndex>),
    INT_READ("path_index", pathIndex),
    FLOAT_METHOD("path_position", pathPosition, SetPathPosition),
    STARTED_METHOD("path_positionprevious", pathPositionPrevious, SetPathPositionPrevious),
    FLOAT_METHOD("path_speed", pathSpeed, SetPathSpeed),
    FLOAT_DIRECT("path_scale", pathScale),
    FLOAT_DIRECT("path_orientation", pathOrientation),
    INT_FIELD("path_endaction", pathEndAction, StoreSingleInt<&I::pathEndAction>),
    INT_FIELD("timeline_index", timelineIndex, StoreTimelineIndex),
    FLOAT_DIRECT("timeline_position", timelinePosition),
    FLOAT_DIRECT("timeline_speed", timelineSpeed),
    {"timeline_running", GetByte<&I::timelineRunning>, SetTimelineRunning},
    {"timeline_loop", GetByte<&I::timelineLoop>, SetFlag<&I::timelineLoop>},
};
#pragma GCC diagnostic pop

}  // namespace

BuiltinVariableFamily VariableAccessors_Instance() {
    return {kInstance, static_cast<int32_t>(sizeof kInstance / sizeof kInstance[0])};
}
