// Device texture objects: the device texture behind every texture-table entry, with its format
// kind and size, a copy of its pixels in memory when it is filled from pixels, for render targets
// a separate target surface and a depth surface, and for textures made from the game file the
// encoded data, so that the device texture can be made on first use.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostTexture;
struct HostSurface;

// Format kinds.
enum TextureKind : int32_t {
    TK_DEFAULT = 0, TK_DXT1 = 1, TK_DXT2 = 2, TK_DXT3 = 3, TK_DXT4 = 4, TK_DXT5 = 5, TK_ARGB8 = 6, TK_D32 = 7,
    TK_D24S8 = 8, TK_R16F = 9, TK_R32F = 10, TK_ARGB4 = 11
};

// Largest side and pixel count an image may have; larger ones are refused before allocating.
constexpr int32_t kImageMaxSide = 32767;
constexpr int64_t kImageMaxPixels = int64_t(1) << 28;

struct TextureObject {
    int32_t kind = TK_ARGB8;
    int32_t width = 0, height = 0, mipLevels = 1;
    uint32_t flags = 0;  // bit 0: copy the target into the texture before sampling; bit 3 default pool; bit 4 managed
    HostTexture* texture = nullptr;
    HostSurface* surface = nullptr;       // level 0, or the separate target surface of a render target
    HostSurface* depthSurface = nullptr;  // render targets only
    bool ownsSurface = false;             // the surface is a target surface of its own
    void* pixelBlock = nullptr;           // the pixel copy (16-byte aligned inside the block)
    uint8_t* pixels = nullptr;
    const uint8_t* sourceData = nullptr;  // encoded data for creation on demand ("RAW " or an image file)
    int32_t sourceSize = 0;
    bool renderTarget = false;
    // A render target without multisampling is drawn into through its texture's own level, so
    // what is drawn needs no copy before it is sampled. What a stage samples while the target
    // is being drawn into is a copy taken when it was resolved: `snapshot` (made on first need),
    // which stands for the texture while `sampleSnapshot` is set.
    HostTexture* snapshot = nullptr;
    bool sampleSnapshot = false;
    // Bytes of the memory budget the object holds (a texture a script made): given back when it
    // is freed.
    int64_t budgetBytes = 0;
    TextureObject* next = nullptr;
};

constexpr uint32_t kTextureResolveTarget = 1, kTexturePoolDefault = 8, kTexturePoolManaged = 16;

// Creation flags of Graphics_CreateTexture: a render target; a texture a script asked for, whose
// pixels are charged to the memory budget of script data (4 bytes a pixel for the device texture
// and 4 for its memory copy, or for a render target its depth surface). Such a creation fails,
// with nothing made, when the budget cannot hold it.
constexpr uint32_t kTextureCreateTarget = 1, kTextureCreateBudgeted = 2;
// The bytes a texture of width x height charges with kTextureCreateBudgeted (at the size it is
// made, after rounding).
int64_t Texture_BudgetBytes(int32_t width, int32_t height, bool renderTarget);

// What a creation tells its caller about the image.
struct TextureImageInfo {
    int32_t width = 0, height = 0;
    int32_t bits = 0;
    int32_t mipLevels = 1;
    int32_t kind = 0;
    int32_t resourceType = -1;
    // The size of the device texture made (the image lies at its top left).
    int32_t textureWidth = 0, textureHeight = 0;
};

extern TextureObject* g_TextureObjects;
extern int32_t g_BaseTextureStage;
extern int32_t g_TextureSwitches;

// Rounds a requested size as texture creation does (power of two up to the maximum, unless
// textures are made on demand or it is a render target).
int32_t Texture_RoundSize(int32_t size, bool renderTarget);

// Null when nothing was made; refused, when given, then tells a texture that memory could not
// hold (the memory budget, with kTextureCreateBudgeted, or the device's memory) from one that
// cannot be made at all (a side below 1 or past the largest texture).
TextureObject* Graphics_CreateTexture(int32_t width, int32_t height, uint32_t flags, int32_t kind,
                                      bool* refused = nullptr);
TextureObject* Texture_CreateFromRawPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                           TextureImageInfo* info, uint32_t flags = 0, bool* refused = nullptr);
// From "RAW " data (swapped in place) or an encoded image (PNG, JPEG, GIF, DDS).
TextureObject* Graphics_CreateTextureFromData(uint8_t* data, int32_t size, TextureImageInfo* info, int32_t kind);
void SetupD3DTexture(TextureObject* object);
void Texture_EnsureCreated(TextureObject* object);
void Texture_Prefetch(TextureObject* object);
bool Texture_Upload(TextureObject* object, int32_t level, int32_t width, int32_t height, const void* pixels);
bool Texture_UpdateRect(TextureObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
// Gives the texture what was drawn into the render target since it was bound: for a target of
// its own surface a copy of that surface; for a target drawn through the texture itself nothing,
// unless it is bound as a target now, when the sampled copy takes what it holds. A target still
// bound stays marked, so that each later sample takes what was drawn into it meanwhile.
void TextureObject_ResolveTarget(TextureObject* object);
// The device texture that draws sample for the object: its texture, or the copy that stands for
// it while the target is drawn into.
HostTexture* TextureObject_SampledTexture(const TextureObject* object);
// The object has just been bound as a render target and may be drawn into: the stages that hold
// its texture go on sampling what it holds now (the stage of the next draw's texture is set
// again before that draw, and is emptied instead).
void TextureObject_BeginTargetWrite(TextureObject* object);
void Graphics_SetTexture(int32_t stage, TextureObject* object);
void TextureObject_Free(TextureObject* object);
void Texture_ReleaseOnDemand(TextureObject* object);
void Texture_ForEachObjectRelease();
void TextureObject_ReadPNG(TextureObject* object);
// Frees every object still in the list (device shutdown).
void TextureObject_FreeAll();
