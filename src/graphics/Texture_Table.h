// The texture table: every texture of the game has a small integer handle, the index of its
// entry. An entry holds the device texture object and the scales that turn image pixels into
// texture coordinates (1 / the texture's width and height). Handles are never renumbered: a
// freed handle is taken again by the next creation.
#pragma once

#include <cstdint>

struct TextureObject;
class CBitmap32;

struct TextureEntry {
    TextureObject* object = nullptr;
    int16_t imageWidth = 0, imageHeight = 0;
    float uScale = 1.0f, vScale = 1.0f;
    bool inUse = false;
    // Holds other than the owner's (Texture_Hold); freeing while any remain waits for the last
    // release, and the handle stays taken until then.
    int32_t holds = 0;
    bool freeWhenReleased = false;
};

extern TextureEntry** g_TextureEntries;
extern int32_t g_TextureCount;

int32_t Texture_AllocSlot();
// `budgeted`: a texture a script asked for, charged to the memory budget of script data (see
// kTextureCreateBudgeted); its entry then holds no object when the budget cannot hold it, and
// refused, when given, is set.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool budgeted = false,
                       bool* refused = nullptr);
// Raw 32-bit pixels when size is width x height x 4, otherwise encoded image data.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size, bool budgeted = false,
                                 bool* refused = nullptr);
// What Texture_CreateFromBitmap32 answers when memory could not hold the texture.
constexpr int32_t kTextureRefused = -2;
// The texture of a bitmap made at run time, charged to the memory budget; kTextureRefused when
// the budget or the device's memory cannot hold it, -1 when it cannot be made at all (no entry
// either way).
int32_t Texture_CreateFromBitmap32(const CBitmap32* bitmap);
// One texture page of the game file ("RAW " data is swapped in place).
int32_t Texture_CreateFromPage(uint8_t* data, int32_t size, uint32_t flags);
int32_t Texture_AddObject(TextureObject* object, int32_t width, int32_t height);
int32_t Texture_CreateFromAlphaBytes(int32_t width, int32_t height, const uint8_t* alpha);
bool Texture_Exists(int32_t index);
TextureObject* Texture_GetObject(int32_t index);
// Frees the texture, or, while something holds it, once the last hold is released.
void Texture_Free(int32_t index);
// A hold on a texture that its owner may free meanwhile (something drawing with it that does not
// own it): the texture and its handle stay until Texture_Release.
void Texture_Hold(int32_t index);
void Texture_Release(int32_t index);
double Texture_GetWidth(int32_t index);
double Texture_GetHeight(int32_t index);
void Texture_Preload(int32_t index);
void Texture_SetPriority(int32_t index, int32_t priority);
void Texture_FreeAll();
void Texture_Shutdown();
void Texture_ResetTable();
