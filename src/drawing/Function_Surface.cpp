// The surface built-ins: creating, resizing and freeing surfaces, drawing into and with them,
// reading their pixels, saving them as PNG files and copying between them; and the surface
// transfers of the buffer built-ins.
#include "drawing/Function_Images.h"

#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Image_PNGWrite.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "runner/Room.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// Script handlers for surfaces, plus three hooks that let buffers exchange pixels with them. A
// handler reads its arguments by position, in many cases checks the id through Exists, and passes
// the work to the Surface_ or Graphics_ functions. Pixel access goes from the surface id to its
// texture and then to the texture object, through ObjectOf. Captured pixels arrive in an allocated
// block, which Save and PixelExt release themselves and SurfaceRead passes on.
constexpr int32_t kWhite = 0xFFFFFF;

float F(RValue* args, int32_t i) { return Argument_GetFloat(args, i); }
int32_t I(RValue* args, int32_t i) { return Argument_GetInt32(args, i); }

// Reports the error itself, so callers only have to skip their work on false.
bool Exists(int32_t id) {
    if (Surface_Exists(id)) return true;
    Code_Error("Trying to use non-existing surface.", false);
    return false;
}

void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

float RoomWidth() { return Run_Room != nullptr ? static_cast<float>(Run_Room->width) : 0.0f; }
float RoomHeight() { return Run_Room != nullptr ? static_cast<float>(Run_Room->height) : 0.0f; }

// Goes from the surface to its texture number and from there to the object. The result can be
// null, which SurfaceSize tests for.
TextureObject* ObjectOf(int32_t id) { return Texture_GetObject(Surface_GetTexture(id)); }

// Captures a rectangle of a surface and writes it as an RGBA PNG file.
void Save(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    uint32_t* pixels = Graphics_CaptureTexture(ObjectOf(id), x, y, w, h);
    if (pixels == nullptr) return;
    // PNG rows need red first, so red and blue are exchanged in place before writing. The pixel
    // count is formed in 64 bits so that large sides don't overflow.
    Pixels_SwapRB(pixels, int64_t(w) * h);
    write_png_file(name != nullptr ? name : "", reinterpret_cast<const uint8_t*>(pixels), w, h);
    // The captured block belongs to this function and is released after the file has been written.
    MemoryManager::Free(pixels);
}

// 0xAABBGGRR of one pixel; 0 when nothing comes back.
double PixelExt(int32_t id, int32_t x, int32_t y) {
    uint32_t* p = Graphics_CaptureTexture(ObjectOf(id), x, y, 1, 1);
    if (p == nullptr) return 0;
    // A captured 0xFF102030 becomes 0xFF302010, which puts red in the lowest byte. The value is
    // copied out before the block is freed, and a double holds all 32 bits exactly.
    Pixels_SwapRB(p, 1);
    const uint32_t v = p[0];
    MemoryManager::Free(p);
    return static_cast<double>(v);
}

bool SurfaceSize(int32_t id, int32_t* w, int32_t* h) {
    const SurfaceEntry* s = Surface_Get(id);
    // Needs both the surface entry and its texture object. On false, w and h are left unset, so
    // the caller must test the result first.
    if (s == nullptr || ObjectOf(id) == nullptr) return false;
    *w = s->width;
    *h = s->height;
    return true;
}

// Returns the whole surface in the order it was captured, without the red and blue exchange of
// Save. The block is not freed here; it passes to the caller.
uint8_t* SurfaceRead(int32_t id) {
    const SurfaceEntry* s = Surface_Get(id);
    return s != nullptr ? reinterpret_cast<uint8_t*>(Graphics_CaptureTexture(ObjectOf(id), 0, 0, s->width, s->height))
                        : nullptr;
}

// The counterpart of SurfaceRead: pixels must hold width x height values of 32 bits, in the order
// the capture delivers. An unknown id writes nothing.
void SurfaceWrite(int32_t id, const uint8_t* pixels) {
    const SurfaceEntry* s = Surface_Get(id);
    if (s != nullptr)
        Graphics_WriteTexture(reinterpret_cast<const uint32_t*>(pixels), ObjectOf(id), 0, 0, s->width, s->height);
}

}  // namespace

// The order of the three functions has to match the fields of BufferSurfaceHooks: size, read,
// write.
BufferSurfaceHooks Images_BufferSurfaceHooks() { return {SurfaceSize, SurfaceRead, SurfaceWrite}; }

void F_SurfaceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Surface_Create(I(args, 0), I(args, 1), -1, true));
}

void F_SurfaceCreateExt(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    Code_Error("surface_create_ext() not supported", false);
    RValue_SetReal(result, -1);
}

void F_SurfaceResize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = I(args, 0), w = I(args, 1), h = I(args, 2);
    // Checked before the id is looked at, so the side limit also holds for the application
    // surface. A refused call leaves the result unset.
    if (w < 0 || w > kSurfaceMaxSide || h <= 0 || h > kSurfaceMaxSide) {
        Code_Error("Invalid surface dimensions", false);
        return;
    }
    // The application surface is never resized directly: the request goes to a hook, if one is
    // installed, and the answer is 1 in either case.
    if (id == g_ApplicationSurface) {
        if (g_SurfaceHooks.resizeApplicationSurface != nullptr) g_SurfaceHooks.resizeApplicationSurface(w, h);
        RValue_SetReal(result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Code_Error("Surface does not exist", false);
        return;
    }
    SetBool(result, Surface_Resize(id, w, h, true));
}

void F_SurfaceFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Surface_Free(I(args, 0), false); }

void F_SurfaceExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Asks Surface_Exists directly and not through Exists, because testing for a missing surface
    // must not raise an error.
    SetBool(result, Surface_Exists(I(args, 0)));
}

void F_SurfaceGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Surface_GetWidth(I(args, 0)));
}

void F_SurfaceGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Surface_GetHeight(I(args, 0)));
}

void F_SurfaceGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The texture number itself is carried in the pointer field; it is not an address to read
    // from. Widening through intptr_t keeps the sign, so a negative number survives the
    // conversion.
    result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(Surface_GetTexture(I(args, 0))));
    result->kind = VALUE_PTR;
}

void F_SurfaceSetTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The plain form always uses 0 as the first argument; the Ext form lets the script choose it
    // and moves the surface id to argument 1.
    SetBool(result, Surface_SetTarget(0, I(args, 0)));
}

void F_SurfaceSetTargetExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetBool(result, Surface_SetTarget(I(args, 0), I(args, 1)));
}

void F_SurfaceResetTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetBool(result, Surface_ResetTarget());
}

void F_DrawSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Exists(I(args, 0))) Surface_Draw(I(args, 0), F(args, 1), F(args, 2));
}

void F_DrawSurfaceExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Exists(I(args, 0)))
        Surface_DrawExt(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), F(args, 7));
}

void F_DrawSurfaceStretched(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // White and the current draw alpha take the place of arguments 5 and 6 of the Ext form.
    if (Exists(I(args, 0)))
        Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, TextureDraw_Alpha());
}

void F_DrawSurfaceStretchedExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Exists(I(args, 0)))
        Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), F(args, 6));
}

void F_DrawSurfacePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Scale 1, white and the current draw alpha stand where the Ext form reads arguments 7 to 10.
    Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1, kWhite,
                     TextureDraw_Alpha());
}

void F_DrawSurfacePartExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                     F(args, 8), I(args, 9), F(args, 10));
}

void F_DrawSurfaceGeneral(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Exists(I(args, 0)))
        Surface_DrawGeneral(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                            F(args, 7), F(args, 8), F(args, 9), I(args, 10), I(args, 11), I(args, 12), I(args, 13),
                            F(args, 14));
}

void F_DrawSurfaceTiled(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Repeats in both directions over the room's area, which is 0 x 0 when there is no room.
    if (Exists(I(args, 0)))
        Surface_DrawTiled(I(args, 0), F(args, 1), F(args, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite,
                          TextureDraw_Alpha());
}

void F_DrawSurfaceTiledExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Exists(I(args, 0)))
        Surface_DrawTiled(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0, 0, RoomWidth(),
                          RoomHeight(), I(args, 5), F(args, 6));
}

void F_SurfaceSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = I(args, 0);
    // Saves the full surface by passing its own size to the same routine that sprite-sized parts
    // use in surface_save_part.
    if (Exists(id)) Save(id, Argument_GetString(args, 1), 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

void F_SurfaceSavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = I(args, 0);
    if (Exists(id)) Save(id, Argument_GetString(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
}

void F_SurfaceGetPixelExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = I(args, 0);
    if (Exists(id)) RValue_SetReal(result, PixelExt(id, I(args, 1), I(args, 2)));
}

void F_SurfaceGetPixel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_SurfaceGetPixelExt(result, self, other, argc, args);
    // Reuses the Ext form and then masks off the top byte, so 0xFF302010 becomes 0x302010 and only
    // the colour remains.
    RValue_SetReal(result, static_cast<double>(static_cast<uint32_t>(result->val) & 0xFFFFFFu));
}

void F_SurfaceCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t dst = I(args, 0), src = I(args, 3);
    // Both ids are tested before anything is copied, and the || stops at the first missing one, so
    // a single error is reported.
    if (!Exists(dst) || !Exists(src)) return;
    // Arguments 1 and 2 are the position in the destination; the source in argument 3 is copied
    // whole, from its corner 0, 0.
    Graphics_CopyTexture(ObjectOf(dst), I(args, 1), I(args, 2), ObjectOf(src), 0, 0, Surface_GetWidth(src),
                         Surface_GetHeight(src));
}

void F_SurfaceCopyPart(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t dst = I(args, 0), src = I(args, 3);
    if (!Exists(dst) || !Exists(src)) return;
    // Arguments 4 to 7 choose the source rectangle, which is what sets this apart from
    // surface_copy.
    Graphics_CopyTexture(ObjectOf(dst), I(args, 1), I(args, 2), ObjectOf(src), I(args, 4), I(args, 5), I(args, 6),
                         I(args, 7));
}
