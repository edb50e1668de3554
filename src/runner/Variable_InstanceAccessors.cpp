// Built-in variables of self: position and motion, sprite and image, bounding box, depth,
// alarms, path and time-line state. Every accessor fails without an instance.
#include "runner/Instance.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Host.h"

namespace {

#define SELF_VALUE_OR_FAIL(d)                                                 \
    double d;                                                                 \
    if (self == nullptr || !Variable_ValueToReal(value, &d)) return false

template <float CInstance::*F>
bool GetFloat(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, self->*F);
}
template <float CInstance::*F>
bool SetSingle(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->*F = Variable_ToSingle(d);
    return true;
}
template <int32_t CInstance::*F>
bool GetInt(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, self->*F);
}
template <int32_t CInstance::*F>
bool SetSingleInt(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->*F = Variable_SingleInt(d);
    return true;
}
template <uint8_t CInstance::*F>
bool GetByte(CInstance* self, int32_t, RValue* out) {
    return self != nullptr && Variable_OutReal(out, (self->*F) ? 1.0 : 0.0);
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
// Setters that go through a method keeping other fields consistent.
template <void (CInstance::*M)(float)>
bool SetThroughSingle(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    (self->*M)(Variable_ToSingle(d));
    return true;
}
template <void (CInstance::*M)(int32_t)>
bool SetThroughSingleInt(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    (self->*M)(Variable_SingleInt(d));
    return true;
}

bool SetX(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->SetPosition(Variable_ToSingle(d), self->y);
    return true;
}
bool SetY(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    self->SetPosition(self->x, Variable_ToSingle(d));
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

bool SetDepth(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
    float depth = Variable_ToSingle(d);
    if (depth == self->depth) return true;
    self->depth = depth;
    PtrArray_AddUnique(&g_DepthChangedInstances, self);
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
    return Variable_OutReal(out, self->imageSpeed != 0.0f ? -1.0 : double(self->imageIndex));
}
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
    SELF_VALUE_OR_FAIL(d);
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
    if (self->spriteIndex < 0 || !g_VariableHost.spriteInfo(self->spriteIndex, &info)) return Variable_OutReal(out, 0.0);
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
#define FLOAT_DIRECT(name, f) {name, GetFloat<&I::f>, SetSingle<&I::f>}
#define FLOAT_METHOD(name, f, m) {name, GetFloat<&I::f>, SetThroughSingle<&I::m>}

const BuiltinVariableAccessor kInstance[] = {
    {"x", GetFloat<&I::x>, SetX},
    {"y", GetFloat<&I::y>, SetY},
    FLOAT_DIRECT("xprevious", xprevious),
    FLOAT_DIRECT("yprevious", yprevious),
    FLOAT_DIRECT("xstart", xstart),
    FLOAT_DIRECT("ystart", ystart),
    FLOAT_METHOD("hspeed", hspeed, SetHspeed),
    FLOAT_METHOD("vspeed", vspeed, SetVspeed),
    FLOAT_METHOD("direction", direction, SetDirection),
    FLOAT_METHOD("speed", speed, SetSpeed),
    FLOAT_DIRECT("friction", friction),
    FLOAT_DIRECT("gravity", gravity),
    FLOAT_DIRECT("gravity_direction", gravityDirection),
    {"object_index", GetInt<&I::objectIndex>, nullptr},
    {"id", GetInt<&I::id>, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetByte<&I::solid>, SetSingleFlag<&I::solid>},
    {"visible", GetByte<&I::visible>, SetSingleFlag<&I::visible>},
    {"persistent", GetByte<&I::persistent>, SetSingleFlag<&I::persistent>},
    {"depth", GetFloat<&I::depth>, SetDepth},
    {"bbox_left", GetBBox<&I::bboxLeft>, nullptr},
    {"bbox_right", GetBBox<&I::bboxRight>, nullptr},
    {"bbox_top", GetBBox<&I::bboxTop>, nullptr},
    {"bbox_bottom", GetBBox<&I::bboxBottom>, nullptr},
    {"sprite_index", GetInt<&I::spriteIndex>, SetThroughSingleInt<&I::SetSpriteIndex>},
    FLOAT_DIRECT("image_index", imageIndex),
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
    FLOAT_DIRECT("image_speed", imageSpeed),
    {"mask_index", GetInt<&I::maskIndex>, SetThroughSingleInt<&I::SetMaskIndex>},
    {"path_index", GetInt<&I::pathIndex>, nullptr},
    FLOAT_METHOD("path_position", pathPosition, SetPathPosition),
    FLOAT_METHOD("path_positionprevious", pathPositionPrevious, SetPathPositionPrevious),
    FLOAT_METHOD("path_speed", pathSpeed, SetPathSpeed),
    FLOAT_DIRECT("path_scale", pathScale),
    FLOAT_DIRECT("path_orientation", pathOrientation),
    {"path_endaction", GetInt<&I::pathEndAction>, SetSingleInt<&I::pathEndAction>},
    {"timeline_index", GetInt<&I::timelineIndex>, SetSingleInt<&I::timelineIndex>},
    FLOAT_DIRECT("timeline_position", timelinePosition),
    FLOAT_DIRECT("timeline_speed", timelineSpeed),
    {"timeline_running", GetByte<&I::timelineRunning>, SetFlag<&I::timelineRunning>},
    {"timeline_loop", GetByte<&I::timelineLoop>, SetFlag<&I::timelineLoop>},
};

}  // namespace

BuiltinVariableFamily VariableAccessors_Instance() {
    return {kInstance, static_cast<int32_t>(sizeof kInstance / sizeof kInstance[0])};
}
