/*
 * Hands out small integer handles for device textures and looks them up again. The creation
 * functions make or take a texture object and pass it to Fill, which claims an entry from
 * Texture_AllocSlot and returns its index even when the object is null. Lookups, holds and frees
 * go through Used, so a stale or out-of-range handle is ignored rather than followed. The table is
 * an array of pointers to separately allocated entries, shared through two globals, and shrinks
 * only when it is dropped as a whole.
 */
#include "graphics/Texture_Table.h"

#include "foundation/MemoryManager.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Surface.h"

#include <cstring>

TextureEntry** g_TextureEntries = nullptr;
int32_t g_TextureCount = 0;

namespace {

TextureEntry* Used(int32_t index) {
    if (index < 0 || index >= g_TextureCount) return nullptr;
    TextureEntry* e = g_TextureEntries[index];
    return (e != nullptr && e->inUse) ? e : nullptr;
}

// Fills a new entry: the image size, and scales from the size of the texture actually made.
int32_t Fill(TextureObject* object, int32_t imageWidth, int32_t imageHeight) {
    // The slot is not taken until inUse is set below; a second Texture_AllocSlot before that could
    // return the same index.
    const int32_t index = Texture_AllocSlot();
    TextureEntry* e = g_TextureEntries[index];
    e->object = object;
    e->imageWidth = static_cast<int16_t>(imageWidth);
    e->imageHeight = static_cast<int16_t>(imageHeight);
    e->uScale = (object != nullptr && object->width > 0) ? 1.0f / static_cast<float>(object->width) : 1.0f;
    e->vScale = (object != nullptr && object->height > 0) ? 1.0f / static_cast<float>(object->height) : 1.0f;
    e->inUse = true;
    e->holds = 0;
    e->freeWhenReleased = false;
    return index;
}

}  // namespace

int32_t Texture_AllocSlot() {
    for (int32_t i = 0; i < g_TextureCount; ++i) {
        if (!g_TextureEntries[i]->inUse) return i;
    }
    // Only the array of pointers may move here. The entries stay where they are, so a
    // TextureEntry* obtained earlier survives the growth.
    g_TextureEntries = static_cast<TextureEntry**>(
        MemoryManager::ReAlloc(g_TextureEntries, static_cast<uint32_t>(sizeof(TextureEntry*) * (g_TextureCount + 1)), __FILE__, __LINE__));
    g_TextureEntries[g_TextureCount] = new TextureEntry;
    return g_TextureCount++;
}

int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool budgeted, bool* refused) {
    const uint32_t flags = (renderTarget ? kTextureCreateTarget : 0) | (budgeted ? kTextureCreateBudgeted : 0);
    TextureObject* o = Graphics_CreateTexture(width, height, flags, TK_ARGB8, refused);
    return Fill(o, width, height);
}

int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size, bool budgeted,
                                 bool* refused) {
    TextureImageInfo info;
    TextureObject* o;
    // Cleared up front because the paths for encoded data never touch it.
    if (refused != nullptr) *refused = false;
    // The product is taken in 64 bits so that large sizes cannot wrap into a match. A 2 x 2 image
    // counts as raw pixels at exactly 16 bytes.
    if (data != nullptr && int64_t(width) * height * 4 == size && width > 0 && height > 0)
        o = Texture_CreateFromRawPixels(static_cast<const uint32_t*>(data), width, height, &info,
                                        budgeted ? kTextureCreateBudgeted : 0, refused);
    else if (budgeted)
        o = nullptr;  // only raw pixels are ever charged: encoded data of a script is not taken here
    else
        o = Graphics_CreateTextureFromData(static_cast<uint8_t*>(const_cast<void*>(data)), size, &info, TK_ARGB8);
    return Fill(o, width, height);
}

int32_t Texture_CreateFromBitmap32(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    bool refused = false;
    const int32_t index = Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(),
                                                   bitmap->GetByteSize(), true, &refused);
    // An entry exists even when no object was made, so the failure path has to free it to give the
    // handle back.
    if (Texture_GetObject(index) != nullptr) return index;
    Texture_Free(index);
    return refused ? kTextureRefused : -1;
}

int32_t Texture_CreateFromPage(uint8_t* data, int32_t size, uint32_t) {
    TextureImageInfo info;
    TextureObject* o = Graphics_CreateTextureFromData(data, size, &info, TK_ARGB8);
    // The size comes from the decoded image, as the caller passes none.
    return Fill(o, info.width, info.height);
}

int32_t Texture_AddObject(TextureObject* object, int32_t width, int32_t height) {
    // Fill takes the scales from the object's own size; they are replaced here by scales from the
    // given size, so Texture_GetWidth gives about 1 for such a texture.
    const int32_t index = Fill(object, width, height);
    TextureEntry* e = g_TextureEntries[index];
    e->uScale = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    e->vScale = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    return index;
}

int32_t Texture_CreateFromAlphaBytes(int32_t width, int32_t height, const uint8_t* alpha) {
    if (width <= 0 || height <= 0 || alpha == nullptr || int64_t(width) * height > kImageMaxPixels) return -1;
    const int32_t count = width * height;
    uint32_t* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(count * 4, __FILE__, __LINE__, false));
    // White with the given byte as alpha: 0x80 becomes 0x80FFFFFF.
    for (int32_t i = 0; i < count; ++i) pixels[i] = 0x00FFFFFFu | uint32_t(alpha[i]) << 24;
    const int32_t index = Texture_Create(width, height, false);
    if (!Texture_Upload(Texture_GetObject(index), 0, width, height, pixels)) {
        Texture_Free(index);
        MemoryManager::Free(pixels);
        return -1;
    }
    MemoryManager::Free(pixels);
    return index;
}

bool Texture_Exists(int32_t index) { return Used(index) != nullptr; }

TextureObject* Texture_GetObject(int32_t index) {
    TextureEntry* e = Used(index);
    return e != nullptr ? e->object : nullptr;
}

void Texture_Free(int32_t index) {
    TextureEntry* e = Used(index);
    if (e == nullptr) return;
    // The entry stays in use while held, so lookups still work. With one hold, this call only sets
    // the flag; Texture_Release then counts 1 down to 0 and calls back here to do the freeing.
    if (e->holds > 0) {
        e->freeWhenReleased = true;
        return;
    }
    TextureObject_Free(e->object);
    e->object = nullptr;
    e->inUse = false;
}

void Texture_Hold(int32_t index) {
    if (TextureEntry* e = Used(index)) ++e->holds;
}

void Texture_Release(int32_t index) {
    TextureEntry* e = Used(index);
    if (e == nullptr || e->holds <= 0) return;
    if (--e->holds == 0 && e->freeWhenReleased) Texture_Free(index);
}

// The share of the texture's width that the image covers, not a pixel count: an image 96 wide in a
// texture 128 wide gives 0.75. An unused handle gives 1.
double Texture_GetWidth(int32_t index) {
    const TextureEntry* e = Used(index);
    return e != nullptr ? static_cast<double>(e->uScale * static_cast<float>(e->imageWidth)) : 1.0;
}

double Texture_GetHeight(int32_t index) {
    const TextureEntry* e = Used(index);
    return e != nullptr ? static_cast<double>(e->vScale * static_cast<float>(e->imageHeight)) : 1.0;
}

// The device keeps every texture it has made resident: there is nothing to load early and no
// priority to keep.
void Texture_Preload(int32_t) {}
void Texture_SetPriority(int32_t, int32_t) {}

void Texture_FreeAll() {
    for (int32_t i = 0; i < g_TextureCount; ++i) {
        TextureEntry* e = g_TextureEntries[i];
        // Holds are not consulted. Entries out of use were already stripped of their object by
        // Texture_Free.
        if (e->inUse) TextureObject_Free(e->object);
        delete e;
    }
    MemoryManager::Free(g_TextureEntries);
    g_TextureEntries = nullptr;
    g_TextureCount = 0;
    Surface_FreeAll();
}

void Texture_Shutdown() { Texture_FreeAll(); }

// Drops the entries alone: unlike Texture_FreeAll, it frees neither the texture objects nor the
// surfaces.
void Texture_ResetTable() {
    for (int32_t i = 0; i < g_TextureCount; ++i) delete g_TextureEntries[i];
    MemoryManager::Free(g_TextureEntries);
    g_TextureEntries = nullptr;
    g_TextureCount = 0;
}
