// The sprite rows of the "Resource.." family: properties, creation from files, the screen and
// surfaces, copies and edits, saving and prefetching, handed over to the family's table by name.
// Each row checks its arguments, picks its argument layout by the call's count and calls the
// list or sprite operation.
#include "drawing/Function_ImageResource.h"

#include "drawing/Sprite_Class.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Image_PNGWrite.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Handlers share one signature so that kRoutines can list them by script name, and
// Sprite_ResourceRoutines hands that table out. A handler resolves sprite indices with Sprite_Get
// or Sprite_Exists, refuses kinds it can't treat, and then changes the sprite or the sprite list.
// Work that needs new pixel memory from a grab or a copy asks Sprite_FramesFitBudget first, before
// any slot or bitmap is made. Handlers that change a sprite's box, origin or mask finish with
// MarkBoxesOf, since instances keep boxes derived from the sprite.
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
// Flags of these rows are set when the argument is above 0.
bool On(const RValue* a, int32_t i) { return Argument_GetReal(a, i) > 0; }
void Real(RValue* r, double v) { RValue_SetReal(r, v); }

// A property of an existing sprite, -1 for a missing one.
template <int32_t (*Get)(const CSprite&)>
void Property(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The getter is a template argument, so each property becomes a plain function that fits the
    // routine table. For offsets and box edges -1 can also be a real value, so a script can't take
    // it as proof that the sprite is missing.
    const CSprite* s = Sprite_Get(I(a, 0));
    Real(r, s != nullptr ? Get(*s) : -1);
}
int32_t NumberOf(const CSprite& s) { return s.frameCount; }
int32_t WidthOf(const CSprite& s) { return s.width; }
int32_t HeightOf(const CSprite& s) { return s.height; }
int32_t XOffsetOf(const CSprite& s) { return s.originX; }
int32_t YOffsetOf(const CSprite& s) { return s.originY; }
int32_t BboxModeOf(const CSprite& s) { return s.bboxMode; }
int32_t BboxLeftOf(const CSprite& s) { return s.bboxLeft; }
int32_t BboxRightOf(const CSprite& s) { return s.bboxRight; }
int32_t BboxTopOf(const CSprite& s) { return s.bboxTop; }
int32_t BboxBottomOf(const CSprite& s) { return s.bboxBottom; }
// Flags come back as 1 or 0, which keeps them distinct from the -1 Property gives for a missing
// sprite.
int32_t TransparentOf(const CSprite& s) { return s.transparent ? 1 : 0; }
int32_t SmoothOf(const CSprite& s) { return s.smooth ? 1 : 0; }
int32_t PreloadOf(const CSprite& s) { return s.preload ? 1 : 0; }
int32_t PreciseOf(const CSprite& s) { return s.precise ? 1 : 0; }

void F_SpriteExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Real(r, Sprite_Exists(I(a, 0)) ? 1 : 0); }
void F_SpriteGetName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetString(r, Sprite_GetName(I(a, 0))); }
// Accepts the call and leaves the result as it was; the table uses it for names that have no
// effect here.
void F_Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
// Unlike F_Nothing this logs a line and answers -1, so a script can notice that nothing was done.
void F_Unsupported(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("unsupported function\n");
    Real(r, -1);
}

// Every instance of the room, active or deactivated, showing the sprite gets its box
// recomputed.
void MarkBoxesOf(int32_t sprite) {
    // Only sets a flag; the box itself is not computed here. Deactivated instances are included
    // because they would otherwise come back with a box made from the old sprite data.
    if (Run_Room == nullptr) return;
    for (const RoomInstanceList* list : {&Run_Room->active, &Run_Room->deactivatedList})
        for (CInstance* i = list->head; i != nullptr; i = i->next)
            if (i->spriteIndex == sprite) i->bboxDirty = 1;
}

// Reports a refused vector or skeleton sprite (a null message allows that kind).
bool RefuseKind(const CSprite& s, const char* vectorMessage, const char* skeletonMessage) {
    // True means the error has been reported and the caller must stop. Callers that can handle
    // skeleton sprites pass null as the second message.
    if (s.kind == SPRITE_VECTOR && vectorMessage != nullptr) {
        Code_Error(vectorMessage, false);
        return true;
    }
    if (s.kind == SPRITE_SKELETON && skeletonMessage != nullptr) {
        Code_Error(skeletonMessage, false);
        return true;
    }
    return false;
}

void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    if (RefuseKind(*s, "sprite_collision_mask: not supported for vector sprites", nullptr)) return;
    // Set before the mask is built, so CollisionMask already works on a sprite marked precise.
    s->precise = true;
    s->CollisionMask(On(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), I(a, 8));
    MarkBoxesOf(I(a, 0));
}

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    s->originX = I(a, 1);
    s->originY = I(a, 2);
    // The radius depends on the origin as well as the size, so it has to be computed after both
    // origin fields are written. Any other code that moves the origin needs the same step.
    s->radius = CSprite::ComputeRadius(s->width, s->height, s->originX, s->originY);
    MarkBoxesOf(I(a, 0));
}

void F_SpriteSetBboxMode(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    if (CSprite* s = Sprite_Get(I(a, 0))) {
        s->SetBboxMode(I(a, 1));
        MarkBoxesOf(I(a, 0));
    }
}

void F_SpriteSetBbox(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    if (CSprite* s = Sprite_Get(I(a, 0))) {
        s->SetBbox(I(a, 1), I(a, 2), I(a, 3), I(a, 4));
        MarkBoxesOf(I(a, 0));
    }
}

void F_SpriteSetPrecise(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    const bool precise = On(a, 1);
    // A vector sprite can only become precise once its masks exist. Switching precise off passes
    // this test for every kind.
    if (s->kind == SPRITE_VECTOR && precise && !s->masksBuilt) {
        Code_Error("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                   false);
        return;
    }
    s->SetPrecise(precise);
    MarkBoxesOf(I(a, 0));
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CSprite* to = Sprite_Get(I(a, 0));
    const CSprite* from = Sprite_Get(I(a, 1));
    // A missing sprite on either side ends the call without an error, unlike sprite_assign and
    // sprite_merge, which report it.
    if (to == nullptr || from == nullptr) return;
    // The destination is tested first, so when both are vector sprites only the message about the
    // sprite to change appears.
    if (to->kind == SPRITE_VECTOR) {
        Code_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                   false);
        return;
    }
    if (from->kind == SPRITE_VECTOR) {
        Code_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from "
                   "is a vector sprite",
                   false);
        return;
    }
    to->SetAlphaFromSprite(*from);
}

// The arguments of a long layout called with fewer than it reads (a count between the two
// layouts): the missing ones read as 0. The copies only view the caller's values.
class PaddedArgs {
public:
    // Returns args itself when the call is long enough, otherwise the member array, so the result
    // is valid only while this object lives; callers declare it beside the pointer. With 7
    // arguments and a need of 8, slots 0 to 6 are copied and slot 7 reads as 0. need must not
    // exceed the size of m_values.
    RValue* Of(RValue* args, int32_t argc, int32_t need) {
        if (argc >= need) return args;
        for (int32_t i = 0; i < need; ++i) {
            if (i < argc)
                m_values[i] = args[i];
            else
                RValue_SetReal(&m_values[i], 0);
        }
        return m_values;
    }

private:
    // Must be at least as large as the biggest need passed to Of, which is 10 in
    // sprite_create_from_screen.
    RValue m_values[12]{};
};

// ---- Creation from files ----

void F_SpriteAdd(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = Argument_GetString(args, 0);
    // Exactly six arguments select the short layout, which lacks two of the flags; both are passed
    // as false. Every other count is read as the eight-argument layout and padded, so a call with
    // seven gets 0 for the last value.
    if (argc == 6) {
        Real(r, Sprite_Add(name, I(args, 1), false, On(args, 2), On(args, 3), false, I(args, 4), I(args, 5)));
        return;
    }
    PaddedArgs padded;
    RValue* a = padded.Of(args, argc, 8);
    Real(r, Sprite_Add(name, I(a, 1), On(a, 2), On(a, 3), On(a, 4), On(a, 5), I(a, 6), I(a, 7)));
}

void F_SpriteReplace(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    const int32_t index = I(a, 0);
    // Counts are strict here: anything but 7 or 9 answers -1, with no padding as in sprite_add.
    // The test also comes before the name is read.
    if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) {
        Real(r, -1);
        return;
    }
    const char* name = Argument_GetString(a, 1);
    bool ok;
    // The seven-argument layout fixes its two missing flags to true, where the short layout of
    // sprite_add passes false.
    if (argc == 7)
        ok = Sprite_Replace(index, name, I(a, 2), true, On(a, 3), On(a, 4), true, I(a, 5), I(a, 6));
    else
        ok = Sprite_Replace(index, name, I(a, 2), On(a, 3), On(a, 4), On(a, 5), On(a, 6), I(a, 7), I(a, 8));
    Real(r, ok ? 1 : 0);
    // Runs whether or not the replacement succeeded; a needless mark costs only a recomputed box.
    MarkBoxesOf(index);
}

void F_SpriteAddAlpha(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Argument 3 is read as a script boolean, while argument 2 follows this group's rule of being
    // set when above 0.
    Real(r, Sprite_AddAlpha(Argument_GetString(a, 0), I(a, 1), On(a, 2), Argument_GetBool(a, 3), I(a, 4), I(a, 5)));
}

void F_SpriteReplaceAlpha(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const int32_t index = I(a, 0);
    if (!Sprite_Exists(index)) {
        Real(r, -1);
        return;
    }
    // The sprite index in argument 0 moves the remaining arguments one place on from those of
    // sprite_add_alpha.
    Real(r, Sprite_ReplaceAlpha(index, Argument_GetString(a, 1), I(a, 2), On(a, 3), Argument_GetBool(a, 4), I(a, 5),
                                I(a, 6))
                ? 1
                : 0);
    MarkBoxesOf(index);
}

// ---- Creation from the screen and surfaces ----

// A new sprite of the grab the memory budget refused (before the grab, or a frame of it after):
// the call answers -1 and leaves no slot.
void Refused(RValue* r) {
    // Drops the last slot of the list, so it is right only while the slot made by Sprite_New in
    // the same call is still the last one.
    Sprite_RemoveLast();
    Real(r, -1);
}

void F_SpriteCreateFromScreen(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
    PaddedArgs padded;
    // Eight arguments are the short layout; every other count is read as the ten-argument one,
    // with missing values as 0.
    RValue* a = argc == 8 ? args : padded.Of(args, argc, 10);
    // The frame, and the grab it is made from.
    if (!Sprite_FramesFitBudget(I(a, 2), I(a, 3), 1, int64_t(std::max(I(a, 2), 0)) * std::max(I(a, 3), 0) * 4)) {
        // No slot has been made yet, so there is nothing to undo. The grab was counted at 4 bytes
        // a pixel: 320 x 240 comes to 307200 bytes, and a negative side counts as 0. Widening the
        // first factor to 64 bits keeps a large product from overflowing.
        Real(r, -1);
        return;
    }
    const int32_t index = Sprite_New();
    // The index is the answer from here on, unless Refused later overwrites it with -1.
    Real(r, index);
    // The unique_ptr owns the grab, so it is freed on every way out; the sprite is only given the
    // raw pointer.
    std::unique_ptr<TBitmap> grab(Image_GrabScreenRect(I(a, 0), I(a, 1), I(a, 2), I(a, 3)));
    if (grab == nullptr) return;
    CSprite* s = Sprite_Get(index);
    // Copied by value before the sprite is filled, then put back with the index at the end, so the
    // slot keeps its identity whatever CreateFromBitmap does to those fields.
    const std::string name = s->name;
    if (argc == 8) {
        // In the short layout one flag fills two parameters, the background removal and the last
        // one. The ten-argument layout passes true for the last.
        const bool removeBack = On(a, 4);
        s->CreateFromBitmap(grab.get(), true, removeBack, On(a, 5), true, I(a, 6), I(a, 7), removeBack);
    } else {
        s->CreateFromBitmap(grab.get(), On(a, 4), On(a, 5), On(a, 6), On(a, 7), I(a, 8), I(a, 9), true);
    }
    // The check before the grab is only an estimate, so the frames are tested again once made. On
    // failure the budget is reported with the grab's real size and the slot is removed.
    if (!s->FramesComplete()) {
        Sprite_ReportBudget(grab->GetWidth(), grab->GetHeight(), 1);
        Refused(r);
        return;
    }
    s->name = name;
    s->index = index;
}

// Follows the same steps as sprite_create_from_screen, with the surface id in argument 0 moving
// the rectangle to arguments 1 to 4.
void F_SpriteCreateFromSurface(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    if (!Sprite_FramesFitBudget(I(a, 3), I(a, 4), 1, int64_t(std::max(I(a, 3), 0)) * std::max(I(a, 4), 0) * 4)) {
        Real(r, -1);
        return;
    }
    const int32_t index = Sprite_New();
    Real(r, index);
    std::unique_ptr<TBitmap> grab(Image_SurfaceToBitmap(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4)));
    if (grab == nullptr) return;
    CSprite* s = Sprite_Get(index);
    const std::string name = s->name;
    // Here it is the long layout that is matched exactly, with 11 arguments; every other count is
    // read as the short one, whose last value is argument 8.
    if (argc == 11) {
        s->CreateFromBitmap(grab.get(), On(a, 5), On(a, 6), On(a, 7), On(a, 8), I(a, 9), I(a, 10), false);
    } else {
        const bool removeBack = On(a, 5);
        s->CreateFromBitmap(grab.get(), true, removeBack, On(a, 6), false, I(a, 7), I(a, 8), removeBack);
    }
    // Refused replaces the index already stored in the result, so the script never receives the
    // number of a removed slot.
    if (!s->FramesComplete()) {
        Sprite_ReportBudget(grab->GetWidth(), grab->GetHeight(), 1);
        Refused(r);
        return;
    }
    s->name = name;
    s->index = index;
}

// A frame more for a sprite, from a grab of w x h: the frame takes the sprite's size (the grab's
// when it has no frame yet).
bool FrameFits(const CSprite& s, int32_t w, int32_t h) {
    const int64_t grab = int64_t(std::max(w, 0)) * std::max(h, 0) * 4;
    // For a 32 x 32 sprite that already has a frame, a 100 x 50 grab is checked as one 32 x 32
    // frame plus 20000 bytes for the grab itself.
    return s.frameCount == 0 ? Sprite_FramesFitBudget(w, h, 1, grab) : Sprite_FramesFitBudget(s.width, s.height, 1, grab);
}

// Called with the older counts (5 and 6 arguments) removeback and smooth are false.
void AddFrame(CSprite* s, TBitmap* grab, int32_t argc, int32_t full, RValue* a) {
    // full is the argument count of the newest layout, whose last two values are the flags:
    // arguments 5 and 6 for the screen (full 7), 6 and 7 for a surface (full 8). Testing given
    // first keeps the older, shorter calls from reading past their arguments.
    const bool given = argc >= full;
    const bool removeBack = given && On(a, full - 2);
    const bool smooth = given && On(a, full - 1);
    // Opaque unless the background is removed.
    s->AddFrameFromBitmap(grab, removeBack, smooth, removeBack);
}

void F_SpriteAddFromScreen(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
    CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    if (RefuseKind(*s, "sprite_add_from_screen: not supported with vector sprites", nullptr)) return;
    // Kind and budget are settled before the grab, so a refused call never allocates the bitmap.
    // The sprite's existing frames stay as they were.
    if (!FrameFits(*s, I(a, 3), I(a, 4))) return;
    std::unique_ptr<TBitmap> grab(Image_GrabScreenRect(I(a, 1), I(a, 2), I(a, 3), I(a, 4)));
    if (grab != nullptr) AddFrame(s, grab.get(), argc, 7, a);
}

void F_SpriteAddFromSurface(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
    CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    if (RefuseKind(*s, "sprite_add_from_surface: not supported with vector sprites", nullptr)) return;
    if (!FrameFits(*s, I(a, 4), I(a, 5))) return;
    std::unique_ptr<TBitmap> grab(Image_SurfaceToBitmap(I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)));
    // The grab is released when the function returns, after AddFrame has used it.
    if (grab != nullptr) AddFrame(s, grab.get(), argc, 8, a);
}

// ---- Copies and edits ----

void F_SpriteDelete(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const int32_t index = I(a, 0);
    // Three answers are possible: -1 for a missing sprite, otherwise 1 or 0 for whether the
    // deletion worked.
    if (!Sprite_Exists(index)) {
        Real(r, -1);
        return;
    }
    Real(r, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CSprite* s = Sprite_Get(I(a, 0));
    // Stored first so that each early return below answers -1; only a completed duplication
    // replaces it.
    Real(r, -1);
    if (s == nullptr) return;
    if (RefuseKind(*s, "sprite_duplicate: not supported for vector sprites",
                   "sprite_duplicate: not supported for skeleton based sprites"))
        return;
    // All frames are counted, not one, and there is no grab to add because the pixels come from
    // the existing sprite.
    if (!Sprite_FramesFitBudget(s->width, s->height, s->frameCount)) return;
    Real(r, Sprite_Duplicate(I(a, 0)));
}

void F_SpriteAssign(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CSprite* to = Sprite_Get(I(a, 0));
    const CSprite* from = Sprite_Get(I(a, 1));
    if (to == nullptr || from == nullptr) {
        Code_Error("Cannot assign to or from non-existing sprite", false);
        return;
    }
    // The destination is checked first and the || stops at the first refusal, so at most one error
    // is reported.
    if (RefuseKind(*to, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
                   "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite") ||
        RefuseKind(*from, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
                   "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"))
        return;
    // The copy's frames.
    if (I(a, 0) != I(a, 1) && !Sprite_FramesFitBudget(from->width, from->height, from->frameCount)) return;
    // Assigning a sprite to itself skips the budget test above, since it needs no new frames.
    if (!Sprite_Assign(I(a, 0), I(a, 1))) {
        Code_Error("Error assigning a sprite.", false);
        return;
    }
    // The result is written only on success; the refusals above leave it untouched.
    Real(r, 1);
    // Only instances of the destination are marked, as the source sprite is not changed.
    MarkBoxesOf(I(a, 0));
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CSprite* to = Sprite_Get(I(a, 0));
    const CSprite* from = Sprite_Get(I(a, 1));
    if (to == nullptr || from == nullptr) {
        Code_Error("Cannot merge to or from non-existing sprite", false);
        return;
    }
    if (RefuseKind(*to, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
                   "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite") ||
        RefuseKind(*from, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
                   "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"))
        return;
    // The budget matters only when both sprites hold frame bitmaps. The added frames are counted
    // at the destination's size: merging a source of 4 bitmaps into a 32 x 32 sprite asks for 4
    // frames of 32 x 32.
    if (to->HasFrameBitmaps() && from->HasFrameBitmaps() &&
        !Sprite_FramesFitBudget(to->width, to->height, static_cast<int64_t>(from->bitmaps.size())))
        return;
    to->Merge(*from);
}

// ---- Saving ----

// The pixels of a platform bitmap of bytes R, G, B, A as a PNG file.
bool WriteBitmap(const char* file, TBitmap* b) {
    uint8_t* row0 = nullptr;
    int32_t stride = 0;
    // A failed lock returns at once, as there is nothing to unlock.
    if (b->Lock(0, &row0, &stride) == nullptr) return false;
    // The outcome is kept in a variable so that the bitmap is unlocked whether or not the file was
    // written.
    const bool ok = write_png_file(file, row0, b->GetWidth(), b->GetHeight());
    b->Unlock(row0);
    return ok;
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    const CSprite* s = Sprite_Get(I(a, 0));
    if (s == nullptr) return;
    if (RefuseKind(*s, "sprite_save: not supported for vector sprites", nullptr)) return;
    // GetBitmap's result is owned here and freed on return. Null means the frame has no pixels to
    // offer, which is logged and not raised as a script error.
    std::unique_ptr<TBitmap> b(s->GetBitmap(I(a, 1)));
    if (b == nullptr) {
        g_pRunnerLog->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    WriteBitmap(Argument_GetString(a, 2), b.get());
}

void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    const CSprite* s = Sprite_Get(I(a, 0));
    const char* file = Argument_GetString(a, 1);
    // A missing sprite, an empty file name or a sprite without frames ends the call quietly; only
    // missing pixel data is logged.
    if (s == nullptr || file == nullptr || file[0] == '\0' || s->frameCount < 1) return;
    if (RefuseKind(*s, "sprite_save_strip: not supported for vector sprites", nullptr)) return;
    std::vector<uint32_t> strip;
    int32_t w = 0, h = 0;
    // BuildStrip sets the strip's width and height along with its pixels, so w and h mean
    // something only after it returns true.
    if (!s->BuildStrip(&strip, &w, &h)) {
        g_pRunnerLog->Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    write_png_file(file, reinterpret_cast<const uint8_t*>(strip.data()), w, h);
}

// ---- Prefetching ----

void PrefetchFrames(const CSprite& s) {
    // A frame may be found in frames or in textures, so the longer list bounds the loop, within
    // frameCount. With 2 entries in frames, 5 in textures and a frameCount of 4, f runs from 0 to
    // 3: the first two can use their page entries and the others go through FrameTexture.
    for (int32_t f = 0; f < s.frameCount && f < static_cast<int32_t>(std::max(s.frames.size(), s.textures.size())); ++f) {
        const TPageEntry* e = f < static_cast<int32_t>(s.frames.size()) ? s.frames[f] : nullptr;
        const int32_t texture = e != nullptr ? e->texture : s.FrameTexture(f);
        // Frames without a texture object are skipped. Frames that share a texture page ask for
        // the same texture again.
        if (TextureObject* o = Texture_GetObject(texture)) Texture_Prefetch(o);
    }
}

void F_SpritePrefetch(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const int32_t index = I(a, 0);
    // -1 remains the answer only for a vector sprite. A missing sprite is logged but still ends in
    // 0.
    Real(r, -1);
    const CSprite* s = Sprite_Get(index);
    if (s != nullptr && s->kind == SPRITE_VECTOR) {
        g_pRunnerLog->Output("sprite_prefetch: not supported for vector sprites (sprite id %d)\n", index);
        return;
    }
    if (s == nullptr)
        g_pRunnerLog->Output("sprite_prefetch: Sprite id %d not found\n", index);
    else
        PrefetchFrames(*s);
    Real(r, 0);
}

void F_SpritePrefetchMulti(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The callback gives its verdict for one index: a missing sprite is logged and still counts as
    // true, while a vector sprite gives false. The combined outcome becomes 0 or -1.
    const bool ok = Image_ForEachArrayIndex(a, "sprite_prefetch_multi", "sprite", [](int32_t index) {
        const CSprite* s = Sprite_Get(index);
        if (s == nullptr) {
            g_pRunnerLog->Output("sprite_prefetch_multi: Sprite id %d not found\n", index);
            return true;
        }
        if (s->kind == SPRITE_VECTOR) {
            g_pRunnerLog->Output("sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n", index);
            return false;
        }
        PrefetchFrames(*s);
        return true;
    });
    Real(r, ok ? 0 : -1);
}

// Script names mapped to handlers. Several names may share one handler, as sprite_name and
// sprite_get_name do, and a Property row needs just a getter. A handler that is not listed here
// can't be reached by name.
const ResourceRoutine kRoutines[] = {
    {"sprite_name", F_SpriteGetName},
    {"sprite_exists", F_SpriteExists},
    {"sprite_get_name", F_SpriteGetName},
    {"sprite_get_number", Property<NumberOf>},
    {"sprite_get_width", Property<WidthOf>},
    {"sprite_get_height", Property<HeightOf>},
    {"sprite_get_transparent", Property<TransparentOf>},
    {"sprite_get_smooth", Property<SmoothOf>},
    {"sprite_get_preload", Property<PreloadOf>},
    {"sprite_get_xoffset", Property<XOffsetOf>},
    {"sprite_get_yoffset", Property<YOffsetOf>},
    {"sprite_get_bbox_mode", Property<BboxModeOf>},
    {"sprite_get_bbox_left", Property<BboxLeftOf>},
    {"sprite_get_bbox_right", Property<BboxRightOf>},
    {"sprite_get_bbox_top", Property<BboxTopOf>},
    {"sprite_get_bbox_bottom", Property<BboxBottomOf>},
    {"sprite_get_precise", Property<PreciseOf>},
    {"sprite_collision_mask", F_SpriteCollisionMask},
    {"sprite_set_cache_size", F_Nothing},
    {"sprite_set_cache_size_ext", F_Nothing},
    {"sprite_get_tpe", F_Nothing},
    {"sprite_set_offset", F_SpriteSetOffset},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode},
    {"sprite_set_bbox", F_SpriteSetBbox},
    {"sprite_set_precise", F_SpriteSetPrecise},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite},
    {"sprite_add", F_SpriteAdd},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen},
    {"sprite_add_from_screen", F_SpriteAddFromScreen},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface},
    {"sprite_add_from_surface", F_SpriteAddFromSurface},
    {"sprite_replace", F_SpriteReplace},
    {"sprite_add_alpha", F_SpriteAddAlpha},
    {"sprite_replace_alpha", F_SpriteReplaceAlpha},
    {"sprite_add_sprite", F_Unsupported},
    {"sprite_replace_sprite", F_Unsupported},
    {"sprite_save_strip", F_SpriteSaveStrip},
    {"sprite_delete", F_SpriteDelete},
    {"sprite_duplicate", F_SpriteDuplicate},
    {"sprite_assign", F_SpriteAssign},
    {"sprite_merge", F_SpriteMerge},
    {"sprite_save", F_SpriteSave},
    {"sprite_prefetch", F_SpritePrefetch},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti},
};

}  // namespace

// The set refers to a table that lives as long as the program, and std::size keeps the count right
// when rows are added.
ResourceRoutineSet Sprite_ResourceRoutines() { return {kRoutines, std::size(kRoutines)}; }
