// One live instance of an object type: its position and motion, its sprite and image state,
// its path and time-line state, its alarms and its variables. The built-in variables read and
// write these fields directly; the setters that must keep other fields consistent (motion,
// bounding box, path position) go through the methods below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vm/QVObjectBase.h"
#include "vm/PtrArray.h"

class CPhysicsObject;
class CSkeletonInstance;
class CVariableList;
class CObject;
class CCode;
class CSaveBlock;
class IBuffer;
struct ObjectInstanceNode;
struct RoomInstanceList;
struct CLayerElement;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// The alarms of an instance that has set one: most instances never do, and keep none (every
// alarm -1), which keeps their records short and lets the alarm pass skip them.
struct InstanceAlarms {
    int32_t counts[INSTANCE_ALARM_COUNT];
};

// Counts every marking of an instance for removal (and every marked instance put into a room's
// active list), so that the removal pass can tell that nothing was marked since its last walk.
extern uint64_t g_InstanceMarkSerial;

// A flag that keeps an instance from every walk: its mark (destroyed, waiting for removal) or its
// deactivation. Read as a byte; written only through Instance_SetMarked and
// Instance_SetDeactivated, which count the markings and keep the stamps of the instance's list
// nodes in step (ObjectInstanceNode::stamp), so that no writer can slip past either.
class InstanceWalkFlag {
public:
    operator uint8_t() const { return value; }
    InstanceWalkFlag& operator=(const InstanceWalkFlag&) = delete;

private:
    friend void Instance_SetMarked(CInstance* instance, uint8_t on);
    friend void Instance_SetDeactivated(CInstance* instance, uint8_t on);
    uint8_t value = 0;
};

// Counts every time an instance's box becomes marked for recomputation: while it stands still no
// box has changed, so a pass may keep the boxes it read.
extern uint64_t g_InstanceBoxSerial;

// The recompute-needed flag of an instance's box: a byte whose changes from 0 to 1 are counted.
// A box already marked has not been read since it was marked (reading it recomputes it and
// clears the mark), so no pass keeps it, and marking it again counts nothing.
struct InstanceBoxDirty {
    uint8_t value = 1;
    operator uint8_t() const { return value; }
    InstanceBoxDirty& operator=(uint8_t v) {
        if (v != 0 && value == 0) ++g_InstanceBoxSerial;
        value = v;
        return *this;
    }
    InstanceBoxDirty& operator=(const InstanceBoxDirty& other) { return *this = other.value; }
};

// Where an instance is listed in the room and on its layer, kept exact by the lists themselves,
// so that taking it out of one costs the same however many instances the list holds. (Its
// object list nodes, the per-phase lists and its id entries are noted beside the links, see
// CInstance.)
struct InstanceListing {
    RoomInstanceList* roomList = nullptr;   // the room list (active or deactivated) holding it
    CLayerElement* layerElement = nullptr;  // its element on its layer (Layer_AddInstance)
};

// Count every setting of an instance's state to something a pass over every instance must act
// on: the motion pass (a speed, friction or gravity other than 0, a path, a position that a
// move by 0 would still change) and the drawing's walk (a sprite). A pass that found nothing to
// do may skip its next walk while neither these nor the room's list have changed since. The
// motion count also counts every instance that joins a list while not at rest
// (Instance_AtRest), so that the motion pass's proof outlives the lists' other changes.
extern uint64_t g_InstanceMotionSerial;
extern uint64_t g_InstanceSpriteSerial;

// Counts every setting of a time line's index or running flag, and every instance that joins
// the room's walk with a time line running: while it stands still, no instance has started one
// since a walk found none running.
extern uint64_t g_InstanceTimelineSerial;

// The starts of steps so far (never 0). At each, every instance of the current room's active
// list takes x and y as its previous position and its path position as the previous one, and
// its image index advances by its speed. An instance notes the start up to which it has done so
// (0 while it is in no walk of a step start: deactivated, in a room away, not yet listed) and
// catches up when its state is next read or written, the way each start would have done it.
extern uint32_t g_StepStarts;

// A motion field (a float) whose settings to anything but 0 are counted.
struct InstanceMotionReal {
    float value;
    operator float() const { return value; }
    InstanceMotionReal& operator=(float v) {
        if (v != 0.0f) ++g_InstanceMotionSerial;
        value = v;
        return *this;
    }
    InstanceMotionReal& operator=(const InstanceMotionReal& other) { return *this = other.value; }
};

// A resource index of an instance (a path, a sprite) whose settings to a resource (0 or more)
// are counted in Serial.
template <uint64_t* Serial>
struct InstanceWatchedIndex {
    int32_t value;
    operator int32_t() const { return value; }
    InstanceWatchedIndex& operator=(int32_t v) {
        if (v >= 0) ++*Serial;
        value = v;
        return *this;
    }
    InstanceWatchedIndex& operator=(const InstanceWatchedIndex& other) { return *this = other.value; }
};
using InstancePathIndex = InstanceWatchedIndex<&g_InstanceMotionSerial>;
using InstanceSpriteIndex = InstanceWatchedIndex<&g_InstanceSpriteSerial>;

// A position that a move by 0 would change (-0 becomes 0, a NaN may change its bits).
inline bool Instance_PositionUnsettled(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    return bits == 0x80000000u || (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

class CInstance : public QVObjectBase {
public:
    // The fields are grouped by use. Records lie on 64-byte lines (see operator new) and fill
    // six of them exactly, and the base class ends 92 bytes in: the fields up to the hot line
    // fill the rest of its line, the hot line holds everything that the passes over every
    // instance of a step read (the animation, the motion, the drawing's walk), and the line after
    // it what the event dispatch, the room's lists and a destroy read and write (its links, its
    // stamp, the object nodes whose stamps follow its own, its destroy flags), so that destroying
    // an instance found by its id reads three lines of its record: the base's first, the hot
    // line and that one.
    uint8_t solid = 0;
    uint8_t persistent = 0;
    uint8_t precise = 0;
    uint8_t onLayer = 0;
    int32_t id = 0;
    int32_t maskIndex = -1;
    CPhysicsObject* physics = nullptr;  // the physics body; null without physics
    float imageXscale = 1.0f;
    float imageYscale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;

    // The hot line: position and motion, the box's mark, animation, path, the time-line flag,
    // and the flags that say whether the instance takes part at all. (The time line's index,
    // read only while some instance runs one, lies beyond it.)
    float x = 0.0f, y = 0.0f;
    float xprevious = 0.0f, yprevious = 0.0f;
    InstanceMotionReal hspeed{0.0f}, vspeed{0.0f};
    InstanceMotionReal friction{0.0f};
    InstanceMotionReal gravity{0.0f};
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    InstanceSpriteIndex spriteIndex{-1};
    InstancePathIndex pathIndex{-1};
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    // The box's mark lies with the position, which moves it.
    InstanceBoxDirty bboxDirty;
    uint8_t carried = 0;              // carried into a new room: its create event is skipped once
    uint8_t created = 0;              // its create event has run
    uint8_t outside = 0;              // outside the room at the last outside check
    uint8_t visible = 1;
    InstanceWalkFlag marked;          // destroyed, waiting for removal
    InstanceWalkFlag deactivated;
    uint8_t timelineRunning = 0;

    // Read by every event dispatch, by the room's lists and by a destroy.
    uint64_t stamp = 0;               // event serial when made or last handled by a pass
    CObject* object = nullptr;        // record of objectIndex; null when no such object exists
    CInstance* next = nullptr;        // next instance of the room's active list
    CInstance* prev = nullptr;        // previous instance of the room's active or deactivated list
    CObject* oldObject = nullptr;     // object before a pending object change, else null
    ObjectInstanceNode* objectNodes = nullptr;  // its first node in an object instance list
    float depth = 0.0f;
    float sortedDepth = 0.0f;         // the depth with which the instance was last placed in its list
    uint8_t destroyed = 0;            // the destroy event has run
    uint8_t pendingLists = 0;         // the per-phase lists holding it (Instance_AddPending)
    uint8_t idEntries = 0;            // its entries in the id table (Instance_HashInsert)
    uint8_t timelineLoop = 0;
    int32_t objectIndex = 0;

    int32_t imageBlend = 0xFFFFFF;

    // Bounding box (recomputed on demand while bboxDirty).
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;

    int32_t timelineIndex = -1;
    float xstart = 0.0f, ystart = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float gravityDirection = 270.0f;

    // Path state beyond the hot line.
    float pathSpeed = 0.0f;
    float pathScale = 1.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathXStart = 0.0f;
    // With what a removal reads (the line of the bookkeeping below).
    InstanceAlarms* alarmBlock = nullptr;  // owned; null while every alarm is -1
    float pathYStart = 0.0f;

    // Time-line state beyond the hot line (its loop flag lies among the bytes above).
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
    float timelinePrevious = 0.0f;

    // Bookkeeping of the runner core.
    int32_t mouseState = 2;           // bits 0-1: 1 over, 2 not over; bits 2-3: bits changed
    int32_t layer = -1;
    CCode* creationCode = nullptr;    // creation code of the room's stored instance (not owned)
    CSkeletonInstance* skeleton = nullptr;  // owned skeleton state (runner/Instance_Skeleton.h)
    InstanceListing listing;          // where the instance is listed (kept by the lists)

    // An instance with no fixed slots: its variables live in its own list.
    CInstance();
    ~CInstance() override;
    // A live instance of an object at (x, y) with one slot per instance variable, registered in
    // the object table; added to the object's instance lists when `addToObjectLists`.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;
    // Instances come from blocks of many, kept for reuse: a room start makes thousands at once,
    // and the per-step passes walk instances that lie side by side.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    static void* operator new(size_t, void* place) { return place; }

    // The instance's variable list: null until its first named variable (QVObjectBase_ListToWrite
    // makes it, QVObjectBase_ListToRead reads a missing one as empty).
    CVariableList* Variables() const { return m_properties; }

    // The box from the collision sprite (the mask, else the sprite), its origin, the scales
    // and the angle; without a sprite the instance's own pixel. Clears bboxDirty.
    void Compute_BoundingBox();
    // Alarm i for i in 0..11, else -1. Setting an alarm outside 0..11 is ignored.
    int32_t GetAlarm(int32_t i) const {
        return (i >= 0 && i < INSTANCE_ALARM_COUNT && alarmBlock != nullptr) ? alarmBlock->counts[i] : -1;
    }
    void SetAlarm(int32_t i, int32_t value);
    // Every alarm from another instance's (or all -1 from null).
    void SetAlarms(const InstanceAlarms* from);
    // Frames of the instance's sprite; 0 without a sprite.
    int32_t GetImageNumber() const;

    // Each sets one motion field and recomputes the others.
    void SetHspeed(float value);
    void SetVspeed(float value);
    void SetDirection(float value);
    void SetSpeed(float value);
    void ComputeSpeedDirection();
    void ComputeHVSpeed();
    // Adds `amount` pixels per step in direction `dir` (motion_add, gravity).
    void AddMotion(float dir, float amount);
    // Once per step: friction slows the speed towards 0, gravity adds its motion.
    void ApplyFrictionGravity();
    // Starts a path (a negative index or a missing or empty path leaves the instance without
    // one); relative paths run from the current position, absolute ones from their own start.
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path; true when its end was reached this step with a non-zero speed.
    bool AdvancePath();

    // Path position (clamped to 0..1) and path speed.
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);

    // The step starts up to which each part of what a start sets is taken (see g_StepStarts):
    // the position part (previous position and previous path position) and the animation part
    // (image index), each noted on its own in one of the object base's spare words, on the line
    // that every access of self already reads. A position store takes only the position part;
    // the image index stays behind until it is read or what it follows changes. Both notes are
    // 0 together while the instance is in no walk of a step start, and set together otherwise.
    uint32_t PositionNote() const { return m_ownerWord; }
    uint32_t AnimationNote() const { return m_ownerWord2; }
    bool InStepStarts() const { return m_ownerWord != 0; }
    void SetStartNotes(uint32_t start) {
        m_ownerWord = start;
        m_ownerWord2 = start;
    }
    // Brings both parts up to the last step start: before every read of xprevious, yprevious,
    // path_positionprevious or image_index, and before every write of those or of what a start
    // reads (the position, the path position, the image speed, the sprite). Logically const.
    void TakeStepStarts() const {
        if (__builtin_expect((m_ownerWord ^ g_StepStarts) | (m_ownerWord2 ^ g_StepStarts), 0) != 0)
            CatchUpStepStarts();
    }
    void CatchUpStepStarts() const;
    // The position part alone, before a write of the position or a read of the previous one:
    // however many starts it is behind, each took the position as it still is, so one copy
    // takes them all. (Not behind when the note is 0, outside the starts, or ahead of the
    // counter, already taken by a start under way.)
    void TakePositionStarts() {
        const uint32_t note = m_ownerWord;
        if (__builtin_expect(note == g_StepStarts, 1)) return;
        if (note == 0 || static_cast<int32_t>(g_StepStarts - note) <= 0) return;
        m_ownerWord = g_StepStarts;
        RememberPosition();
    }
    // What a start takes of the position: x and y as the previous position (side by side, as
    // are xprevious and yprevious: one copy of 8 bytes takes both), the path position as the
    // previous one.
    void RememberPosition() {
        uint64_t both;
        __builtin_memcpy(&both, &x, sizeof both);
        __builtin_memcpy(&xprevious, &both, sizeof both);
        pathPositionPrevious = pathPosition;
    }

    // Both coordinates; the bounding box is dirty when either changes. (Inline: a script's
    // store of x or y is one of the commonest steps.)
    void SetPosition(float newX, float newY) {
        TakePositionStarts();
        SetPositionTaken(newX, newY);
    }
    // The same with the position part of the step starts taken already.
    void SetPositionTaken(float newX, float newY) {
        if (x != newX || y != newY) bboxDirty = 1;
        if (Instance_PositionUnsettled(newX) || Instance_PositionUnsettled(newY)) ++g_InstanceMotionSerial;
        x = newX;
        y = newY;
    }
    void SetSpriteIndex(int32_t index);
    void SetMaskIndex(int32_t index);
    void SetImageScaleX(float value);
    void SetImageScaleY(float value);
    void SetImageAngle(float value);

    // Takes on an object type (creation, game load): flags, sprite, mask and depth from it.
    void SetObject(int32_t objectIndex, bool addToObjectLists);
    // instance_change: the new object now, the object lists after the phase (ApplyObjectChange).
    void ChangeObject(int32_t objectIndex);
    void ApplyObjectChange();
    // Copies the state of another instance (its id too; callers restore their own).
    void Copy(const CInstance* from, bool addToObjectLists);
    // The instance's record of a game save, written into a save's block (or at the buffer's
    // position, as the buffer's typed writes would) and read at the buffer's position. Load
    // answers false when the buffer runs out or holds an impossible count; the object lists
    // are joined only when asked and the instance is not deactivated.
    bool Save(IBuffer* buffer);
    bool Save(CSaveBlock& out);
    bool Load(IBuffer* buffer, bool addToObjectLists);
};

// The interpreter sees an instance as the object it is (QVObjectBase_OfInstance): CInstance has
// that class as its one base, at the same address.
static_assert(std::is_base_of_v<QVObjectBase, CInstance>, "an instance is a script-visible object");

// Destroyed or deactivated. The removal mark and the deactivation flag lie side by side, so the
// event walks read both as one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, deactivated) == offsetof(CInstance, marked) + 1 && sizeof(InstanceWalkFlag) == 1,
              "the removal mark and the deactivation flag are one 16-bit read");
static_assert(offsetof(CInstance, y) == offsetof(CInstance, x) + sizeof(float) &&
                  offsetof(CInstance, yprevious) == offsetof(CInstance, xprevious) + sizeof(float),
              "x and y, xprevious and yprevious, are pairs of adjacent floats (CInstance::RememberPosition)");
inline bool Instance_MarkedOrDeactivated(const CInstance* i) {
    uint16_t both;
    __builtin_memcpy(&both, reinterpret_cast<const unsigned char*>(i) + offsetof(CInstance, marked), 2);
    return both != 0;
}
#pragma GCC diagnostic pop

// The only writers of the removal mark and the deactivation flag (InstanceWalkFlag).
void Instance_SetMarked(CInstance* instance, uint8_t on);
void Instance_SetDeactivated(CInstance* instance, uint8_t on);

// An instance that a motion pass leaves as it is: no speed, friction, gravity or path, and a
// position that a move by 0 keeps to the bit.
inline bool Instance_AtRest(const CInstance* inst) {
    return inst->hspeed == 0.0f && inst->vspeed == 0.0f && inst->friction == 0.0f && inst->gravity == 0.0f &&
           inst->pathIndex < 0 && !Instance_PositionUnsettled(inst->x) && !Instance_PositionUnsettled(inst->y);
}

// Neither destroyed nor deactivated: an instance that all, an object index or an id reaches.
inline bool Instance_IsLive(const CInstance* i) { return i != nullptr && !Instance_MarkedOrDeactivated(i); }
// Live and made (or last handled) no later than a dispatch's serial: may receive its event.
inline bool Instance_TakesDispatch(const CInstance* i, uint64_t serial) {
    return !Instance_MarkedOrDeactivated(i) && i->stamp <= serial;
}

// Deletes an instance made by the runner core: it leaves its object's lists and the object
// table first. Null is ignored.
void Instance_Delete(CInstance* instance);
// What an instance costs the memory budget of script data while it lives (its record, its
// variables and its entries in the lists), and whether the budget has room for one more.
int64_t Instance_BudgetBytes();
bool Instance_BudgetHasRoom();
// The non-fatal error of a call (name) whose instance the memory budget refused.
void Instance_ReportBudgetFull(const char* name);
// The live instance with that id, or null (the id table is kept by the instance containers,
// runner/Instance_List.h).
CInstance* Instance_Lookup(int32_t id);

// The runner's per-step instance lists, emptied at the end of each phase: instances whose depth
// changed (re-sorted), whose object index changed, and that were activated or deactivated.
extern PtrArray g_DepthChangedInstances;
extern PtrArray ChangedObjectInstances;
extern PtrArray ActivationChangedInstances;
// Adds an instance to one of those lists unless it is there already (the instance remembers
// which lists hold it, so that no list is searched); any other list is searched.
void Instance_AddPending(PtrArray* list, CInstance* instance);
// Empties one of those lists.
void Instance_ClearPending(PtrArray* list);
// Takes a deleted instance out of those lists, keeping the order of the rest.
void Instance_DropPending(CInstance* instance);
