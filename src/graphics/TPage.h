// Texture-page entries: where a packed image lies on a texture page and how it fits into its
// untrimmed frame. Entries of the game file stay inside the loaded file (the texture chunk
// rewrites their page numbers into texture-table indices once); entries made at run time for
// sprites with frames of their own are allocated. Scripts never see an entry's address: a
// texture value above kTextureIndexLimit is a handle of a registered entry.
#pragma once

#include <cstdint>

struct GameFileChunk;
class CGameFileReader;

#pragma pack(push, 1)
struct TPageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t boundWidth, boundHeight;
    int16_t texture;  // a page of the texture chunk in the file; a texture-table index once loaded
};
#pragma pack(pop)
static_assert(sizeof(TPageEntry) == 22, "a texture-page entry is 22 bytes in the game file");

// Texture values of scripts: 0 .. kTextureIndexLimit are texture-table indices; above it, the
// handles of registered page entries.
constexpr int32_t kTextureIndexLimit = 16384;

// The handle of an entry (registered the first time it is asked for); -1 for none.
int64_t TPageEntry_Handle(const TPageEntry* entry);
// The entry of a handle, or null when the value is no registered handle.
TPageEntry* TPageEntry_FromHandle(int64_t handle);
// What a script's texture value names: a texture-table index (entry null) or a page entry
// (index -1). Anything else (negative, an unregistered handle) gives index -1 and no entry.
struct TextureValue {
    int32_t index = -1;
    TPageEntry* entry = nullptr;
};
TextureValue TextureValue_Resolve(int64_t value);
// Forgets every handle (the game file that held the entries goes).
void TPageEntry_ForgetHandles();

// The texture chunk's loader: makes one texture per page and rewrites the page number of every
// entry of the texture-page entry chunk (`tpag`, null when the file has none) into the page's
// texture index. A page number outside the pages is logged ("what!!!!") and kept. A bad count
// or offset fails the load, naming the chunk and offset; a second texture chunk is ignored.
bool TPage_LoadTextures(const CGameFileReader& file, const GameFileChunk& chunk, const GameFileChunk* tpag);
// The texture indices of the pages of the texture chunk (-1 for a page without a texture).
int32_t TPage_PageCount();
int32_t TPage_PageTexture(int32_t page);
// Forgets the page table (the textures themselves go with the texture table).
void TPage_Reset();
