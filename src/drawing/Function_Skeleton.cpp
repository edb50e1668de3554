/*
 * Turns script calls into work on skeletons along two routes. Calls about the running instance go
 * through State to its CSkeletonInstance, which they query or change. Calls that name a sprite go
 * through SkeletonSprite, which lets just the skeleton kind pass, and on to the drawing functions
 * or, by way of ListTarget, to the sprite's lists. Many routines write a failure value first and
 * overwrite it on success, so an early return already leaves an answer. Where a text is followed
 * by further arguments, it is copied into a std::string before those are converted.
 */
#include "drawing/Function_Skeleton.h"

#include "data/DS_Table.h"
#include "drawing/Skeleton_Sprite.h"
#include "drawing/Sprite_Class.h"
#include "runner/Instance.h"
#include "runner/Instance_Skeleton.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <string>

namespace {

// Null covers both a call without an instance and an instance for which no skeleton state is
// found; callers treat the two alike.
CSkeletonInstance* State(CInstance* self) { return self != nullptr ? Instance_GetSkeleton(self) : nullptr; }

// Replaces the whole value, so a second call in the same routine simply overrides the -1 written
// at its start.
void Real(RValue* result, double v) { *result = RValue_MakeReal(v); }

// Taking a std::string lets callers pass either a skeleton's text or a literal. The text is passed
// on as a C string and so ends at its first zero character.
void String(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// A skeleton sprite by index; null for a missing sprite or one of another kind.
CSprite* SkeletonSprite(int32_t index) {
    CSprite* s = Sprite_Get(index);
    return s != nullptr && s->kind == SPRITE_SKELETON ? s : nullptr;
}

// The checks of the list built-ins: the sprite (with its message) and the list.
const CSkeletonSprite* ListTarget(RValue* args, const char* notSkeleton) {
    // The sprite is tested before the list, so when both are wrong the script sees the sprite's
    // message alone.
    CSprite* s = SkeletonSprite(Argument_GetInt32(args, 0));
    if (s == nullptr) {
        Code_Error(notSkeleton, false);
        return nullptr;
    }
    // Tests just that the list exists. The callers convert argument 1 again and pass the index on,
    // not a pointer.
    if (g_DsLists.Get(Argument_GetInt32(args, 1)) == nullptr) {
        Code_Error("Data structure with index does not exist.", false);
        return nullptr;
    }
    // A skeleton sprite without valid data gives null with no message. The pointer returned is
    // borrowed from the sprite, which keeps ownership, so it must not be stored or freed.
    return s->skeleton != nullptr && s->skeleton->IsValid() ? s->skeleton.get() : nullptr;
}

// The mask drops bits outside the kind before comparing, so extra flags on a value do not hide a
// real.
bool IsReal(const RValue& v) { return (v.kind & VALUE_KIND_MASK) == VALUE_REAL; }

}  // namespace

void F_SkeletonAnimationSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    CSkeletonInstance* s = State(self);
    // Failure is 0 here, while the setters below that report failure use -1.
    if (s == nullptr) return Real(result, 0);
    s->SetAnimation(Argument_GetString(args, 0));
    // Runs after the new animation is set but before imageIndex is zeroed; in the other order it
    // would run with the frame already at 0.
    self->TakeStepStarts();
    self->imageIndex = 0.0f;
    Real(result, 1);
}

// skeleton_animation_get and skeleton_animation_get_ext: one argument names the track.
void F_SkeletonAnimationGet(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    CSkeletonInstance* s = State(self);
    // Argument 0 is read only when exactly one was passed; otherwise track 0 is used and args is
    // not touched.
    String(result, s != nullptr ? s->GetAnimation(argc == 1 ? Argument_GetInt32(args, 0) : 0) : "");
}

void F_SkeletonAnimationMix(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    // Two texts are needed at once, so both are copied before the call; neither then depends on
    // what converting the next argument does.
    const std::string from = Argument_GetString(args, 0), to = Argument_GetString(args, 1);
    s->SetAnimationMix(from.c_str(), to.c_str(), Argument_GetFloat(args, 2));
    Real(result, 1);
}

void F_SkeletonAnimationSetExt(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    const std::string name = Argument_GetString(args, 0);
    s->SetAnimationExt(name.c_str(), Argument_GetInt32(args, 1));
    Real(result, 1);
}

void F_SkeletonAnimationGetDuration(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    CSkeletonInstance* s = State(self);
    // Without a skeleton the answer is 0.0, and the name is not converted.
    Real(result, s != nullptr ? s->GetAnimationDuration(Argument_GetString(args, 0)) : 0.0);
}

void F_SkeletonAnimationClear(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The result is 0 whether or not there was a skeleton to clear, so it says nothing about
    // success.
    Real(result, 0);
    CSkeletonInstance* s = State(self);
    if (s != nullptr) s->ClearAnimation(Argument_GetInt32(args, 0));
}

void F_SkeletonSkinSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    s->SetSkin(Argument_GetString(args, 0));
    Real(result, 1);
}

void F_SkeletonSkinGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    CSkeletonInstance* s = State(self);
    String(result, s != nullptr ? s->GetSkin() : "");
}

void F_SkeletonAttachmentSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    const std::string slot = Argument_GetString(args, 0);
    std::string name;
    // The type of argument 1 decides its meaning: a text is taken as the attachment name itself, a
    // real as a sprite index. The number 7 becomes the name of sprite 7 if that exists.
    if (!IsReal(args[1])) {
        name = Argument_GetString(args, 1);
    } else {
        // A sprite index: the sprite's name, or no name (which clears the slot) for none.
        const int32_t sprite = Argument_GetInt32(args, 1);
        if (Sprite_Exists(sprite)) name = Sprite_GetName(sprite);
    }
    s->SetAttachment(slot.c_str(), name.c_str());
    Real(result, 1);
}

void F_SkeletonAttachmentGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    CSkeletonInstance* s = State(self);
    String(result, s != nullptr ? s->GetAttachment(Argument_GetString(args, 0)) : "");
}

void F_SkeletonAttachmentCreate(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    // Only the arguments passed are read: without a sprite and a frame there is nothing to make;
    // a placement left out is the frame as it is (at the bone, scale 1, not turned).
    if (s == nullptr || argc < 3) return;
    // Reading arguments 1 and 2 relies on the argc check just above. A missing sprite or a
    // negative frame leaves the -1 already written.
    const int32_t sprite = Argument_GetInt32(args, 1), frame = Argument_GetInt32(args, 2);
    if (!Sprite_Exists(sprite) || frame < 0) return;
    const std::string name = Argument_GetString(args, 0);
    // Reads an optional argument or falls back. With argc = 5, arguments 3 and 4 are read, 5 and 6
    // become 1, and 7 becomes 0, so the frame is moved but neither scaled nor turned.
    auto arg = [&](int32_t i, float fallback) { return argc > i ? Argument_GetFloat(args, i) : fallback; };
    s->CreateAttachment(name.c_str(), sprite, frame, arg(3, 0), arg(4, 0), arg(5, 1), arg(6, 1), arg(7, 0));
    Real(result, 1);
}

void F_SkeletonCollisionDrawSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    // Stored in the calling instance's own skeleton state, not in the sprite.
    s->drawCollision = Argument_GetBool(args, 0);
    Real(result, 1);
}

namespace {

template <typename F>
void BoneCall(RValue* result, CInstance* self, RValue* args, F call) {
    // Shared body of the four bone built-ins, which differ in the method that call picks. The
    // result has three values: -1 without a skeleton, 1 when the method succeeds, 0 when it
    // answers false.
    Real(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    const std::string bone = Argument_GetString(args, 0);
    // The bone name points into a local string that ends with this function, so the methods must
    // not keep the pointer.
    Real(result, call(*s, bone.c_str(), Argument_GetInt32(args, 1)) ? 1 : 0);
}

}  // namespace

void F_SkeletonBoneDataGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The lambda captures nothing; the skeleton, the bone name and the integer from argument 1 all
    // arrive as parameters from BoneCall.
    BoneCall(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.BoneDataGet(b, m); });
}

void F_SkeletonBoneDataSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    BoneCall(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.BoneDataSet(b, m); });
}

void F_SkeletonBoneStateGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    BoneCall(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.BoneStateGet(b, m); });
}

void F_SkeletonBoneStateSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    BoneCall(result, self, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.BoneStateSet(b, m); });
}

void F_DrawSkeleton(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // Stays -1 even after a successful draw, as in the two drawing routines that follow, so
    // scripts cannot use it as a success flag.
    Real(result, -1);
    CSprite* s = SkeletonSprite(Argument_GetInt32(args, 0));
    if (s == nullptr) return;
    const std::string animation = Argument_GetString(args, 1), skin = Argument_GetString(args, 2);
    // Argument 3 is read as an integer here but as a float in F_DrawSkeletonTime; arguments 4 to
    // 10 have the same types in both. The calling instance is passed along as well, which the
    // other two drawing routines do not do. It may be null, since State is not consulted.
    Skeleton_Draw(s->skeleton, animation.c_str(), skin.c_str(), Argument_GetInt32(args, 3), Argument_GetFloat(args, 4),
                  Argument_GetFloat(args, 5), Argument_GetFloat(args, 6), Argument_GetFloat(args, 7),
                  Argument_GetFloat(args, 8), Argument_GetInt32(args, 9), Argument_GetFloat(args, 10), self);
}

void F_DrawSkeletonTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSprite* s = SkeletonSprite(Argument_GetInt32(args, 0));
    if (s == nullptr) return;
    const std::string animation = Argument_GetString(args, 1), skin = Argument_GetString(args, 2);
    Skeleton_DrawTime(s->skeleton, animation.c_str(), skin.c_str(), Argument_GetFloat(args, 3),
                      Argument_GetFloat(args, 4), Argument_GetFloat(args, 5), Argument_GetFloat(args, 6),
                      Argument_GetFloat(args, 7), Argument_GetFloat(args, 8), Argument_GetInt32(args, 9),
                      Argument_GetFloat(args, 10));
}

void F_DrawSkeletonCollision(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    CSprite* s = SkeletonSprite(Argument_GetInt32(args, 0));
    if (s == nullptr) return;
    const std::string animation = Argument_GetString(args, 1);
    // There is no skin argument, so positions move down by one: the integer is argument 2 instead
    // of 3, and the floats 3 to 7 stand where F_DrawSkeleton has 4 to 8.
    Skeleton_DrawCollision(s->skeleton, animation.c_str(), Argument_GetInt32(args, 2), Argument_GetFloat(args, 3),
                           Argument_GetFloat(args, 4), Argument_GetFloat(args, 5), Argument_GetFloat(args, 6),
                           Argument_GetFloat(args, 7));
}

void F_SkeletonAnimationList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Remains the result on success too; what the call produces goes to the list named by argument
    // 1.
    Real(result, -1);
    const CSkeletonSprite* s = ListTarget(args, "skeleton_animation_list: Sprite is not a Skeleton");
    if (s != nullptr) s->AnimationList(Argument_GetInt32(args, 1));
}

void F_SkeletonSkinList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    const CSkeletonSprite* s = ListTarget(args, "skeleton_skin_list: Sprite is not a Skeleton");
    if (s != nullptr) s->SkinList(Argument_GetInt32(args, 1));
}

void F_SkeletonSlotData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Real(result, -1);
    // The message calls the built-in skeleton_slot_map, so search for that text when tracing an
    // error back to this routine.
    const CSkeletonSprite* s = ListTarget(args, "skeleton_slot_map: Sprite is not a Skeleton");
    if (s != nullptr) s->SlotData(Argument_GetInt32(args, 1));
}
