/*
 * Makes texture objects, gives them device textures and keeps what is sampled apart from what is
 * being drawn. An object starts from pixels, from encoded data or as an empty render target, and
 * joins the list headed by g_TextureObjects. Its device texture is made at once or, with
 * createTexturesOnDemand, when SetupD3DTexture is first reached, from the source data or pixel
 * copy the object holds. A target drawn into through its own texture can be sampled through a
 * snapshot, so a stage has to be given what TextureObject_SampledTexture returns after a pending
 * resolve. Charges against the memory budget are kept in budgetBytes and given back on release.
 */
#include "graphics/Graphics_Texture.h"

#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Image_DXT.h"
#include "graphics/Image_Decode.h"
#include "graphics/Texture_Data.h"
#include "host/Host_Device.h"
#include "runner/Runner_Globals.h"

#include <cstring>

// Head of a singly linked list of the live objects, newest first.
TextureObject* g_TextureObjects = nullptr;
int32_t g_BaseTextureStage = 0;
int32_t g_TextureSwitches = 0;

namespace {

// Compared by address only, to count texture switches. It is cleared when that texture is
// released, so that a new texture at the same address is not taken for the old one.
HostTexture* s_lastBound = nullptr;

// DXT2 and DXT4 have the block layout of DXT3 and DXT5 and differ only in premultiplied colour, so
// each pair shares a format. A kind that is not listed becomes ARGB8.
HostFormat FormatOfKind(int32_t kind) {
    switch (kind) {
    case TK_DXT1: return HostFormat_DXT1;
    case TK_DXT2:
    case TK_DXT3: return HostFormat_DXT3;
    case TK_DXT4:
    case TK_DXT5: return HostFormat_DXT5;
    case TK_D32: return HostFormat_D32;
    case TK_D24S8: return HostFormat_D24S8;
    case TK_R16F: return HostFormat_R16F;
    case TK_R32F: return HostFormat_R32F;
    case TK_ARGB4: return HostFormat_ARGB4;
    default: return HostFormat_ARGB8;
    }
}

int32_t BytesPerPixel(int32_t kind) { return kind == TK_ARGB4 ? 2 : 4; }

// A range test, so it depends on the DXT kinds staying numbered together from TK_DXT1 to TK_DXT5.
bool IsCompressedKind(int32_t kind) { return kind >= TK_DXT1 && kind <= TK_DXT5; }

void Link(TextureObject* o) {
    o->next = g_TextureObjects;
    g_TextureObjects = o;
}

void Unlink(TextureObject* o) {
    // Walks the links themselves and not the objects, so the head is removed in the same way as an
    // inner entry. An object that is not in the list changes nothing.
    for (TextureObject** p = &g_TextureObjects; *p != nullptr; p = &(*p)->next) {
        if (*p == o) {
            *p = o->next;
            return;
        }
    }
}

// Render targets take the default pool whatever texturePool says, because Direct3D 9 does not
// allow them in the managed one.
void SetPoolFlags(TextureObject* o) {
    o->flags |= (o->renderTarget || g_Graphics.texturePool == 0) ? kTexturePoolDefault : kTexturePoolManaged;
}

// The pixel copy: a 16-byte aligned block of width x height x 4 bytes.
bool AllocPixelCopy(TextureObject* o) {
    // The 16 spare bytes leave room to move the start up to a multiple of 16: a block at 0x1008
    // gives pixels at 0x1010. The unmoved address stays in pixelBlock, as that is the one to free.
    // A size that does not fit Alloc's int32_t is refused, such as 32768 x 16384, which needs more
    // than 2^31 bytes.
    const int64_t bytes = int64_t(o->width) * o->height * 4 + 16;
    if (bytes > 0x7FFFFFFF) return false;
    o->pixelBlock = MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, true);
    o->pixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(o->pixelBlock) + 15) & ~uintptr_t(15));
    return true;
}

// The device objects of a render target: the texture, the surface drawn into and a depth
// surface. Without multisampling the surface is the texture's own level; a multisampled target
// draws into a surface of its own, resolved into the texture before it is sampled.
bool MakeTargetObjects(TextureObject* o) {
    // On failure the objects made so far stay in place, so the caller has to follow with
    // ReleaseDeviceObjects.
    const HostFormat format = FormatOfKind(o->kind);
    o->texture = Host_TextureCreate(g_pDevice, o->width, o->height, format, true);
    if (o->texture == nullptr) return false;
    // The depth kinds get a surface of their own even without multisampling.
    const bool ownLevel = g_Graphics.wantedMultisample <= 1 && o->kind != TK_D32 && o->kind != TK_D24S8;
    if (ownLevel) {
        o->surface = Host_TextureSurface(o->texture);
        o->ownsSurface = false;
    } else {
        o->surface = Host_SurfaceCreateTarget(g_pDevice, o->width, o->height, format, g_Graphics.wantedMultisample);
        o->ownsSurface = o->surface != nullptr;
    }
    o->depthSurface = Host_SurfaceCreateDepthStencil(g_pDevice, o->width, o->height,
                                                     static_cast<HostFormat>(g_Graphics.depthFormat),
                                                     g_Graphics.wantedMultisample);
    return o->surface != nullptr && o->depthSurface != nullptr;
}

// Takes the object back to having no device side, whether it was complete or half made, so that
// SetupD3DTexture can build it again. A surface that is not owned belongs to the texture and gets
// no release of its own. What is left in budgetBytes stays charged until the object is freed.
void ReleaseDeviceObjects(TextureObject* o) {
    if (o->ownsSurface) Host_SurfaceRelease(o->surface);
    Host_SurfaceRelease(o->depthSurface);
    if (o->snapshot != nullptr && o->budgetBytes > 0) {
        // The copy's share of the budget goes with it (see TakeSnapshot).
        const int64_t bytes = int64_t(o->width) * o->height * 4;
        MemoryBudget_Give(bytes);
        o->budgetBytes -= bytes;
    }
    Host_TextureRelease(o->snapshot);
    Host_TextureRelease(o->texture);
    if (s_lastBound == o->texture) s_lastBound = nullptr;
    o->surface = o->depthSurface = nullptr;
    o->ownsSurface = false;
    o->texture = o->snapshot = nullptr;
    o->sampleSnapshot = false;
}

// A render target drawn into through its texture's own level.
bool DrawnThroughTexture(const TextureObject* o) {
    return o->renderTarget && !o->ownsSurface && o->texture != nullptr && o->surface != nullptr;
}

// Asks the device and not the target stack, so a surface bound by other means counts as well.
bool BoundAsTarget(const TextureObject* o) {
    for (int32_t i = 0; i < 4; ++i)
        if (Host_DeviceGetRenderTarget(g_pDevice, i) == o->surface) return true;
    return false;
}

// The texture stages (bit n for stage n) that hold a device texture.
uint32_t StagesHolding(const HostTexture* t) {
    uint32_t stages = 0;
    for (int32_t i = 0; i < 8; ++i)
        if (Host_DeviceGetTexture(g_pDevice, i) == t) stages |= 1u << i;
    return stages;
}

// Takes a mask as StagesHolding returns it: 0b101 rebinds stages 0 and 2 and leaves the others
// alone.
void BindStages(uint32_t stages, HostTexture* t) {
    for (int32_t i = 0; i < 8; ++i)
        if (stages & (1u << i)) Host_DeviceSetTexture(g_pDevice, i, t);
}

// The sampled copy takes what the target holds now and stands for the texture from here on.
// Without memory for it, the target is sampled as it is drawn.
void TakeSnapshot(TextureObject* o) {
    // Made once and kept when DropSnapshot stops using it, so later calls only copy into it.
    if (o->snapshot == nullptr) {
        // A script's target pays for its copy as well; one the budget cannot hold is not made.
        const int64_t bytes = o->budgetBytes > 0 ? int64_t(o->width) * o->height * 4 : 0;
        if (!MemoryBudget_Take(bytes)) return;
        o->snapshot = Host_TextureCreate(g_pDevice, o->width, o->height, FormatOfKind(o->kind), true);
        if (o->snapshot == nullptr) {
            MemoryBudget_Give(bytes);
            return;
        }
        o->budgetBytes += bytes;
    }
    Host_DeviceStretchRect(g_pDevice, o->surface, Host_TextureSurface(o->snapshot), false);
    // The contents are refreshed on each call, but the stages need moving only when sampling
    // switches over; after that they already hold the snapshot.
    if (o->sampleSnapshot) return;
    o->sampleSnapshot = true;
    BindStages(StagesHolding(o->texture), o->snapshot);
}

// The texture holds what is sampled again: the stages that held the copy take it.
void DropSnapshot(TextureObject* o) {
    // The snapshot stays allocated and charged for the next TakeSnapshot; ReleaseDeviceObjects is
    // what lets it go.
    if (!o->sampleSnapshot) return;
    o->sampleSnapshot = false;
    BindStages(StagesHolding(o->snapshot), o->texture);
}

// Writes rows of the pixel copy (texture-width stride) into the device texture.
bool PushPixelCopy(TextureObject* o, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t bpp = BytesPerPixel(o->kind);
    // In a texture 256 wide with 4 bytes per pixel, x = 10 and y = 2 start at (2 * 256 + 10) * 4 =
    // 2088 bytes. The stride passed on is that of the whole copy, so a narrow rectangle skips the
    // rest of each row.
    const uint8_t* start = o->pixels + (static_cast<size_t>(y) * o->width + x) * bpp;
    return Host_TextureWrite(o->texture, x, y, w, h, start, o->width * bpp);
}

// A device texture holding a decoded image at its top left.
bool FillFromImage(TextureObject* o, const TextureDataImage& image) {
    // Blocks go up as a whole, with no size passed along, so the texture must have been made at
    // the image's own size.
    if (image.blocks != nullptr && IsCompressedKind(image.kind)) return Host_TextureWriteCompressed(o->texture, image.blocks, image.blockBytes);
    if (image.pixels == nullptr) return false;
    const int32_t bpp = image.kind == TK_ARGB4 ? 2 : 4;
    // The texture can be smaller than the image, because the rounded size stops at maxTextureSize;
    // the image is then cut off and not scaled.
    const int32_t w = image.width < o->width ? image.width : o->width;
    const int32_t h = image.height < o->height ? image.height : o->height;
    return Host_TextureWrite(o->texture, 0, 0, w, h, image.pixels, image.width * bpp);
}

// The image of encoded data in the format the texture wants: `kind` 0 keeps the image's own.
bool DecodeFor(const uint8_t* data, size_t size, int32_t kind, TextureDataImage* image) {
    // Compressed blocks will do when the caller has no preference or asked for a compressed kind;
    // any other kind needs plain pixels.
    const bool wantPixels = kind != TK_DEFAULT && !IsCompressedKind(kind);
    if (!TextureData_Decode(data, size, wantPixels, image)) return false;
    // Both sides must divide by 4 because DXT works in blocks of 4 x 4 pixels. At 16 bytes a
    // block, a 64 x 64 image goes from 16384 bytes to 4096, which is the 8 bits per pixel recorded
    // below.
    if (g_RunnerOptions.compressTextures && image->kind == TK_ARGB8 && image->pixels != nullptr &&
        (image->width % 4) == 0 && (image->height % 4) == 0) {
        // -compresstextures: images are held as DXT5 blocks.
        const size_t bytes = DXT_BlockBytes(5, image->width, image->height);
        uint8_t* blocks = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, false));
        // The encoder reads the image's pixels, so it has to finish before the image is freed. The
        // image then takes over the block buffer, as both its pixels and its blocks, and owns it.
        DXT5_Encode(reinterpret_cast<const uint32_t*>(image->pixels), image->width, image->height, blocks);
        TextureDataImage_Free(image);
        image->pixels = blocks;
        image->ownsPixels = true;
        image->blocks = blocks;
        image->blockBytes = bytes;
        image->kind = TK_DXT5;
        image->bits = 8;
    }
    return true;
}

}  // namespace

// Goes up to the next power of two, capped at the device's limit: 300 becomes 512. The last test
// matters when the limit is not a power of two: with a limit of 3000, a size of 2500 doubles up to
// 4096 and comes back as 3000. Render targets and on-demand textures keep their exact size.
int32_t Texture_RoundSize(int32_t size, bool renderTarget) {
    if (renderTarget || g_RunnerOptions.createTexturesOnDemand) return size;
    const int32_t max = g_Graphics.maxTextureSize;
    int32_t p = 1;
    while (p < size && p < max) p *= 2;
    return p > max ? max : p;
}

// Charges 8 bytes for each texel of the rounded size, so where sides are rounded 300 x 200 costs
// 512 * 256 * 8 = 1048576 bytes. It must round as Graphics_CreateTexture does, or the charge would
// not match the texture.
int64_t Texture_BudgetBytes(int32_t width, int32_t height, bool renderTarget) {
    if (width < 1 || height < 1) return 0;
    return int64_t(Texture_RoundSize(width, renderTarget)) * Texture_RoundSize(height, renderTarget) * 8;
}

// The refused flag reports that the budget or the device turned the request down; a size out of
// range or a failed pixel copy returns null with the flag still false. Failures after the charge
// give budgetBytes back and unlink the object, so a null result leaves neither a charge nor a list
// entry behind.
TextureObject* Graphics_CreateTexture(int32_t width, int32_t height, uint32_t flags, int32_t kind, bool* refused) {
    if (refused != nullptr) *refused = false;
    const bool target = (flags & kTextureCreateTarget) != 0;
    // A side below 1 or above the largest texture fails, whatever kind is asked for.
    if (width < 1 || height < 1 || width > g_Graphics.maxTextureSize || height > g_Graphics.maxTextureSize) return nullptr;
    // A script's texture is paid for before anything is made for it.
    const int64_t charge = (flags & kTextureCreateBudgeted) != 0 ? Texture_BudgetBytes(width, height, target) : 0;
    if (!MemoryBudget_Take(charge)) {
        if (refused != nullptr) *refused = true;
        return nullptr;
    }
    TextureObject* o = new TextureObject;
    o->kind = kind;
    o->renderTarget = target;
    o->width = Texture_RoundSize(width, target);
    o->height = Texture_RoundSize(height, target);
    o->budgetBytes = charge;
    Link(o);
    if (target) {
        // Render targets are drawn into, never filled from memory: they have no pixel copy.
        if (!g_RunnerOptions.createTexturesOnDemand && g_pDevice != nullptr && !MakeTargetObjects(o)) {
            g_pRunnerLog->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
            if (refused != nullptr) *refused = true;
            // MakeTargetObjects can stop halfway, so whatever it did make is released before the
            // object is deleted.
            ReleaseDeviceObjects(o);
            Unlink(o);
            MemoryBudget_Give(o->budgetBytes);
            delete o;
            return nullptr;
        }
        SetPoolFlags(o);
        return o;
    }
    if (!AllocPixelCopy(o)) {
        Unlink(o);
        MemoryBudget_Give(o->budgetBytes);
        delete o;
        return nullptr;
    }
    if (!g_RunnerOptions.createTexturesOnDemand && g_pDevice != nullptr) {
        // Only the storage is made here; the contents come with a later Texture_Upload.
        o->texture = Host_TextureCreate(g_pDevice, o->width, o->height, FormatOfKind(kind), false);
        if (o->texture == nullptr) {
            g_pRunnerLog->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
            if (refused != nullptr) *refused = true;
            MemoryManager::Free(o->pixelBlock);
            Unlink(o);
            MemoryBudget_Give(o->budgetBytes);
            delete o;
            return nullptr;
        }
        o->surface = Host_TextureSurface(o->texture);
    }
    SetPoolFlags(o);
    return o;
}

// Passes on the budget flag alone, so a request for a render target has no effect here. When info
// is given it is filled in on failure too, then with the size asked for in place of the rounded
// one.
TextureObject* Texture_CreateFromRawPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                           TextureImageInfo* info, uint32_t flags, bool* refused) {
    TextureObject* o = Graphics_CreateTexture(width, height, flags & kTextureCreateBudgeted, TK_ARGB8, refused);
    if (info != nullptr) {
        info->width = o != nullptr ? o->width : width;
        info->height = o != nullptr ? o->height : height;
        info->bits = 32;
        info->kind = TK_ARGB8;
        info->textureWidth = info->width;
        info->textureHeight = info->height;
    }
    if (o != nullptr) Texture_Upload(o, 0, width, height, pixels);
    return o;
}

// Tells raw blocks from encoded images by the first four bytes. With createTexturesOnDemand the
// object keeps the data pointer itself and decodes from it later, so the buffer must stay valid
// for as long as the object may need its device texture built.
TextureObject* Graphics_CreateTextureFromData(uint8_t* data, int32_t size, TextureImageInfo* info, int32_t kind) {
    TextureImageInfo local;
    if (info == nullptr) info = &local;
    if (data == nullptr || size < 4) return nullptr;
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    if (magic == kRawMagic) {
        int32_t w, h, format;
        if (!RawBlock_Read(data, static_cast<size_t>(size), &w, &h, &format)) return nullptr;
        // Converts the pixels inside the caller's buffer, which is where the upload below then
        // reads them, 16 bytes in.
        RawBlock_Swap(data, w, h, format);
        info->width = w;
        info->height = h;
        info->bits = format == 0 ? 32 : 16;
        info->kind = format == 0 ? TK_ARGB8 : TK_ARGB4;
        info->resourceType = -1;
        if (g_RunnerOptions.createTexturesOnDemand) {
            TextureObject* o = new TextureObject;
            o->kind = info->kind;
            o->width = w;
            o->height = h;
            o->sourceData = data;
            o->sourceSize = size;
            SetPoolFlags(o);
            Link(o);
            info->textureWidth = w;
            info->textureHeight = h;
            return o;
        }
        TextureObject* o = Graphics_CreateTexture(w, h, 0, info->kind);
        if (o == nullptr) return nullptr;
        info->textureWidth = o->width;
        info->textureHeight = o->height;
        Texture_Upload(o, 0, w, h, data + 16);
        return o;
    }
    if (g_RunnerOptions.createTexturesOnDemand) {
        TextureObject* o = new TextureObject;
        o->sourceData = data;
        o->sourceSize = size;
        o->kind = kind;
        // Both branches are after the size and kind only. A decoded image is dropped again at
        // once, and SetupD3DTexture decodes the data anew when the texture is needed.
        if (magic == kPngMagic) {
            TextureObject_ReadPNG(o);
            info->bits = o->kind == TK_ARGB8 ? 32 : 16;
        } else {
            TextureDataImage image;
            if (!DecodeFor(data, static_cast<size_t>(size), kind, &image)) {
                delete o;
                return nullptr;
            }
            o->width = image.width;
            o->height = image.height;
            o->kind = image.kind;
            info->bits = image.bits;
            TextureDataImage_Free(&image);
        }
        info->width = info->textureWidth = o->width;
        info->height = info->textureHeight = o->height;
        info->kind = o->kind;
        SetPoolFlags(o);
        Link(o);
        return o;
    }
    // Decoded here; the image lies at the top left of a texture of the rounded size.
    TextureObject* o = new TextureObject;
    o->kind = kind;
    Link(o);
    SetPoolFlags(o);
    TextureDataImage image;
    // When decoding fails the object is still returned, linked but without a device texture, and
    // info is not filled in.
    if (!DecodeFor(data, static_cast<size_t>(size), kind, &image)) return o;
    o->kind = image.kind;
    const bool compressed = IsCompressedKind(image.kind);
    // Blocks cannot be placed in the corner of a larger texture by FillFromImage, so a compressed
    // image sets the texture's size. Plain pixels can: a 300 x 200 image may lie in a 512 x 256
    // texture, and info reports both sizes.
    o->width = compressed ? image.width : Texture_RoundSize(image.width, false);
    o->height = compressed ? image.height : Texture_RoundSize(image.height, false);
    info->width = image.width;
    info->height = image.height;
    info->bits = image.bits;
    info->kind = kind;
    info->resourceType = 3;
    info->textureWidth = o->width;
    info->textureHeight = o->height;
    if (g_pDevice != nullptr) {
        o->texture = Host_TextureCreate(g_pDevice, o->width, o->height, FormatOfKind(o->kind), false);
        if (o->texture != nullptr) {
            o->surface = Host_TextureSurface(o->texture);
            FillFromImage(o, image);
        }
    }
    TextureDataImage_Free(&image);
    return o;
}

// Picks the contents by what the object holds: source data first, then the pixel copy, and with
// neither it is treated as a render target. An existing texture is left alone. A failure to make
// one leaves the texture null, so a later call tries again.
void SetupD3DTexture(TextureObject* o) {
    if (o == nullptr || g_pDevice == nullptr || o->texture != nullptr) return;
    if (o->sourceData == nullptr && o->pixels == nullptr) {
        if (!MakeTargetObjects(o)) ReleaseDeviceObjects(o);
        return;
    }
    TextureDataImage image;
    bool haveImage = false;
    if (o->sourceData != nullptr) {
        haveImage = TextureData_Decode(o->sourceData, static_cast<size_t>(o->sourceSize), !IsCompressedKind(o->kind) && o->kind != TK_DEFAULT, &image);
        if (!haveImage) return;
        // The decoded image decides the kind, and this has to be settled before the texture's
        // format is derived from it.
        o->kind = image.kind;
    }
    o->texture = Host_TextureCreate(g_pDevice, o->width, o->height, FormatOfKind(o->kind), false);
    if (o->texture == nullptr) {
        g_pRunnerLog->Output("SetupD3DTexture failed - %08x\n", 0x8876017Cu);
        if (haveImage) TextureDataImage_Free(&image);
        return;
    }
    o->surface = Host_TextureSurface(o->texture);
    if (haveImage) {
        FillFromImage(o, image);
        TextureDataImage_Free(&image);
    } else {
        PushPixelCopy(o, 0, 0, o->width, o->height);
    }
}

// Works in either creation mode, where Texture_Prefetch does so only with createTexturesOnDemand.
void Texture_EnsureCreated(TextureObject* o) {
    if (o != nullptr && o->texture == nullptr) SetupD3DTexture(o);
}

void Texture_Prefetch(TextureObject* o) {
    if (g_RunnerOptions.createTexturesOnDemand && o != nullptr && o->texture == nullptr) SetupD3DTexture(o);
}

// Fills the pixel copy first and the device texture from it. False can therefore also mean that
// the copy was filled but there is no device texture to take it.
bool Texture_Upload(TextureObject* o, int32_t level, int32_t width, int32_t height, const void* pixels) {
    if (o == nullptr || o->pixels == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    // Rows of `width` pixels are copied into rows of the texture's width (both 16-bit and 32-bit).
    const int32_t bpp = BytesPerPixel(o->kind);
    const int32_t rows = height < o->height ? height : o->height;
    const int32_t cols = width < o->width ? width : o->width;
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    // Source and copy have different strides. An image 100 wide in a 32-bit texture 128 wide moves
    // on by 400 bytes a row in the source and by 512 in the copy; the columns past 100 keep what
    // they held.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(o->pixels + static_cast<size_t>(y) * o->width * bpp, in + static_cast<size_t>(y) * width * bpp,
                    static_cast<size_t>(cols) * bpp);
    // Creating the texture also uploads the copy just filled, so no push follows.
    if (g_RunnerOptions.createTexturesOnDemand && o->texture == nullptr) {
        SetupD3DTexture(o);
        return o->texture != nullptr;
    }
    if (o->texture == nullptr || level != 0) return false;
    return PushPixelCopy(o, 0, 0, o->width, o->height);
}

bool Texture_UpdateRect(TextureObject* o, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (o == nullptr || o->pixels == nullptr) return false;
    // This counts as success because SetupD3DTexture uploads the whole pixel copy once it makes
    // the texture.
    if (o->texture == nullptr) return true;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= o->width || y >= o->height || x + width < 0 || y + height < 0) return true;
    // In a texture 256 wide, x = 250 and width = 20 give right = 256, so 6 columns are sent.
    const int32_t right = x + width < o->width ? x + width : o->width;
    const int32_t bottom = y + height < o->height ? y + height : o->height;
    if (right - x <= 0 || bottom - y <= 0) return true;
    return PushPixelCopy(o, x, y, right - x, bottom - y);
}

void TextureObject_ResolveTarget(TextureObject* o) {
    if (o == nullptr) return;
    // A target that is still bound goes on taking draws after this: it stays marked, so that the
    // next read or sample takes what was drawn meanwhile.
    const bool bound = g_pDevice != nullptr && o->surface != nullptr && BoundAsTarget(o);
    if (!bound) o->flags &= ~kTextureResolveTarget;
    // A surface of its own has to be copied into the texture before sampling can see the draws. A
    // target drawn through its texture has them there already, and the steps below only choose
    // between texture and snapshot.
    if (o->surface != nullptr && o->texture != nullptr && o->ownsSurface)
        Host_DeviceStretchRect(g_pDevice, o->surface, Host_TextureSurface(o->texture), true);
    if (!DrawnThroughTexture(o)) return;
    // What is drawn after this must not reach what is sampled: while the target is bound the
    // sampled copy holds the contents of this moment.
    if (bound)
        TakeSnapshot(o);
    else
        DropSnapshot(o);
}

// The texture to bind or read in place of o->texture. Ask again after a resolve, since that can
// change the answer.
HostTexture* TextureObject_SampledTexture(const TextureObject* o) {
    if (o == nullptr) return nullptr;
    return o->sampleSnapshot ? o->snapshot : o->texture;
}

// Belongs right after the object is bound as a target. A texture must not be sampled while it is
// being drawn into, so the stages that hold it are emptied or moved to a snapshot. If the snapshot
// is already in use, they have been moved before.
void TextureObject_BeginTargetWrite(TextureObject* o) {
    if (o == nullptr || g_pDevice == nullptr || !DrawnThroughTexture(o) || o->sampleSnapshot) return;
    uint32_t stages = StagesHolding(o->texture);
    if (stages == 0) return;
    const uint32_t base = g_BaseTextureStage >= 0 && g_BaseTextureStage < 8 ? 1u << g_BaseTextureStage : 0u;
    // The base stage is emptied and the others get the copy. With base stage 0 and the texture on
    // stages 0 and 2, the mask 0b101 becomes 0b100, and TakeSnapshot rebinds stage 2 alone.
    // Emptying must come first, because TakeSnapshot asks the device again which stages hold the
    // texture.
    if (stages & base) {
        Host_DeviceSetTexture(g_pDevice, g_BaseTextureStage, nullptr);
        stages &= ~base;
    }
    if (stages != 0) TakeSnapshot(o);
}

void Graphics_SetTexture(int32_t stage, TextureObject* o) {
    if (stage < 0 || stage > 8 || g_pDevice == nullptr) return;
    if (o == nullptr) {
        Host_DeviceSetTexture(g_pDevice, stage, nullptr);
        return;
    }
    if (g_RunnerOptions.createTexturesOnDemand && o->texture == nullptr) SetupD3DTexture(o);
    // Resolving before the bind matters twice: the draws made so far become visible, and the
    // choice between texture and snapshot is settled for the next line.
    if (o->flags & kTextureResolveTarget) TextureObject_ResolveTarget(o);
    Host_DeviceSetTexture(g_pDevice, stage, TextureObject_SampledTexture(o));
    // Compares the object's own texture, not the snapshot, so going from one to the other for the
    // same object is not counted as a switch.
    if (o->texture != s_lastBound) {
        ++g_TextureSwitches;
        s_lastBound = o->texture;
    }
}

void TextureObject_Free(TextureObject* o) {
    if (o == nullptr) return;
    if (g_Batch.texture == o) g_Batch.texture = nullptr;
    // Has to run before the device objects are released, because it finds the object's saved
    // bindings by its surface and depth surface, and the release sets both to null.
    TargetStack_Forget(o);
    ReleaseDeviceObjects(o);
    MemoryManager::Free(o->pixelBlock);
    // The snapshot's share has already been given back and subtracted by ReleaseDeviceObjects, so
    // this returns just the rest.
    MemoryBudget_Give(o->budgetBytes);
    Unlink(o);
    delete o;
}

// Drops the device side only: the object stays in the list with its source data or pixel copy,
// from which SetupD3DTexture can rebuild the texture. What was drawn into a render target is lost.
void Texture_ReleaseOnDemand(TextureObject* o) {
    if (!g_RunnerOptions.createTexturesOnDemand || o == nullptr) return;
    if (g_Batch.texture == o) g_Batch.texture = nullptr;
    ReleaseDeviceObjects(o);
}

void Texture_ForEachObjectRelease() {
    // Releasing does not unlink anything, so following next during the walk is sound.
    for (TextureObject* o = g_TextureObjects; o != nullptr; o = o->next) Texture_ReleaseOnDemand(o);
}

// Takes over the size and sets the kind to ARGB8, without keeping pixels in the object. If the
// data cannot be read, the object's size and kind stay as they were.
void TextureObject_ReadPNG(TextureObject* o) {
    int32_t w = -1, h = -1;
    if (o == nullptr) return;
    if (!PNG_LoadForTexture(o->sourceData, static_cast<size_t>(o->sourceSize), &w, &h, 0)) {
        g_pRunnerLog->Output("an error occured\n");
        return;
    }
    o->width = w;
    o->height = h;
    o->kind = TK_ARGB8;
}

// TextureObject_Free unlinks the head it is given, and that is what moves the loop on to the next
// object.
void TextureObject_FreeAll() {
    while (g_TextureObjects != nullptr) TextureObject_Free(g_TextureObjects);
    s_lastBound = nullptr;
}
