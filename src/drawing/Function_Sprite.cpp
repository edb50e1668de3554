// draw_self and the draw_sprite family.
#include "drawing/Function_Images.h"

#include "drawing/Room_Draw.h"
#include "drawing/Sprite_Class.h"
#include "graphics/Texture_Draw.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstdio>

namespace {

// Script-callable sprite drawing. The handlers take their values by position from args, and most
// resolve arguments 0 and 1 through SpriteArg to a sprite and a frame before passing the rest to
// the sprite's own drawing. Plain forms fill in white, scale 1 and the current draw alpha where
// the Ext forms read these from the script. Part, general and four-corner drawing go through
// BitmapOnly first, so a vector or skeleton sprite ends in a reported error instead of a draw.
constexpr int32_t kWhite = 0xFFFFFF;

float AlphaNow() { return TextureDraw_Alpha(); }

// Without a room both sizes are 0, so the tiled forms receive an empty area instead of reading
// through a null pointer.
int32_t RoomWidth() { return Run_Room != nullptr ? Run_Room->width : 0; }
int32_t RoomHeight() { return Run_Room != nullptr ? Run_Room->height : 0; }

// The sprite of argument 0 and the frame of argument 1 (below 0: self's image_index rounded
// down); null after "Trying to draw non-existing sprite.".
CSprite* SpriteArg(CInstance* self, RValue* args, int32_t* frame) {
    const int32_t index = Argument_GetInt32(args, 0);
    int32_t f = Argument_GetInt32(args, 1);
    // Has to run before imageIndex is read below. It is tied to a negative frame, so a call that
    // names its frame leaves self alone.
    if (f < 0 && self != nullptr) self->TakeStepStarts();
    // With frame -1 an image_index of 2.7 gives frame 2; with no self it gives frame 0.
    if (f < 0) f = self != nullptr ? static_cast<int32_t>(std::floor(self->imageIndex)) : 0;
    *frame = f;
    CSprite* s = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
    if (s == nullptr) Code_Error("Trying to draw non-existing sprite.", false);
    return s;
}

// Part, general and four-corner drawing take bitmap sprites only.
bool BitmapOnly(const CSprite* s, const char* name) {
    // Callers must return on false, as the error is already reported here. A kind that is neither
    // bitmap nor vector is reported as skeleton based.
    if (s->kind == SPRITE_BITMAP) return true;
    char message[128];
    std::snprintf(message, sizeof message, "%s: not supported for %s", name,
                  s->kind == SPRITE_VECTOR ? "vector sprites" : "skeleton based sprites");
    Code_Error(message, false);
    return false;
}

float F(RValue* args, int32_t i) { return Argument_GetFloat(args, i); }
int32_t I(RValue* args, int32_t i) { return Argument_GetInt32(args, i); }

}  // namespace

void F_DrawSelf(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    if (self == nullptr) return;
    CSprite* s = Sprite_Get(self->spriteIndex);
    if (s == nullptr) {
        Code_Error("Trying to draw non-existing sprite.", false);
        return;
    }
    // Comes before the SpriteDraw call because that call reads self's image index, position, scale
    // and blending.
    self->TakeStepStarts();
    // Self draws as it would by default: a skeleton sprite poses self's own skeleton.
    CInstance* const drawing = g_InstanceDrawnByDefault;
    // The earlier value is kept and put back after the draw, so calling draw_self while another
    // instance is being drawn does not disturb that instance's default drawing.
    g_InstanceDrawnByDefault = self;
    SpriteDraw(s, static_cast<int32_t>(std::floor(self->imageIndex)), self->x, self->y, self->imageXscale,
               self->imageYscale, self->imageAngle, self->imageBlend, self->imageAlpha);
    g_InstanceDrawnByDefault = drawing;
}

void F_DrawSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    if (CSprite* s = SpriteArg(self, args, &f)) SpriteDrawSimple(s, f, F(args, 2), F(args, 3));
}

void F_DrawSpriteExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    if (CSprite* s = SpriteArg(self, args, &f))
        SpriteDraw(s, f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), I(args, 7), F(args, 8));
}

// Does not use SpriteArg: the frame goes on exactly as given, so a negative one is not replaced by
// self's image_index.
void F_DrawSpritePos(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    CSprite* s = Sprite_Get(I(args, 0));
    if (s == nullptr) {
        Code_Error("Trying to draw non-existing sprite.", false);
        return;
    }
    if (!BitmapOnly(s, "draw_sprite_pos")) return;
    s->DrawPos(I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
               F(args, 9), -1, F(args, 10));
}

void F_DrawSpriteStretched(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    if (CSprite* s = SpriteArg(self, args, &f))
        s->DrawStretched(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, AlphaNow());
}

void F_DrawSpriteStretchedExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    if (CSprite* s = SpriteArg(self, args, &f))
        s->DrawStretched(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), F(args, 7));
}

void F_DrawSpritePart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    CSprite* s = SpriteArg(self, args, &f);
    // The null test comes first because BitmapOnly reads the sprite's kind.
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_part")) return;
    s->DrawPart(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, kWhite, AlphaNow());
}

void F_DrawSpritePartExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    CSprite* s = SpriteArg(self, args, &f);
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_part_ext")) return;
    s->DrawPart(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
                I(args, 10), F(args, 11));
}

void F_DrawSpriteGeneral(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    CSprite* s = SpriteArg(self, args, &f);
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_general")) return;
    // Arguments 11 to 14 are four separate whole-number colours, followed by a single alpha in 15.
    s->DrawGeneral(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
                   F(args, 10), I(args, 11), I(args, 12), I(args, 13), I(args, 14), F(args, 15));
}

void F_DrawSpriteTiled(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    // Tiles in both directions over the area from 0, 0 to the room's width and height.
    if (CSprite* s = SpriteArg(self, args, &f))
        s->DrawTiled(f, F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, static_cast<float>(RoomWidth()),
                     static_cast<float>(RoomHeight()), kWhite, AlphaNow());
}

void F_DrawSpriteTiledExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t f;
    if (CSprite* s = SpriteArg(self, args, &f))
        s->DrawTiled(f, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0,
                     static_cast<float>(RoomWidth()), static_cast<float>(RoomHeight()), I(args, 6), F(args, 7));
}
