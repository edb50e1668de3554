#include "runner/Instance.h"

#include <cmath>

#include "runner/Variable_Host.h"
#include "vm/Variable_List.h"

PtrArray g_DepthChangedInstances = {0, nullptr, 0};
PtrArray ChangedObjectInstances = {0, nullptr, 0};
PtrArray ActivationChangedInstances = {0, nullptr, 0};

namespace {

constexpr double kPi = 3.141592653589793;

// Angles in degrees wrapped into 0..360.
float WrapDegrees(float angle) {
    if (!std::isfinite(angle)) return angle;
    float a = std::fmod(angle, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a;
}

}  // namespace

CInstance::CInstance() : QVObjectBase(0, VALUE_UNSET) {
    m_objectType = TYPE_INSTANCE;
    m_properties = new CVariableList();
    for (int32_t& alarm : alarms) alarm = -1;
}

CInstance::~CInstance() {
    delete m_properties;
    m_properties = nullptr;
}

void CInstance::Compute_BoundingBox() {
    SpriteInfo info{};
    int32_t index = maskIndex >= 0 ? maskIndex : spriteIndex;
    if (index >= 0 && g_VariableHost.spriteInfo != nullptr && g_VariableHost.spriteInfo(index, &info)) {
        // The sprite's rectangle placed at the origin, scaled and rotated about it.
        double corners[4][2] = {{0.0, 0.0}, {double(info.width), 0.0}, {0.0, double(info.height)},
                                {double(info.width), double(info.height)}};
        double rad = -double(imageAngle) * kPi / 180.0;
        double c = std::cos(rad), s = std::sin(rad);
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int i = 0; i < 4; ++i) {
            double px = (corners[i][0] - info.xorigin) * imageXscale;
            double py = (corners[i][1] - info.yorigin) * imageYscale;
            double rx = x + px * c - py * s;
            double ry = y + px * s + py * c;
            if (i == 0 || rx < minX) minX = rx;
            if (i == 0 || rx > maxX) maxX = rx;
            if (i == 0 || ry < minY) minY = ry;
            if (i == 0 || ry > maxY) maxY = ry;
        }
        auto toInt = [](double d) -> int32_t {
            return (d > -2147483648.0 && d < 2147483647.0) ? static_cast<int32_t>(std::lround(d)) : 0;
        };
        bboxLeft = toInt(minX);
        bboxTop = toInt(minY);
        bboxRight = toInt(maxX) - 1;
        bboxBottom = toInt(maxY) - 1;
    } else {
        // Without a sprite the box is the instance's own position.
        auto toInt = [](float f) -> int32_t {
            return (f > -2147483648.0f && f < 2147483647.0f) ? static_cast<int32_t>(std::lround(f)) : 0;
        };
        bboxLeft = bboxRight = toInt(x);
        bboxTop = bboxBottom = toInt(y);
    }
    bboxDirty = 0;
}

int32_t CInstance::GetAlarm(int32_t i) const {
    return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? alarms[i] : -1;
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
    if (i >= 0 && i < INSTANCE_ALARM_COUNT) alarms[i] = value;
}

int32_t CInstance::GetImageNumber() const {
    SpriteInfo info{};
    if (spriteIndex >= 0 && g_VariableHost.spriteInfo != nullptr && g_VariableHost.spriteInfo(spriteIndex, &info))
        return info.frameCount;
    return 0;
}

// Speed and direction from the two components.
static void MotionFromComponents(CInstance* inst) {
    double h = inst->hspeed, v = inst->vspeed;
    inst->speed = static_cast<float>(std::sqrt(h * h + v * v));
    if (h == 0.0 && v == 0.0) {
        inst->direction = 0.0f;
        return;
    }
    double deg = std::atan2(-v, h) * 180.0 / kPi;
    if (deg < 0.0) deg += 360.0;
    inst->direction = static_cast<float>(deg);
}

// The two components from speed and direction.
static void ComponentsFromMotion(CInstance* inst) {
    double rad = double(inst->direction) * kPi / 180.0;
    double h = double(inst->speed) * std::cos(rad);
    double v = -double(inst->speed) * std::sin(rad);
    // Exact axes give exact components.
    if (std::fabs(h) < 1e-6) h = 0.0;
    if (std::fabs(v) < 1e-6) v = 0.0;
    inst->hspeed = static_cast<float>(h);
    inst->vspeed = static_cast<float>(v);
}

void CInstance::SetHspeed(float value) {
    if (hspeed == value) return;
    hspeed = value;
    MotionFromComponents(this);
}

void CInstance::SetVspeed(float value) {
    if (vspeed == value) return;
    vspeed = value;
    MotionFromComponents(this);
}

void CInstance::SetDirection(float value) {
    direction = WrapDegrees(value);
    ComponentsFromMotion(this);
}

void CInstance::SetSpeed(float value) {
    speed = value;
    ComponentsFromMotion(this);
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
