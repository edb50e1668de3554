// The drag-and-drop actions. Each reads its arguments as the other built-ins do; with the
// relative flag set (action_set_relative, cleared for every event) an action marked relative
// adds its value to the current one, and an action that takes positions reads them as offsets
// from self. Question actions answer 1 or 0.
#include "drawing/Function_Action.h"

#include "builtins/Motion_MoveRandom.h"
#include "drawing/Background_Class.h"
#include "builtins/Function_Input.h"
#include "drawing/Function_Display.h"
#include "drawing/Sprite_Class.h"
#include "drawing/Text_Draw.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "host/Host_Signals.h"
#include "runner/Dialog_Main.h"
#include "runner/Event_Class.h"
#include "runner/Game_Save.h"
#include "runner/IO_Input.h"
#include "runner/Instance.h"
#include "runner/Instance_Queries.h"
#include "runner/Motion_Planning.h"
#include "runner/Instance_Commands.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/RunnerGameState.h"
#include "runner/Sprite_Shape.h"
#include "runner/Run_Score.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"
#include "vm/Variable_BuiltIn.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

// Routines that other subsystems hand over, one set per source. TakeHandedOverRoutines copies them
// into the function table, so a set must be filled before InitActionFunctions runs. A set left at
// its zero start has a count of 0 and changes nothing.
ActionRoutineSet g_ActionRoutines[ACTION_SOURCE_COUNT];

namespace {

// The signature of a built-in. The actions below use the parameter names result, self, other, argc
// and args directly, so renaming one here breaks their bodies.
#define ACTION(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
// Only quiets the compiler about parameters an action does not use. An action may still read any
// of them afterwards, and most do.
#define UNUSED_ACTION_ARGS() \
    (void)result;            \
    (void)self;              \
    (void)other;             \
    (void)argc;              \
    (void)args

// The flag is read at the moment of use. It stays on for the following actions until
// action_set_relative changes it or a new event clears it.
bool Relative() { return g_RunnerGameState.argumentRelative != 0; }
float F(const RValue* a, int32_t i) { return Argument_GetFloat(a, i); }
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
bool B(const RValue* a, int32_t i) { return Argument_GetBool(a, i); }
// Question actions write their answer through this. One that returns early, for instance because
// self is null, leaves result as the caller set it.
void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }
// A position argument: an offset from self's x (or y) when relative.
float X(const RValue* a, int32_t i, const CInstance* self) {
    return F(a, i) + (Relative() && self != nullptr ? self->x : 0.0f);
}
float Y(const RValue* a, int32_t i, const CInstance* self) {
    return F(a, i) + (Relative() && self != nullptr ? self->y : 0.0f);
}

// The text form of a value; with hashBreaks, as the dialogs show it ('#' a line break).
std::string TextOf(const RValue* v, bool hashBreaks) {
    if (hashBreaks) return Dialog_ValueText(v);
    if (RValue_IsString(v)) {
        const char* s = RValue_GetString(v);
        return s != nullptr ? s : "";
    }
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, v);
    std::string text = base != nullptr ? base : "";
    MEM_FREE(base);
    return text;
}

ACTION(F_ActionNothing) { UNUSED_ACTION_ARGS(); }

ACTION(F_ActionMessage) {
    UNUSED_ACTION_ARGS();
    Dialog_Message(Dialog_GetCaption(), TextOf(&args[0], true).c_str());
    IO_Clear();
}
ACTION(F_ActionIfQuestion) {
    UNUSED_ACTION_ARGS();
    SetFlag(result, Dialog_Question("", TextOf(&args[0], true).c_str()));
    IO_Clear();
}

// The family's placeholder for actions whose subsystem does not hand them over yet.
ACTION(F_ActionNotAvailable) {
    g_pUserConsole->Output("%s: not available yet\n", CurrentBuiltinName);
    UNUSED_ACTION_ARGS();
}

// ---- motion ----

// What the quick forms read: self when it is an instance (else null, and they decline), and a
// number argument as F reads it when it is a finite plain real or an int32 (else false).
CInstance* QuickSelf(CInstance* self) {
    const QVObjectBase* o = QVObjectBase_OfInstance(self);
    return o != nullptr && o->m_objectType == QVObjectBase::TYPE_INSTANCE ? self : nullptr;
}
bool QuickFloat(const RValue* a, float* out) { return BuiltinStep_Float(a, out); }

// The quick form: a real or 32-bit integer flag (true above 0.5), the common case.
bool Q_ActionSetRelative(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue*, const RValue*) {
    bool on;
    // A quick form must return false before it has changed anything, since the ordinary routine
    // then runs from the start. Here the flag is stored only after the argument has been accepted.
    if (argc < 1 || !BuiltinStep_Flag(a0, &on)) return false;
    g_RunnerGameState.argumentRelative = on ? 1 : 0;
    RValue_InitReal(result, 0.0);
    return true;
}
ACTION(F_ActionSetRelative) {
    UNUSED_ACTION_ARGS();
    if (Function_TryQuick(Q_ActionSetRelative, result, self, argc, args)) return;
    g_RunnerGameState.argumentRelative = B(args, 0) ? 1 : 0;
}

// The nine characters form a keypad read from its bottom row; position 4 (the centre) stops.
ACTION(F_ActionMove) {
    UNUSED_ACTION_ARGS();
    // The argument must be a string of exactly nine characters, and anything else raises the
    // error. The length check also keeps the indexing by at below inside the string.
    const char* keys = RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : nullptr;
    if (keys == nullptr || std::strlen(keys) != 9) {
        Code_Error("Wrong argument to action_move().", false);
        return;
    }
    // Without a '1' no direction is allowed: the motion stays as it is and no random number is
    // drawn. This check is also what lets the loop below end.
    if (std::strchr(keys, '1') == nullptr || self == nullptr) return;
    const float speed = F(args, 1);
    self->SetSpeed(Relative() ? self->speed + speed : speed);
    // Draws positions until one holds a '1', which gives the marked directions equal chances. For
    // "100000001" only 0 and 8 are accepted, so the instance goes to 225 or 45 degrees.
    int32_t at = Random_IRandom(9);
    while (keys[at] != '1') at = Random_IRandom(9);
    static const float kDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
    // The table's entry for position 4 is a filler. The centre sets the speed to 0 and so undoes
    // the speed set above, relative or not.
    if (at == 4) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kDirections[at]);
    }
}

ACTION(F_ActionSetMotion) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    // Relative adds a motion to the present one, with direction and speed taken together as a
    // vector. Otherwise both values are replaced.
    if (Relative()) {
        self->AddMotion(F(args, 0), F(args, 1));
    } else {
        self->SetDirection(F(args, 0));
        self->SetSpeed(F(args, 1));
    }
}
// The quick forms of the speeds: an instance and a number (as every one of the routines).
bool Q_ActionSetHspeed(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue*, const RValue*) {
    CInstance* const i = QuickSelf(self);
    float v;
    // Argument count, instance and number are all checked before the speed is touched. The
    // relative sum matches the one in F_ActionSetHspeed, and the two must stay alike, or the
    // result would depend on the kind of the argument.
    if (argc < 1 || i == nullptr || !QuickFloat(a0, &v)) return false;
    i->SetHspeed(v + (Relative() ? float(i->hspeed) : 0.0f));
    // The quick path has to give result a value itself, a real 0. The ordinary routine leaves
    // result alone.
    RValue_InitReal(result, 0.0);
    return true;
}
bool Q_ActionSetVspeed(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue*, const RValue*) {
    CInstance* const i = QuickSelf(self);
    float v;
    // The same checks as for the horizontal speed, made before SetVspeed so that a declined call
    // has no effect.
    if (argc < 1 || i == nullptr || !QuickFloat(a0, &v)) return false;
    i->SetVspeed(v + (Relative() ? float(i->vspeed) : 0.0f));
    RValue_InitReal(result, 0.0);
    return true;
}
ACTION(F_ActionSetHspeed) {
    UNUSED_ACTION_ARGS();
    if (Function_TryQuick(Q_ActionSetHspeed, result, self, argc, args)) return;
    if (self != nullptr) self->SetHspeed(F(args, 0) + (Relative() ? float(self->hspeed) : 0.0f));
}
ACTION(F_ActionSetVspeed) {
    UNUSED_ACTION_ARGS();
    if (Function_TryQuick(Q_ActionSetVspeed, result, self, argc, args)) return;
    if (self != nullptr) self->SetVspeed(F(args, 0) + (Relative() ? float(self->vspeed) : 0.0f));
}
ACTION(F_ActionSetGravity) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    // Read once for both values: with the flag set, direction and strength are each added to the
    // present ones. A direction of 270 on top of 90 is stored as 360, as nothing is wrapped here.
    const bool rel = Relative();
    self->gravityDirection = F(args, 0) + (rel ? self->gravityDirection : 0.0f);
    self->gravity = F(args, 1) + (rel ? float(self->gravity) : 0.0f);
}
ACTION(F_ActionSetFriction) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) self->friction = F(args, 0) + (Relative() ? float(self->friction) : 0.0f);
}
ACTION(F_ActionMovePoint) {
    UNUSED_ACTION_ARGS();
    // The relative flag moves the target point only; the speed is taken as given.
    if (self != nullptr) Command_MoveTowardsPoint(self, X(args, 0, self), Y(args, 1, self), F(args, 2));
}
// The quick form: an instance and two numbers.
bool Q_ActionMoveTo(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    CInstance* const i = QuickSelf(self);
    float x, y;
    // Both numbers are read before the move, so an unsuitable second argument leaves the instance
    // in place for the ordinary routine.
    if (argc < 2 || i == nullptr || !QuickFloat(a0, &x) || !QuickFloat(a1, &y)) return false;
    const bool rel = Relative();
    i->SetPosition(x + (rel ? i->x : 0.0f), y + (rel ? i->y : 0.0f));  // as X and Y read them
    RValue_InitReal(result, 0.0);
    return true;
}
ACTION(F_ActionMoveTo) {
    UNUSED_ACTION_ARGS();
    if (Function_TryQuick(Q_ActionMoveTo, result, self, argc, args)) return;
    // Both arguments are evaluated before SetPosition is entered, so the y offset is taken from
    // the position before the move.
    if (self != nullptr) self->SetPosition(X(args, 0, self), Y(args, 1, self));
}
ACTION(F_ActionMoveStart) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) self->SetPosition(self->xstart, self->ystart);
}
// As move_random, with up to 99 attempts: a free place inside the room (the box kept inside it
// when self has a sprite or mask), snapped when asked.
ACTION(F_ActionMoveRandom) {
    UNUSED_ACTION_ARGS();
    Motion_MoveRandom(self, I(args, 0), I(args, 1), 99);
}

// The three replacing actions: the resource must exist and so must the file.
bool ReplaceChecked(bool exists, const RValue* args) {
    if (!exists) {
        Code_Error("Trying to replace non-existing resource.", false);
        return false;
    }
    const char* name = RValue_IsString(&args[1]) ? RValue_GetString(&args[1]) : nullptr;
    if (name == nullptr || !(LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name))) {
        Code_Error("File does not exist.", false);
        return false;
    }
    return true;
}
ACTION(F_ActionReplaceSprite) {
    UNUSED_ACTION_ARGS();
    CSprite* sprite = Sprite_Get(I(args, 0));
    if (!ReplaceChecked(sprite != nullptr, args)) return;
    // Only the file and the frame count come from the action. The other settings are carried over
    // from the sprite being replaced, which is why it is looked up first.
    Sprite_Replace(I(args, 0), RValue_GetString(&args[1]), I(args, 2), sprite->precise, sprite->transparent,
                   sprite->smooth, sprite->preload, sprite->originX, sprite->originY);
}
ACTION(F_ActionReplaceBackground) {
    UNUSED_ACTION_ARGS();
    CBackground* back = Background_Get(I(args, 0));
    if (!ReplaceChecked(back != nullptr, args)) return;
    // As with sprites, the settings of the existing background are passed on, so only its image
    // comes from the action.
    Background_Replace(I(args, 0), RValue_GetString(&args[1]), back->transparent, back->smooth, back->preload);
}

ACTION(F_ActionSnap) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) Command_MoveSnap(self, F(args, 0), F(args, 1));
}
ACTION(F_ActionWrap) {
    UNUSED_ACTION_ARGS();
    // 0 wraps horizontally, 1 vertically and 2 both ways. Another value passes false twice.
    const int32_t d = I(args, 0);
    if (self != nullptr) Command_MoveWrap(self, d == 0 || d == 2, d == 1 || d == 2);
}
ACTION(F_ActionReverseXdir) {
    UNUSED_ACTION_ARGS();
    // Goes through the setter with the negated value instead of writing the field, like the other
    // speed changes here.
    if (self != nullptr) self->SetHspeed(-self->hspeed);
}
ACTION(F_ActionReverseYdir) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) self->SetVspeed(-self->vspeed);
}
ACTION(F_ActionMoveContact) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) Command_MoveContact(self, F(args, 0), F(args, 1), B(args, 2));
}
ACTION(F_ActionBounce) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) Command_MoveBounce(self, B(args, 0), B(args, 1));
}
ACTION(F_ActionPathEnd) {
    UNUSED_ACTION_ARGS();
    // A path index of -1 stands for no path; starting it ends the current one.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
ACTION(F_ActionPathPosition) {
    UNUSED_ACTION_ARGS();
    // The sum is handed on unclipped: 0.75 with a relative 0.5 passes 1.25 to SetPathPosition.
    if (self != nullptr) self->SetPathPosition(F(args, 0) + (Relative() ? self->pathPosition : 0.0f));
}
ACTION(F_ActionPathSpeed) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) self->SetPathSpeed(F(args, 0) + (Relative() ? self->pathSpeed : 0.0f));
}

// ---- instances ----

ACTION(F_ActionKillObject) {
    UNUSED_ACTION_ARGS();
    Command_DestroyInstance(self);
}
ACTION(F_ActionCreateObject) {
    UNUSED_ACTION_ARGS();
    // X and Y add nothing when self is null, so the position is then absolute even with the
    // relative flag set.
    Command_CreateInstance(I(args, 0), X(args, 1, self), Y(args, 2, self));
}
ACTION(F_ActionKillPosition) {
    UNUSED_ACTION_ARGS();
    Command_PositionDestroy(X(args, 0, self), Y(args, 1, self));
}
ACTION(F_ActionSetAlarm) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    int32_t steps = I(args, 0);
    const int32_t alarm = I(args, 1);
    // A stopped alarm (-1) is not added to.
    if (Relative() && self->GetAlarm(alarm) >= 0) steps = int32_t(int64_t(steps) + self->GetAlarm(alarm));
    self->SetAlarm(alarm, steps);
}

// ---- rooms and the game ----

ACTION(F_ActionAnotherRoom) {
    UNUSED_ACTION_ARGS();
    Command_RoomGoto(I(args, 0));
}
ACTION(F_ActionCurrentRoom) {
    UNUSED_ACTION_ARGS();
    // Going to the room that is already current restarts it through the ordinary room change.
    Command_RoomGoto(g_RunnerGameState.currentRoom);
}
ACTION(F_ActionIfPreviousRoom) {
    UNUSED_ACTION_ARGS();
    // Compares with the first room in the list's order, so the answer is 1 whenever the current
    // room is not the first.
    SetFlag(result, g_RunnerGameState.currentRoom != Room_First());
}
ACTION(F_ActionIfNextRoom) {
    UNUSED_ACTION_ARGS();
    SetFlag(result, g_RunnerGameState.currentRoom != Room_Last());
}
ACTION(F_ActionEndGame) {
    UNUSED_ACTION_ARGS();
    // Only leaves a request in RoomChangeCode. Nothing ends inside this call, and a later action
    // may still overwrite the code.
    RoomChangeCode = kRoomChangeEnd;
}
ACTION(F_ActionRestartGame) {
    UNUSED_ACTION_ARGS();
    RoomChangeCode = kRoomChangeRestart;
}

// Sleeps the milliseconds (a real, range-checked: nothing for a NaN or a time of 0 or less,
// at most 3 seconds), in slices so that a stop signal ends the wait. A redraw flag of 0.5 or
// more is read by its kind, never from a payload of another kind.
ACTION(F_ActionSleep) {
    UNUSED_ACTION_ARGS();
    // The drawing hooks may be unset, in which case the redraw is skipped and the wait still
    // happens.
    if (Argument_GetReal(args, 1) >= 0.5 && g_RunnerGraphics.drawRoom != nullptr &&
        g_RunnerGraphics.endFrame != nullptr && g_RunnerGraphics.startFrame != nullptr) {
        // The room as it stands, shown before the wait.
        g_RunnerGraphics.drawRoom();
        // Ending the frame is what brings the drawn room to the screen. A new frame is started
        // straight away, so that later drawing finds one open.
        g_RunnerGraphics.endFrame(true);
        g_RunnerGraphics.startFrame();
    }
    const double ms = Argument_GetReal(args, 0);
    // Written as a negated comparison so that a NaN, for which ms > 0.0 is false, also returns
    // here.
    if (!(ms > 0.0)) return;
    // The cap is tested before the conversion, so a huge or infinite time is never turned into an
    // integer. 120.5 milliseconds become 120500 microseconds.
    int64_t us = ms >= 3000.0 ? 3000000 : static_cast<int64_t>(std::nearbyint(ms * 1000.0));
    constexpr int64_t kSlice = 50000;
    // The stop signal is looked at before each slice, so a stop waits for about 50 milliseconds at
    // most. A wait of 120000 microseconds is slept as 50000, 50000 and 20000.
    while (us > 0 && Host_StopSignal() == 0) {
        const int64_t now = us < kSlice ? us : kSlice;
        Timing_Sleep(now);
        us -= now;
    }
}

// ---- questions ----

ACTION(F_ActionIfEmpty) {
    UNUSED_ACTION_ARGS();
    // Without an instance there is no shape to test: result stays as it was, neither 1 nor 0 being
    // written.
    if (self == nullptr) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    SetFlag(result, I(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}
ACTION(F_ActionIfCollision) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    SetFlag(result, I(args, 2) == 0 ? !Command_PlaceEmpty(self, x, y) : !Command_PlaceFree(self, x, y));
}
ACTION(F_ActionIf) {
    UNUSED_ACTION_ARGS();
    // Passes the value on unchanged, so the answer keeps its kind and is not reduced to 1 or 0.
    COPY_RValue(result, &args[0]);
}
ACTION(F_ActionIfNumber) {
    UNUSED_ACTION_ARGS();
    const double n = Command_InstanceNumber(I(args, 0));
    // Compared as reals, so a fraction is not cut off: with 2 instances, "smaller than 2.5" holds
    // and "equal to 2.5" does not. Operation 1 is smaller, 2 is larger, and any other is equal.
    const double number = Argument_GetReal(args, 1);
    const int32_t op = I(args, 2);
    SetFlag(result, op == 1 ? n < number : op == 2 ? n > number : n == number);
}
ACTION(F_ActionIfObject) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) SetFlag(result, Command_PlaceMeeting(self, I(args, 0), X(args, 1, self), Y(args, 2, self)));
}
// One chance in sides: a draw in [0, sides x 1000) of at most 1000. Sides of 1 or less always
// hold; a count past the generator's range (or not a number) is range-checked, never made an
// integer unchecked.
ACTION(F_ActionIfDice) {
    UNUSED_ACTION_ARGS();
    const double sides = Argument_GetReal(args, 0);
    if (sides <= 1.0) {
        SetFlag(result, true);
        return;
    }
    // The factor of 1000 keeps three decimals of the number of sides: 2.5 sides give draws below
    // 2500.
    const double range = std::nearbyint(sides * 1000.0);
    if (!(range > 0.0)) return;  // a NaN: never
    // A product past the 32-bit range is replaced by the largest integer. Converting it unchecked
    // would be undefined, for instance for 3000000 sides, whose product is 3000000000.
    const int32_t n = range < 2147483647.0 ? static_cast<int32_t>(range) : 2147483647;
    SetFlag(result, Random_IRandom(n) <= 1000);
}
ACTION(F_ActionIfAligned) {
    UNUSED_ACTION_ARGS();
    const float h = F(args, 0), v = F(args, 1);
    // A missing instance answers 0 here, where other questions leave result alone.
    bool snapped = self != nullptr;
    // Compares x with its nearest multiple of h. For x = 33 and h = 16 that is 32, a distance of
    // 1, so it is not aligned. The tolerance of 0.001 lets small float errors pass. A step of 0 or
    // less leaves the axis unchecked, and a NaN distance counts as not aligned.
    if (snapped && h > 0.0f && !(std::fabs(self->x - std::nearbyint(double(self->x) / h) * h) < 0.001)) snapped = false;
    if (snapped && v > 0.0f && !(std::fabs(self->y - std::nearbyint(double(self->y) / v) * v) < 0.001)) snapped = false;
    SetFlag(result, snapped);
}

// The comparison of two values of one kind: texts bytewise, every other kind by its own
// reading (integers exactly, never through a real that loses them; references by where they
// point; a bool, like a real, by its payload). -2 when the values cannot be ordered (a NaN).
int32_t CompareSameKind(const RValue* a, const RValue* b) {
    const uint32_t kind = a->kind & VALUE_KIND_MASK;
    // Gives -1, 0 or 1 for two values of the same type. The generic parameters let integers be
    // compared as integers, so two 64-bit values that differ only in the last bit stay different.
    auto order = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (kind) {
        case VALUE_STRING: {
            // Two values sharing one string object are equal without looking at the characters.
            if (a->pRefString == b->pRefString) return 0;
            const char* s = RValue_GetString(a);
            const char* t = RValue_GetString(b);
            if (s == nullptr || t == nullptr) return 1;
            const int c = std::strcmp(s, t);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case VALUE_INT32:
            return order(a->v32, b->v32);
        case VALUE_INT64:
            return order(a->v64, b->v64);
        case VALUE_PTR:
        case VALUE_ARRAY:
        case VALUE_OBJECT:
        case VALUE_ITERATOR:
        case VALUE_ACCESSOR:
            return order(reinterpret_cast<uintptr_t>(a->ptr), reinterpret_cast<uintptr_t>(b->ptr));
        case VALUE_UNDEFINED:
        case VALUE_NULL:
        case VALUE_UNSET:
            return 0;
        default: {
            // Reals and bools: the payload is the real itself (no conversion, which refuses a bool).
            const double x = a->val, y = b->val;
            // Must come before order, which would call a NaN equal to anything, as both of its
            // comparisons are false.
            if (std::isnan(x) || std::isnan(y)) return -2;
            return order(x, y);
        }
    }
}

// The answer of an operation (1 <, 2 >, 3 <=, 4 >=, any other =) to a comparison.
bool Holds(int32_t op, int32_t d) { return BuiltinStep_Holds(op, d); }
// The quick form: two plain reals, and an operation that is a 32-bit integer or a real inside
// that range.
bool Q_ActionIfVariable(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1,
                        const RValue* a2) {
    // Only plain reals qualify, tested on the whole kind. Integers, strings and the rest go to the
    // ordinary routine, and so does a NaN, so that the rule for it is kept in one place.
    if (argc < 3 || a0->kind != VALUE_REAL || a1->kind != VALUE_REAL) return false;
    if (std::isnan(a0->val) || std::isnan(a1->val)) return false;
    int32_t op;
    if (!BuiltinStep_Operation(a2, &op)) return false;
    const int32_t d = a0->val < a1->val ? -1 : (a0->val > a1->val ? 1 : 0);
    RValue_InitReal(result, Holds(op, d) ? 1.0 : 0.0);
    return true;
}

ACTION(F_ActionIfVariable) {
    UNUSED_ACTION_ARGS();
    if (Function_TryQuick(Q_ActionIfVariable, result, self, argc, args)) return;
    // The kinds must match exactly, with no conversion between them: an int32 3 against a real 3.0
    // raises the error although the numbers are equal.
    if (args[0].kind != args[1].kind) {
        Code_Error("Cannot compare arguments.", false);
        return;
    }
    const int32_t d = CompareSameKind(&args[0], &args[1]);
    const int32_t op = I(args, 2);
    // Leaves before SetFlag, so result is not written. Passing -2 on to Holds would let it count
    // as an ordinary comparison.
    if (d == -2) return;  // a NaN orders with nothing
    SetFlag(result, Holds(op, d));
}

// ---- score, lives and health ----

ACTION(F_ActionSetScore) {
    UNUSED_ACTION_ARGS();
    const int32_t v = I(args, 0);
    // Added in 64 bits and then cut to 32, so the addition itself cannot overflow a signed
    // integer.
    g_RunnerGameState.score = Relative() ? int32_t(int64_t(g_RunnerGameState.score) + v) : v;
}
ACTION(F_ActionIfScore) {
    UNUSED_ACTION_ARGS();
    const double v = Argument_GetReal(args, 0);
    // The operation is rounded, so 1.2 still means smaller. The value is not: a score of 10 is
    // smaller than 10.5.
    const double op = std::nearbyint(Argument_GetReal(args, 1));
    const double s = g_RunnerGameState.score;
    SetFlag(result, op == 1 ? s < v : op == 2 ? s > v : s == v);
}
void DrawCaptioned(const RValue* args, const CInstance* self, const char* number) {
    // Shared by the score and lives actions. Arguments 0 and 1 are the position and argument 2 is
    // the caption, which is put in front of the number with no space added.
    const std::string text = TextOf(&args[2], true) + number;
    Text_Draw(X(args, 0, self), Y(args, 1, self), text.c_str(), -1, -1);
}
ACTION(F_ActionDrawScore) {
    UNUSED_ACTION_ARGS();
    DrawCaptioned(args, self, std::to_string(g_RunnerGameState.score).c_str());
}
ACTION(F_ActionHighscoreShow) {
    UNUSED_ACTION_ARGS();
    if (Run_Room == nullptr) return;
    // The table fills a box of 200 x 200 centred in the room, with 20 pixels per place. In a room
    // of 640 x 480 it runs from x 220 to 420 and starts at y 140, so place 3 is drawn at y 180.
    // The action's arguments are not read.
    const int32_t cx = Run_Room->width / 2, cy = Run_Room->height / 2;
    const int32_t x1 = cx - 100, y1 = cy - 100, x2 = cx + 100, y2 = cy + 100;
    const int32_t step = (y2 - y1) / 10;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        const float y = float(y1 + (place - 1) * step);
        if (HighScore_HasName(place)) Text_Draw(float(x1), y, HighScore_GetName(place), -1, -1);
        const std::string score = std::to_string(HighScore_GetValue(place));
        // The width of the number is subtracted from the right edge, so the scores line up on
        // their last digit. A place without a name still shows its score.
        Text_Draw(float(x2 - Text_StringWidth(score.c_str(), -1)), y, score.c_str(), -1, -1);
    }
}
ACTION(F_ActionHighscoreClear) {
    UNUSED_ACTION_ARGS();
    HighScore_Clear();
}
ACTION(F_ActionSetLife) {
    UNUSED_ACTION_ARGS();
    const int32_t v = I(args, 0);
    const int32_t old = g_RunnerGameState.lives;
    g_RunnerGameState.lives = Relative() ? int32_t(int64_t(old) + v) : v;
    // Only the step from at least 1 to 0 or less raises the event. Lives going from 0 to -1 do not
    // raise it again. The new number is stored first, so the handlers of the event see it and may
    // change it.
    if (old >= 1 && g_RunnerGameState.lives <= 0) Event_PerformAll(EVENT_OTHER, OTHER_NO_MORE_LIVES);
}
ACTION(F_ActionIfLife) {
    UNUSED_ACTION_ARGS();
    const int32_t v = I(args, 0), op = I(args, 1), lives = g_RunnerGameState.lives;
    SetFlag(result, op == 1 ? lives < v : op == 2 ? lives > v : lives == v);
}
ACTION(F_ActionDrawLife) {
    UNUSED_ACTION_ARGS();
    DrawCaptioned(args, self, std::to_string(g_RunnerGameState.lives).c_str());
}
ACTION(F_ActionSetHealth) {
    UNUSED_ACTION_ARGS();
    const double v = Argument_GetReal(args, 0);
    const double old = g_RunnerGameState.health;
    g_RunnerGameState.health = Relative() ? old + v : v;
    // The same crossing rule as for lives, but on reals: going from 0.5 to 0 raises the event, and
    // lowering a health that is already 0 does not.
    if (old > 0.0 && g_RunnerGameState.health <= 0.0) Event_PerformAll(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
}
ACTION(F_ActionIfHealth) {
    UNUSED_ACTION_ARGS();
    const double v = Argument_GetReal(args, 0), h = g_RunnerGameState.health;
    // Unlike the operation of action_if_score, this one is read as an integer argument; the health
    // itself is compared as a real.
    const int32_t op = I(args, 1);
    SetFlag(result, op == 1 ? h < v : op == 2 ? h > v : h == v);
}

// The seventeen back colours (0: none) and the bar colours: set 0 red to lime through yellow,
// set 1 black to white through gray, sets 2 to 17 one colour each. Script colours, 0xBBGGRR.
constexpr int32_t kNamedColours[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                       0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                       0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
ACTION(F_ActionDrawHealth) {
    UNUSED_ACTION_ARGS();
    const int32_t back = I(args, 4), bar = I(args, 5);
    // A back colour outside 0..16 draws no background; a bar choice outside 0..17 takes set 0.
    const bool showBack = back >= 1 && back <= 16;
    // The choices start at 1 while the table starts at 0. Back colour 11 takes entry 10, which is
    // 0x0000FF, red in this byte order.
    const int32_t backColour = showBack ? kNamedColours[back - 1] : 0;
    int32_t lo = 0x0000FF, mid = 0x00FFFF, hi = 0x00FF00;
    if (bar == 1) {
        lo = 0x000000, mid = 0x808080, hi = 0xFFFFFF;
    } else if (bar >= 2 && bar <= 17) {
        // Giving the three stops the same colour makes the bar plain. Bar choices start at 2, so
        // 12 takes entry 10, the same red as back colour 11.
        lo = mid = hi = kNamedColours[bar - 2];
    }
    Draw_Healthbar(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self),
                   static_cast<float>(g_RunnerGameState.health), backColour, lo, mid, hi, 0, showBack, true);
}

// ---- drawing ----

ACTION(F_ActionDrawText) {
    UNUSED_ACTION_ARGS();
    // The text is converted the way dialogs do it, so '#' breaks the line here, whereas
    // F_ActionDrawVariable draws the value's text without that conversion.
    const std::string text = TextOf(&args[0], true);
    Text_Draw(X(args, 1, self), Y(args, 2, self), text.c_str(), -1, -1);
}
ACTION(F_ActionDrawTextTransformed) {
    UNUSED_ACTION_ARGS();
    const std::string text = TextOf(&args[0], true);
    Text_DrawTransformed(X(args, 1, self), Y(args, 2, self), text.c_str(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
ACTION(F_ActionDrawVariable) {
    UNUSED_ACTION_ARGS();
    const std::string text = TextOf(&args[0], false);
    Text_Draw(X(args, 1, self), Y(args, 2, self), text.c_str(), -1, -1);
}
ACTION(F_ActionDrawRectangle) {
    UNUSED_ACTION_ARGS();
    Draw_Rectangle(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), I(args, 4) > 0);
}
ACTION(F_ActionDrawGradientHor) {
    UNUSED_ACTION_ARGS();
    const int32_t c1 = I(args, 4), c2 = I(args, 5);
    // The four corner colours go in as c1, c2, c2, c1. The vertical gradient passes c1, c1, c2,
    // c2, and this order is the one difference between the two actions.
    Draw_RectangleColour(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), c1, c2, c2, c1, false);
}
ACTION(F_ActionDrawGradientVert) {
    UNUSED_ACTION_ARGS();
    const int32_t c1 = I(args, 4), c2 = I(args, 5);
    Draw_RectangleColour(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), c1, c1, c2, c2, false);
}
ACTION(F_ActionDrawEllipse) {
    UNUSED_ACTION_ARGS();
    Draw_Ellipse(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), B(args, 4));
}
ACTION(F_ActionDrawEllipseGradient) {
    UNUSED_ACTION_ARGS();
    Draw_EllipseColour(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), I(args, 4), I(args, 5),
                       false);
}
ACTION(F_ActionDrawLine) {
    UNUSED_ACTION_ARGS();
    Draw_Line(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self));
}
ACTION(F_ActionDrawArrow) {
    UNUSED_ACTION_ARGS();
    Draw_Arrow(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), F(args, 4));
}
ACTION(F_ActionColour) {
    UNUSED_ACTION_ARGS();
    Draw_SetColour(I(args, 0));
}
ACTION(F_ActionFont) {
    UNUSED_ACTION_ARGS();
    // The action sets the horizontal alignment together with the font, so text drawn later is
    // affected by both.
    Text_SetFont(I(args, 0));
    Text_SetHAlign(I(args, 1));
}


// ---- instances, sprites and time lines (assigned as script assignments to the variables) ----

// Assigns the built-in variable as a script assignment to it does.
void AssignBuiltin(CInstance* self, const char* name, const RValue& value) {
    // Looked up by name on each call and written through the variable's setter, so that its side
    // effects happen as for a script. An unknown name, or a variable without a setter, is passed
    // over without an error.
    const int32_t index = BuiltinVariable_Find(name);
    const BuiltinVariable* v = index >= 0 ? BuiltinVariable_Get(index) : nullptr;
    if (v != nullptr && v->setter != nullptr) v->setter(self, 0, &value);
}
void AssignReal(CInstance* self, const char* name, double d) { AssignBuiltin(self, name, RValue_MakeReal(d)); }

// A new instance of obj at x, y with speed and then direction set before its create event.
void CreateMoving(int32_t obj, float x, float y, bool moving, float speed, float direction) {
    // The object is checked first, so the error names the missing index and no instance is made.
    if (!Object_Exists(obj)) {
        char text[64];
        std::snprintf(text, sizeof text, "Creating instance for non-existing object: %d", obj);
        Code_Error(text, false);
        return;
    }
    // Without a motion the ordinary creation command does the whole job. The longer way below
    // exists to get in between the making of the instance and its create event.
    if (!moving) {
        Command_CreateInstance(obj, x, y);
        return;
    }
    if (Run_Room == nullptr) return;
    CInstance* i = Run_Room->CreateInstance(x, y, obj);
    i->SetSpeed(speed);
    i->SetDirection(direction);
    // The create event runs after speed and direction are set, so its code can read them or
    // replace them. The created mark is set once the event has returned.
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->created = 1;
}
ACTION(F_ActionCreateObjectMotion) {
    UNUSED_ACTION_ARGS();
    CreateMoving(I(args, 0), X(args, 1, self), Y(args, 2, self), true, F(args, 3), F(args, 4));
}
ACTION(F_ActionCreateObjectRandom) {
    UNUSED_ACTION_ARGS();
    const int32_t objects[4] = {I(args, 0), I(args, 1), I(args, 2), I(args, 3)};
    bool any = false;
    // At least one of the four must exist, or the redrawing below would never end.
    for (int32_t o : objects) any |= Object_Exists(o);
    if (!any) return;
    // Missing objects are drawn again, so the existing ones share the chance by slots. An object
    // named in two slots, beside one named once, is picked two times out of three.
    int32_t pick = objects[Random_IRandom(4)];
    while (!Object_Exists(pick)) pick = objects[Random_IRandom(4)];
    CreateMoving(pick, X(args, 4, self), Y(args, 5, self), false, 0, 0);
}
ACTION(F_ActionChangeObject) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) Command_ChangeInstance(self, I(args, 0), B(args, 1));
}
ACTION(F_ActionSetSprite) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    Command_SetSprite(self, I(args, 0));
    const float scale = F(args, 1);
    // A scale of 0 or less means leave the scale as it is, and the sprite is changed all the same.
    if (scale > 0.0f) {
        self->SetImageScaleX(scale);
        self->SetImageScaleY(scale);
    }
}
ACTION(F_ActionSpriteSet) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    Command_SetSprite(self, I(args, 0));
    const float frame = F(args, 1);
    // A negative frame keeps the current image index, while the animation speed is assigned either
    // way.
    if (frame >= 0.0f) AssignReal(self, "image_index", frame);
    AssignReal(self, "image_speed", F(args, 2));
}
ACTION(F_ActionSpriteTransform) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    const int32_t mirror = I(args, 3);
    // Mirroring is a negative scale: 1 flips horizontally, 2 vertically and 3 both. A horizontal
    // scale of 2 with mirror 1 is stored as -2.
    self->SetImageScaleX((mirror == 1 || mirror == 3) ? -F(args, 0) : F(args, 0));
    self->SetImageScaleY((mirror == 2 || mirror == 3) ? -F(args, 1) : F(args, 1));
    self->SetImageAngle(F(args, 2));
}
ACTION(F_ActionSpriteColour) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    AssignReal(self, "image_blend", I(args, 0));
    AssignReal(self, "image_alpha", F(args, 1));
}
ACTION(F_ActionSetTimeline) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    // Set one after the other through the variables' setters, with running last, so the time line
    // starts with its index and position already in place.
    AssignReal(self, "timeline_index", I(args, 0));
    AssignReal(self, "timeline_position", F(args, 1));
    AssignReal(self, "timeline_running", 1);
}
ACTION(F_ActionTimelineSet) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    AssignReal(self, "timeline_index", I(args, 0));
    AssignReal(self, "timeline_position", F(args, 1));
    // The third argument is reversed: 0 starts the time line and anything else leaves it stopped.
    // The fourth loops it only when it is exactly 1.
    AssignReal(self, "timeline_running", I(args, 2) == 0 ? 1 : 0);
    AssignReal(self, "timeline_loop", I(args, 3) == 1 ? 1 : 0);
}
ACTION(F_ActionSetTimelinePosition) {
    UNUSED_ACTION_ARGS();
    // The present position is added here, before the assignment, because the setter is simply
    // given the new value.
    if (self != nullptr) AssignReal(self, "timeline_position", F(args, 0) + (Relative() ? self->timelinePosition : 0.0f));
}
ACTION(F_ActionSetTimelineSpeed) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) AssignReal(self, "timeline_speed", F(args, 0) + (Relative() ? self->timelineSpeed : 0.0f));
}
ACTION(F_ActionTimelineStart) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) AssignReal(self, "timeline_running", 1);
}
ACTION(F_ActionTimelinePause) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) AssignReal(self, "timeline_running", 0);
}
ACTION(F_ActionTimelineStop) {
    UNUSED_ACTION_ARGS();
    if (self == nullptr) return;
    // Stopping differs from pausing by the return to position 0; a later start then begins anew.
    AssignReal(self, "timeline_running", 0);
    AssignReal(self, "timeline_position", 0);
}
ACTION(F_ActionPath) {
    UNUSED_ACTION_ARGS();
    // The argument order differs from StartPath's: the third argument goes last, and the fourth is
    // passed reversed.
    if (self != nullptr) self->StartPath(I(args, 0), F(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}
ACTION(F_ActionLinearStep) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr) Motion_LinearStep(self, X(args, 0, self), Y(args, 1, self), F(args, 2), kWhichAll, B(args, 3));
}
ACTION(F_ActionPotentialStep) {
    UNUSED_ACTION_ARGS();
    if (self != nullptr)
        Motion_PotentialStep(self, X(args, 0, self), Y(args, 1, self), F(args, 2), kWhichAll, I(args, 3) > 0);
}
ACTION(F_ActionPreviousRoom) {
    UNUSED_ACTION_ARGS();
    const int32_t current = g_RunnerGameState.currentRoom;
    // Checked before Room_Previous is asked, as the first room has none before it. Should the
    // error call return, the quit code still ends the run and no room change is requested.
    if (current == Room_First()) {
        Code_Error("Moving to previous room before the first room.", true);
        RoomChangeCode = kRoomChangeQuit;
        return;
    }
    Command_RoomGoto(Room_Previous(current));
}
ACTION(F_ActionNextRoom) {
    UNUSED_ACTION_ARGS();
    const int32_t current = g_RunnerGameState.currentRoom;
    // The mirror image of the previous-room action: the last room has no successor, so the error
    // is raised and the quit code set in place of a room change.
    if (current == Room_Last()) {
        Code_Error("Moving to next room after the last room.", true);
        RoomChangeCode = kRoomChangeQuit;
        return;
    }
    Command_RoomGoto(Room_Next(current));
}
ACTION(F_ActionSaveGame) {
    UNUSED_ACTION_ARGS();
    // An argument that is not a string reaches Game_Save as a null name.
    Game_Save(RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : nullptr);
}
ACTION(F_ActionLoadGame) {
    UNUSED_ACTION_ARGS();
    Game_Load(RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : nullptr);
}

// The script with the five values as its arguments; its result is the action's.
ACTION(F_ActionExecuteScript) {
    UNUSED_ACTION_ARGS();
    RValue passed[5];
    // The script gets five arguments in any case. args[0] is the script, so passed[i] comes from
    // args[i + 1]: with an argc of 3, passed[0] and passed[1] are filled and the other three stay
    // 0.
    for (int32_t i = 0; i < 5; ++i) {
        RValue_InitReal(&passed[i], 0.0);
        if (i + 1 < argc) RValue_Assign(&passed[i], &args[i + 1]);
    }
    RValue local;
    RValue_InitReal(&local, 0.0);
    // A failed script is reported as an error of this action, but only when a text is pending.
    if (!Script_Perform(I(args, 0), self, other, 5, &local, passed) && Error_PendingText != nullptr &&
        Error_PendingText->m_pText != nullptr)
        Code_Error(Error_PendingText->m_pText, false);
    // The old value is released before it is overwritten, since any reference it held would
    // otherwise be lost. local is not released afterwards, because result carries its value on.
    RValue_Release(result);
    *result = local;
}
ACTION(F_ActionInherited) {
    UNUSED_ACTION_ARGS();
    // Starts from the object whose event is running and not from self's own object. In an
    // inherited event the two differ, and going by self would find the same parent again.
    const CObject* object = Object_Lookup(g_RunnerGameState.eventObject);
    if (object == nullptr || !Object_Exists(object->parent)) return;
    Event_PerformObject(self, other, object->parent, g_RunnerGameState.eventType, g_RunnerGameState.eventNumber);
}
ACTION(F_ActionIfMouse) {
    UNUSED_ACTION_ARGS();
    const int32_t button = I(args, 0);
    if (button >= 1 && button <= 3) {
        // Buttons 1 to 3 answer 1 while held and also when just released. Any other number asks
        // whether none of the three is held.
        SetFlag(result, IO_ButtonDown(button, 0) || IO_ButtonReleased(button, 0));
    } else {
        SetFlag(result, !IO_ButtonDown(1, 0) && !IO_ButtonDown(2, 0) && !IO_ButtonDown(3, 0));
    }
}
ACTION(F_ActionSetCaption) {
    UNUSED_ACTION_ARGS();
    static const char* const kNames[6] = {"show_score", "caption_score", "show_lives",
                                          "caption_lives", "show_health", "caption_health"};
    for (int32_t i = 0; i < 6; ++i) {
        // The names and arguments alternate between a show flag and a caption text, so an even
        // index is a flag and an odd one a text: arguments 2 and 3 set show_lives and
        // caption_lives.
        if (i % 2 == 0) {
            AssignReal(self, kNames[i], B(args, i) ? 1 : 0);
        } else {
            const std::string text = TextOf(&args[i], false);
            // The string made for v belongs to this block. It has to stay alive during the
            // assignment and is released right after it.
            RValue v = RValue_MakeReal(0);
            RValue_SetString(&v, text.c_str());
            AssignBuiltin(self, kNames[i], v);
            RValue_Release(&v);
        }
    }
    g_RunnerGameState.captionSettingsChanged = 1;
}
ACTION(F_ActionDrawLifeImages) {
    UNUSED_ACTION_ARGS();
    CSprite* sprite = Sprite_Get(I(args, 2));
    // A missing sprite draws nothing and raises no error, unlike in action_draw_sprite.
    if (sprite == nullptr) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    // One image per life, side by side: a sprite 32 wide at x 10 is drawn at 10, 42 and 74 for
    // three lives. With 0 lives or fewer the loop does not run.
    for (int32_t i = 0; i < g_RunnerGameState.lives; ++i)
        SpriteDraw(sprite, 0, x + float(i) * float(sprite->width), y, 1, 1, 0, 0xFFFFFF, 1);
}
ACTION(F_ActionDrawSprite) {
    UNUSED_ACTION_ARGS();
    CSprite* sprite = Sprite_Get(I(args, 0));
    if (sprite == nullptr) {
        Code_Error("Trying to draw a non-existing sprite.", false);
        return;
    }
    int32_t frame = I(args, 3);
    // A negative frame means the one self is showing: an image index of 2.7 gives frame 2. Without
    // an instance it is frame 0.
    if (frame < 0) frame = self != nullptr ? static_cast<int32_t>(std::floor(self->imageIndex)) : 0;
    SpriteDraw(sprite, frame, X(args, 1, self), Y(args, 2, self), 1, 1, 0, 0xFFFFFF, 1);
}
ACTION(F_ActionDrawBackground) {
    UNUSED_ACTION_ARGS();
    CBackground* back = Background_Get(I(args, 0));
    if (back == nullptr) {
        Code_Error("Trying to draw a non-existing background.", false);
        return;
    }
    const bool tiled = I(args, 3) > 0;
    // The room's size is the area to be tiled. Without a room it is passed as 0 x 0.
    const float w = Run_Room != nullptr ? float(Run_Room->width) : 0.0f;
    const float h = Run_Room != nullptr ? float(Run_Room->height) : 0.0f;
    back->DrawTiled(X(args, 1, self), Y(args, 2, self), 1, 1, tiled, tiled, 0, 0, w, h, 0xFFFFFF, 1);
}
ACTION(F_ActionSetCursor) {
    UNUSED_ACTION_ARGS();
    AssignReal(self, "cursor_sprite", I(args, 0));
    Window_SetCursor(I(args, 1) > 0 ? 0 : -1);
}
ACTION(F_ActionFullscreen) {
    UNUSED_ACTION_ARGS();
    const int32_t a = I(args, 0);
    // 1 selects a window, 2 the full screen, and any other value switches from the present state
    // to the other one.
    Window_SetFullscreen(a == 1 ? false : a == 2 ? true : !Window_GetFullscreen());
}
ACTION(F_ActionSnapshot) {
    (void)argc;
    // Hands over to the screen-saving built-in with a fixed count of 1, so that one sees just the
    // file name whatever argc was.
    F_ScreenSave(result, self, other, 1, args);
}

// ---- other ----

ACTION(F_ActionClearInput) {
    UNUSED_ACTION_ARGS();
    IO_Clear();
}

// The family in its order (the order fixes the ids).
// The step forms of the commonest actions, which the interpreter does in the step of a call
// (their quick forms read the arguments the same way).
void StoreHspeed(CInstance* self, float v) { self->SetHspeed(v); }
// The step forms store through the same setters as the quick forms, so a speed changed in the
// interpreter's step has the same effects as one changed by a call.
void StoreVspeed(CInstance* self, float v) { self->SetVspeed(v); }
void StorePosition(CInstance* self, float x, float y) { self->SetPosition(x, y); }
// (CInstance has no virtual base: the offsets of its members are fixed.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kOffsetX = static_cast<int32_t>(offsetof(CInstance, x));
constexpr int32_t kOffsetY = static_cast<int32_t>(offsetof(CInstance, y));
constexpr int32_t kOffsetHspeed = static_cast<int32_t>(offsetof(CInstance, hspeed));
constexpr int32_t kOffsetVspeed = static_cast<int32_t>(offsetof(CInstance, vspeed));
#pragma GCC diagnostic pop
// The step forms know the speeds by offset alone, without their type. If their size changed, this
// stops the build instead of letting wrong bytes be read.
static_assert(sizeof(CInstance::hspeed) == sizeof(float) && sizeof(CInstance::vspeed) == sizeof(float),
              "the speeds are floats");
// Carries the address of the relative flag itself, the same variable that Relative reads, so both
// ways of setting it are seen by the following actions.
const BuiltinStepForm kStepSetRelative{
    BUILTIN_STEP_SET_FLAG, 1, &g_RunnerGameState.argumentRelative, nullptr, {0, 0}, nullptr, nullptr};
const BuiltinStepForm kStepSetHspeed{BUILTIN_STEP_FIELDS, 1,           nullptr, &g_RunnerGameState.argumentRelative,
                                     {kOffsetHspeed, 0},  StoreHspeed, nullptr};
const BuiltinStepForm kStepSetVspeed{BUILTIN_STEP_FIELDS, 1,           nullptr, &g_RunnerGameState.argumentRelative,
                                     {kOffsetVspeed, 0},  StoreVspeed, nullptr};
// Takes two offsets and two numbers, x before y, in the order in which StorePosition expects them.
// The forms for the speeds use one offset and leave the second at 0.
const BuiltinStepForm kStepMoveTo{BUILTIN_STEP_FIELDS,  2,       nullptr,      &g_RunnerGameState.argumentRelative,
                                  {kOffsetX, kOffsetY}, nullptr, StorePosition};
const BuiltinStepForm kStepIfVariable{BUILTIN_STEP_COMPARE, 3, nullptr, nullptr, {0, 0}, nullptr, nullptr};

// A row gives the name, the routine and the number of arguments, and for the commonest actions
// also a quick form and a step form. Both spellings of colour have rows of their own. The table is
// not const because TakeHandedOverRoutines replaces routines in it; names, order and counts stay.
BuiltinRegistration kFunctions[] = {
    {"action_path_old", F_ActionNothing, 3},
    {"action_set_sprite", F_ActionSetSprite, 2},
    {"action_draw_font", F_ActionNothing, 1},
    {"action_draw_font_old", F_ActionNothing, 6},
    {"action_fill_color", F_ActionNothing, 1},
    {"action_fill_colour", F_ActionNothing, 1},
    {"action_line_color", F_ActionNothing, 1},
    {"action_line_colour", F_ActionNothing, 1},
    {"action_highscore", F_ActionNothing, 0},
    {"action_set_relative", F_ActionSetRelative, 1, 0, Q_ActionSetRelative, &kStepSetRelative},
    {"action_move", F_ActionMove, 2},
    {"action_set_motion", F_ActionSetMotion, 2},
    {"action_set_hspeed", F_ActionSetHspeed, 1, 0, Q_ActionSetHspeed, &kStepSetHspeed},
    {"action_set_vspeed", F_ActionSetVspeed, 1, 0, Q_ActionSetVspeed, &kStepSetVspeed},
    {"action_set_gravity", F_ActionSetGravity, 2},
    {"action_set_friction", F_ActionSetFriction, 1},
    {"action_move_point", F_ActionMovePoint, 3},
    {"action_move_to", F_ActionMoveTo, 2, 0, Q_ActionMoveTo, &kStepMoveTo},
    {"action_move_start", F_ActionMoveStart, 0},
    {"action_move_random", F_ActionMoveRandom, 2},
    {"action_snap", F_ActionSnap, 2},
    {"action_wrap", F_ActionWrap, 1},
    {"action_reverse_xdir", F_ActionReverseXdir, 0},
    {"action_reverse_ydir", F_ActionReverseYdir, 0},
    {"action_move_contact", F_ActionMoveContact, 3},
    {"action_bounce", F_ActionBounce, 2},
    {"action_path", F_ActionPath, 4},
    {"action_path_end", F_ActionPathEnd, 0},
    {"action_path_position", F_ActionPathPosition, 1},
    {"action_path_speed", F_ActionPathSpeed, 1},
    {"action_linear_step", F_ActionLinearStep, 4},
    {"action_potential_step", F_ActionPotentialStep, 4},
    {"action_kill_object", F_ActionKillObject, 0},
    {"action_create_object", F_ActionCreateObject, 3},
    {"action_create_object_motion", F_ActionCreateObjectMotion, 5},
    {"action_create_object_random", F_ActionCreateObjectRandom, 6},
    {"action_change_object", F_ActionChangeObject, 2},
    {"action_kill_position", F_ActionKillPosition, 2},
    {"action_sprite_set", F_ActionSpriteSet, 3},
    {"action_sprite_transform", F_ActionSpriteTransform, 4},
    {"action_sprite_color", F_ActionSpriteColour, 2},
    {"action_sprite_colour", F_ActionSpriteColour, 2},
    {"action_sound", F_ActionNotAvailable, 2},
    {"action_end_sound", F_ActionNotAvailable, 1},
    {"action_if_sound", F_ActionNotAvailable, 1},
    {"action_another_room", F_ActionAnotherRoom, 1},
    {"action_current_room", F_ActionCurrentRoom, 0},
    {"action_previous_room", F_ActionPreviousRoom, 0},
    {"action_next_room", F_ActionNextRoom, 0},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0},
    {"action_set_alarm", F_ActionSetAlarm, 2},
    {"action_sleep", F_ActionSleep, 2},
    {"action_set_timeline", F_ActionSetTimeline, 2},
    {"action_set_timeline_position", F_ActionSetTimelinePosition, 1},
    {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1},
    {"action_timeline_set", F_ActionTimelineSet, 4},
    {"action_timeline_start", F_ActionTimelineStart, 0},
    {"action_timeline_pause", F_ActionTimelinePause, 0},
    {"action_timeline_stop", F_ActionTimelineStop, 0},
    {"action_message", F_ActionMessage, 1},
    {"action_show_info", F_ActionClearInput, 0},
    {"action_show_video", F_ActionClearInput, 3},
    {"action_end_game", F_ActionEndGame, 0},
    {"action_restart_game", F_ActionRestartGame, 0},
    {"action_save_game", F_ActionSaveGame, 1},
    {"action_load_game", F_ActionLoadGame, 1},
    {"action_replace_sprite", F_ActionReplaceSprite, 3},
    {"action_replace_sound", F_ActionNotAvailable, 2},
    {"action_replace_background", F_ActionReplaceBackground, 2},
    {"action_if_empty", F_ActionIfEmpty, 3},
    {"action_if_collision", F_ActionIfCollision, 3},
    {"action_if", F_ActionIf, 1},
    {"action_if_number", F_ActionIfNumber, 3},
    {"action_if_object", F_ActionIfObject, 3},
    {"action_if_question", F_ActionIfQuestion, 1},
    {"action_if_dice", F_ActionIfDice, 1},
    {"action_if_mouse", F_ActionIfMouse, 1},
    {"action_if_aligned", F_ActionIfAligned, 2},
    {"action_execute_script", F_ActionExecuteScript, 6},
    {"action_inherited", F_ActionInherited, 0},
    {"action_if_variable", F_ActionIfVariable, 3, 0, Q_ActionIfVariable, &kStepIfVariable},
    {"action_draw_variable", F_ActionDrawVariable, 3},
    {"action_set_score", F_ActionSetScore, 1},
    {"action_if_score", F_ActionIfScore, 2},
    {"action_draw_score", F_ActionDrawScore, 3},
    {"action_highscore_show", F_ActionHighscoreShow, 11},
    {"action_highscore_clear", F_ActionHighscoreClear, 0},
    {"action_set_life", F_ActionSetLife, 1},
    {"action_if_life", F_ActionIfLife, 2},
    {"action_draw_life", F_ActionDrawLife, 3},
    {"action_draw_life_images", F_ActionDrawLifeImages, 3},
    {"action_set_health", F_ActionSetHealth, 1},
    {"action_if_health", F_ActionIfHealth, 2},
    {"action_draw_health", F_ActionDrawHealth, 6},
    {"action_set_caption", F_ActionSetCaption, 6},
    {"action_partsyst_create", F_ActionNotAvailable, 1},
    {"action_partsyst_destroy", F_ActionNotAvailable, 0},
    {"action_partsyst_clear", F_ActionNotAvailable, 0},
    {"action_parttype_create_old", F_ActionNotAvailable, 6},
    {"action_parttype_create", F_ActionNotAvailable, 6},
    {"action_parttype_color", F_ActionNotAvailable, 6},
    {"action_parttype_colour", F_ActionNotAvailable, 6},
    {"action_parttype_life", F_ActionNotAvailable, 3},
    {"action_parttype_speed", F_ActionNotAvailable, 6},
    {"action_parttype_gravity", F_ActionNotAvailable, 3},
    {"action_parttype_secondary", F_ActionNotAvailable, 5},
    {"action_partemit_create", F_ActionNotAvailable, 6},
    {"action_partemit_destroy", F_ActionNotAvailable, 1},
    {"action_partemit_burst", F_ActionNotAvailable, 3},
    {"action_partemit_stream", F_ActionNotAvailable, 3},
    {"action_cd_play", F_ActionNotAvailable, 2},
    {"action_cd_stop", F_ActionNotAvailable, 0},
    {"action_cd_pause", F_ActionNotAvailable, 0},
    {"action_cd_resume", F_ActionNotAvailable, 0},
    {"action_cd_present", F_ActionNotAvailable, 0},
    {"action_cd_playing", F_ActionNotAvailable, 0},
    {"action_set_cursor", F_ActionSetCursor, 2},
    {"action_webpage", F_ActionNotAvailable, 1},
    {"action_draw_sprite", F_ActionDrawSprite, 4},
    {"action_draw_background", F_ActionDrawBackground, 4},
    {"action_draw_text", F_ActionDrawText, 3},
    {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6},
    {"action_draw_rectangle", F_ActionDrawRectangle, 5},
    {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6},
    {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6},
    {"action_draw_ellipse", F_ActionDrawEllipse, 5},
    {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6},
    {"action_draw_line", F_ActionDrawLine, 4},
    {"action_draw_arrow", F_ActionDrawArrow, 5},
    {"action_color", F_ActionColour, 1},
    {"action_colour", F_ActionColour, 1},
    {"action_font", F_ActionFont, 2},
    {"action_fullscreen", F_ActionFullscreen, 1},
    {"action_snapshot", F_ActionSnapshot, 1},
    {"action_effect", F_ActionNotAvailable, 6},
};
// Guards the ids: a row added or lost by accident stops the build. A row moved within the table is
// not noticed here.
static_assert(std::size(kFunctions) == 136, "136 actions");

// The registration table with the routines handed over from above in place of the
// placeholder.
void TakeHandedOverRoutines() {
    // Rows are matched by name, and only the routine is replaced, so the id and argument count of
    // the table remain. A name the table lacks is ignored. Two spellings of one action need a row
    // each in the set, and of two sets naming the same action the later one wins.
    for (const ActionRoutineSet& set : g_ActionRoutines)
        for (size_t r = 0; r < set.count; ++r)
            for (BuiltinRegistration& row : kFunctions)
                if (std::strcmp(row.name, set.rows[r].name) == 0) row.fn = set.rows[r].fn;
}

}  // namespace

void InitActionFunctions() {
    // Has to come before Function_AddFamily, so that the family is registered with the routines
    // handed over and not with their placeholder.
    TakeHandedOverRoutines();
    Function_AddPlaceholder(F_ActionNotAvailable);
    Function_AddFamily(kFunctions, std::size(kFunctions));
}
