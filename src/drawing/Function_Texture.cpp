// The texture built-ins: the texture and texture coordinates of a sprite frame, background or
// font, texture queries and sampling, and the corner-id switch of shaders. Texture values are
// texture-table indices or handles of page entries (above the largest index), never addresses.
#include "drawing/Function_Images.h"

#include "drawing/Background_Class.h"
#include "drawing/Font_Main.h"
#include "drawing/Sprite_Class.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateCache.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "runner/Instance.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cmath>

namespace {

// Stores a texture value in the pointer field under the kind VALUE_PTR, so that scripts carry it
// as an opaque pointer and not as a real. Nothing may dereference it; the built-ins that take it
// back pass it to TextureValue_Resolve.
void SetPointer(RValue* result, int64_t value) {
    result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    result->kind = VALUE_PTR;
}

void SetArray(RValue* result, const double* values, int32_t n) {
    // Counts down so that the highest index is written first: with n = 8 the order is 7 to 0, and
    // the first set already names the array's final extent.
    for (int32_t i = n - 1; i >= 0; --i) {
        RValue v = RValue_MakeReal(values[i]);
        RValue_ArraySet(result, &v, i);
    }
}

// A texture argument read as a texture-table index: a page-entry handle names no table entry.
int32_t TableIndexArg(RValue* args, int32_t i) {
    // Accepts either form, a pointer from the get-texture built-ins or a plain number. A handle
    // becomes -1, so the table functions called with the result are then asked about index -1.
    const TextureValue t = TextureValue_Resolve(static_cast<int64_t>(Argument_GetPtrOrNumber(args, i)));
    return t.entry != nullptr ? -1 : t.index;
}

// The subimage argument: below 0, self's image_index rounded down.
int32_t FrameArg(CInstance* self, RValue* args, int32_t i) {
    const int32_t f = Argument_GetInt32(args, i);
    // This call comes before imageIndex is read on the next line, and is made only when the frame
    // is really taken from self. An explicit frame leaves the instance untouched.
    if (f < 0 && self != nullptr) self->TakeStepStarts();
    // Rounding is downwards, not towards zero: an imageIndex of 2.7 gives 2, and -0.5 gives -1
    // where a bare cast would give 0. Without a self the frame is 0.
    return f >= 0 ? f : (self != nullptr ? static_cast<int32_t>(std::floor(self->imageIndex)) : 0);
}

void SetSampler(int32_t stage, int32_t first, int32_t second, bool* flags, bool on) {
    // The stage indexes the flags array, so a number outside 0 to 7 is dropped before anything is
    // written, without an error.
    if (stage < 0 || stage > 7) return;
    flags[stage] = on;
    // The flag and the sampler value run opposite ways: on writes 0 and off writes 1. Both states
    // of the pair get the same value, and the flag array is kept in step with what the cache was
    // told.
    g_RenderStateCache.SetSamplerState(stage, first, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, second, on ? 0 : 1);
}

}  // namespace

// Answers eight reals: the left, top, right and bottom coordinates on the page, then the two
// target offsets, then the share of the bounding width and height that the source area covers. On
// either error the result is left as it came in.
void F_SpriteGetUVs(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const CSprite* s = Sprite_Get(Argument_GetInt32(args, 0));
    if (s == nullptr) {
        Code_Error("Trying to get texture from non-existing sprite.", false);
        return;
    }
    if (s->kind != SPRITE_BITMAP) {
        Code_Error("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    const TextureValue t = TextureValue_Resolve(s->GetTexture(FrameArg(self, args, 1)));
    TextureObject* object = nullptr;
    float us = 0, vs = 0;
    // Without a usable page entry the frame counts as filling its whole texture: coordinates 0, 0,
    // 1, 1, no offset, and both shares 1. The array keeps its length of eight, so a script can
    // read it the same way in both cases.
    if (t.entry == nullptr || !TPageEntry_Texture(t.entry, &object, &us, &vs) || object == nullptr) {
        const double plain[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        SetArray(result, plain, 8);
        return;
    }
    const TPageEntry& e = *t.entry;
    // The size of one texel is rounded to float before it is widened again, so the products below
    // carry float precision. Dropping the cast would change the low digits that scripts see for
    // page sizes that are not powers of two.
    const double u = static_cast<float>(1.0 / object->width), v = static_cast<float>(1.0 / object->height);
    // On a page 1024 wide, sourceX 256 and targetWidth 128 give left 256/1024 = 0.25 and right
    // 384/1024 = 0.375. The right and bottom edges use the target size, while the last two values
    // use the source size: sourceWidth 96 in boundWidth 128 gives 0.75. A bound of 0 answers 0.0
    // in place of a division by zero.
    const double values[8] = {e.sourceX * u,
                              e.sourceY * v,
                              (e.sourceX + e.targetWidth) * u,
                              (e.sourceY + e.targetHeight) * v,
                              static_cast<double>(e.targetX),
                              static_cast<double>(e.targetY),
                              e.boundWidth != 0 ? static_cast<double>(e.sourceWidth) / e.boundWidth : 0.0,
                              e.boundHeight != 0 ? static_cast<double>(e.sourceHeight) / e.boundHeight : 0.0};
    SetArray(result, values, 8);
}

namespace {

// The four texture coordinates of a texture value's area on its page ([0, 0, 1, 1] for a plain
// texture).
void SetAreaUVs(RValue* result, int64_t texture) {
    // Follows the same steps as F_SpriteGetUVs but stops after the four coordinates; backgrounds
    // and fonts share it. A change to the coordinate arithmetic has to be made in both places to
    // keep them in agreement.
    const TextureValue t = TextureValue_Resolve(texture);
    TextureObject* object = nullptr;
    float us = 0, vs = 0;
    if (t.entry == nullptr || !TPageEntry_Texture(t.entry, &object, &us, &vs) || object == nullptr) {
        const double plain[4] = {0, 0, 1, 1};
        SetArray(result, plain, 4);
        return;
    }
    const TPageEntry& e = *t.entry;
    const double u = static_cast<float>(1.0 / object->width), v = static_cast<float>(1.0 / object->height);
    const double values[4] = {e.sourceX * u, e.sourceY * v, (e.sourceX + e.targetWidth) * u, (e.sourceY + e.targetHeight) * v};
    SetArray(result, values, 4);
}

// Shared by F_BackgroundGetUVs and F_BackgroundGetTexture, so both report a missing background
// with the same words.
const char kNoBackground[] = "Trying to get texture from non-existing background.";

}  // namespace

void F_BackgroundGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CBackground* b = Background_Get(Argument_GetInt32(args, 0));
    if (b == nullptr) {
        Code_Error(kNoBackground, false);
        return;
    }
    SetAreaUVs(result, b->GetTexture());
}

void F_FontGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Font_Exists is asked first, so Font_Get is called only with an index that exists; a missing
    // font becomes null and takes the error path below.
    const CFontZT* f = Font_Exists(Argument_GetInt32(args, 0)) ? Font_Get(Argument_GetInt32(args, 0)) : nullptr;
    if (f == nullptr) {
        Code_Error("trying to get texture from non-existing font", false);
        return;
    }
    SetAreaUVs(result, f->GetTexture());
}

void F_SpriteGetTexture(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const CSprite* s = Sprite_Get(Argument_GetInt32(args, 0));
    if (s == nullptr) {
        Code_Error("Trying to get texture from non-existing sprite.", false);
        return;
    }
    if (s->kind != SPRITE_BITMAP) {
        // The result is set before the error is raised, so a script that carries on sees -1. A
        // missing sprite, by contrast, leaves the result untouched.
        RValue_SetReal(result, -1);
        // Any kind that is neither bitmap nor vector is reported as skeleton based.
        Code_Error(s->kind == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                            : "sprite_get_texture: not supported for skeleton based sprites",
                   false);
        return;
    }
    // The frame's texture value goes out as a pointer, the form that TableIndexArg and
    // TextureValue_Resolve read back.
    SetPointer(result, s->GetTexture(FrameArg(self, args, 1)));
}

void F_BackgroundGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CBackground* b = Background_Get(Argument_GetInt32(args, 0));
    if (b == nullptr) {
        Code_Error(kNoBackground, false);
        return;
    }
    SetPointer(result, b->GetTexture());
}

void F_FontGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CFontZT* f = Font_Exists(Argument_GetInt32(args, 0)) ? Font_Get(Argument_GetInt32(args, 0)) : nullptr;
    if (f == nullptr) {
        Code_Error("trying to get texture from non-existing font", false);
        return;
    }
    SetPointer(result, f->GetTexture());
}

void F_TextureExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Texture_Exists(TableIndexArg(args, 0)) ? 1 : 0);
}

void F_TextureSetInterpolation(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Texture_SetInterpolation(Argument_GetBool(args, 0));
}

void F_TextureSetInterpolationExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Changes the filters of one stage: the magnifying and minifying filters are switched
    // together, and the choice is recorded in g_DrawFlags.interpolation for that stage.
    SetSampler(Argument_GetInt32(args, 0), SK_MagFilter, SK_MinFilter, g_DrawFlags.interpolation,
               Argument_GetBool(args, 1));
}

void F_TextureSetBlending(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Graphics_SetTextureBlending(Argument_GetBool(args, 0));
}

void F_TextureSetRepeat(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Texture_SetRepeat(Argument_GetBool(args, 0));
}

void F_TextureSetRepeatExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Repeat is switched for both axes of the stage at once; there is no way here to repeat along
    // U alone.
    SetSampler(Argument_GetInt32(args, 0), SK_AddressU, SK_AddressV, g_DrawFlags.repeat, Argument_GetBool(args, 1));
}

void F_TextureGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A page-entry handle is looked up as index -1, so this asks about table textures and not
    // about the size of a sprite's area on its page.
    RValue_SetReal(result, Texture_GetWidth(TableIndexArg(args, 0)));
}

void F_TextureGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Texture_GetHeight(TableIndexArg(args, 0)));
}

void F_TexturePreload(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Texture_Preload(TableIndexArg(args, 0)); }

void F_TextureSetPriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Texture_SetPriority(TableIndexArg(args, 0), Argument_GetInt32(args, 1));
}

void F_ShaderEnableCornerId(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Only the switch is stored; nothing is drawn or submitted here, so it matters to code that
    // reads g_TextureDraw afterwards.
    g_TextureDraw.cornerIds = Argument_GetBool(args, 0);
}
