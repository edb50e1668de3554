// The instance record of a game save: a fixed sequence of typed values, then the named
// variables and the instance-variable slots.
#include <initializer_list>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "data/Value_Save.h"
#include "foundation/Console.h"
#include "runner/Instance.h"
#include "runner/Save_Stream.h"
#include "vm/RValue.h"
#include "vm/Variable_List.h"

namespace {
using Writer = SaveWriter;
using Reader = SaveReader;
}  // namespace

// Wraps the block version below, which does the writing; SaveBlock_WriteTo passes its result on to
// the buffer's caller.
bool CInstance::Save(IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [this](CSaveBlock& out) { return Save(out); });
}

// The values carry no names or tags, so their order and types are the format. Any change here
// needs the same change at the same place in Load.
bool CInstance::Save(CSaveBlock& out) {
    // The four box values are written as they stand further down, so a stale box has to be
    // recomputed first.
    if (bboxDirty) Compute_BoundingBox();
    // Catches up on missed step starts, as the image index and previous positions would otherwise
    // be saved behind the current step.
    TakeStepStarts();
    Writer w{out};
    w.I(id);
    w.I(deactivated);
    w.I(objectIndex);
    w.I(spriteIndex);
    for (float f : {imageIndex, imageSpeed, imageXscale, imageYscale, imageAngle, imageAlpha}) w.F(f);
    // Goes through unsigned both ways, so a negative blend value keeps its bits.
    w.U(static_cast<uint32_t>(imageBlend));
    w.I(maskIndex);
    w.F(depth);
    w.I(precise);
    for (float f : std::initializer_list<float>{x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction,
                                                gravityDirection, gravity, hspeed, vspeed})
        w.F(f);
    for (int32_t v : {bboxLeft, bboxRight, bboxTop, bboxBottom}) w.I(v);
    w.I(visible);
    w.I(solid);
    w.I(persistent);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) w.I(GetAlarm(a));
    w.I(marked);
    w.I(pathIndex);
    for (float f : {pathPosition, pathPositionPrevious, pathSpeed, pathScale, pathOrientation}) w.F(f);
    w.I(pathEndAction);
    w.F(pathXStart);
    w.F(pathYStart);
    w.I(timelineIndex);
    for (float f : {timelinePrevious, timelinePosition, timelineSpeed}) w.F(f);
    w.I(timelineRunning);
    w.I(timelineLoop);
    w.I(outside);
    // An instance without a list of its own saves an empty one.
    if (!QVObjectBase_ListToRead(this)->Save(out)) return false;
    bool ok = true;
    // The count is written only when there are slots, so a slotless instance ends its record with
    // the variable list.
    if (m_slotCount > 0) {
        w.I(m_slotCount);
        for (int32_t i = 0; i < m_slotCount && ok; ++i) ok = RValue_Save(&m_slots[i], out);
    }
    return ok;
}

// Fields are overwritten as they are read, so a false answer leaves the instance partly loaded.
bool CInstance::Load(IBuffer* buffer, bool addToObjectLists) {
    if (buffer == nullptr) return false;
    Reader r{buffer};
    // What is read replaces the state as the last step start left it.
    TakeStepStarts();
    ++g_InstanceTimelineSerial;
    id = r.I();
    // Has to come before SetObject, whose second argument depends on the deactivated state just
    // read: a deactivated instance is not put in the object lists.
    Instance_SetDeactivated(this, r.B());
    const int32_t obj = r.I();
    // Stops before a failed read's value is used as an object index.
    if (!r.ok) return false;
    SetObject(obj, addToObjectLists && !deactivated);
    spriteIndex = r.I();
    imageIndex = r.F();
    imageSpeed = r.F();
    imageXscale = r.F();
    imageYscale = r.F();
    imageAngle = r.F();
    imageAlpha = r.F();
    imageBlend = static_cast<int32_t>(r.U());
    maskIndex = r.I();
    depth = r.F();
    precise = r.B();
    for (float* f : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed}) *f = r.F();
    friction = r.F();
    gravityDirection = r.F();
    gravity = r.F();
    hspeed = r.F();
    vspeed = r.F();
    bboxLeft = r.I();
    bboxRight = r.I();
    bboxTop = r.I();
    bboxBottom = r.I();
    visible = r.B();
    solid = r.B();
    persistent = r.B();
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) SetAlarm(a, r.I());
    Instance_SetMarked(this, r.B());
    pathIndex = r.I();
    for (float* f : {&pathPosition, &pathPositionPrevious, &pathSpeed, &pathScale, &pathOrientation}) *f = r.F();
    pathEndAction = r.I();
    pathXStart = r.F();
    pathYStart = r.F();
    timelineIndex = r.I();
    for (float* f : {&timelinePrevious, &timelinePosition, &timelineSpeed}) *f = r.F();
    timelineRunning = r.B();
    timelineLoop = r.B();
    outside = r.B();
    // One check covers the whole run of reads above, since the reader keeps its failure in ok.
    if (!r.ok) return false;
    if (!QVObjectBase_ListToWrite(this)->Load(buffer)) return false;
    if (m_slotCount > 0) {
        // Read only when this instance has slots itself, mirroring the condition in Save.
        const int32_t count = r.I();
        if (!r.ok || count < 0) return false;
        if (count != m_slotCount) g_pUserConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        // Runs over the saved count so that the buffer is consumed in full. With 5 saved values
        // and 3 slots, values 3 and 4 are dropped; with 2 saved values, slot 2 keeps what it had.
        for (int32_t i = 0; i < count; ++i) {
            RValue v = RValue_MakeUndefined();
            if (!RValue_Load(&v, buffer)) {
                RValue_Release(&v);
                return false;
            }
            // Values beyond this instance's slots are read and dropped.
            if (i < m_slotCount) {
                // The old value is released first, then the slot takes over v by plain assignment,
                // so v must not be released on this branch.
                RValue_Release(&m_slots[i]);
                m_slots[i] = v;
            } else {
                RValue_Release(&v);
            }
        }
    }
    // Makes the next user of the box recompute it from the loaded state instead of relying on the
    // saved numbers.
    bboxDirty = 1;
    return true;
}
