// Backgrounds: single images drawn behind or in front of a room through its background slots,
// cut into tiles, and drawn by scripts. A background from the game file draws from its
// texture-page entry (not owned); one made at run time owns a 32-bit bitmap and its texture.
// The background list owns the records and their names; a background's index is its slot, and a
// slot may be empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CBitmap32;
class CGameFileReader;
class HTTP_REQ_CONTEXT;
class TBitmap;
struct GameFileChunk;
struct TPageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the bitmap and the texture and resets every field.
    void Reset();
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }
    // The texture value scripts see: the page entry's handle, else the own texture index.
    int64_t GetTexture() const;
    // A new texture from the own bitmap (-1 without one), preloaded when asked.
    void CreateTexture();
    // The record's own pixels were refused by the memory budget of script data: its bitmap or
    // the texture of it could not be made.
    bool PixelsRefused() const;

    // ---- Making and editing the image (Background_Edit.cpp) ----
    // The record refilled from a platform bitmap (bytes B, G, R, A): its own alpha kept, or made
    // opaque; a side above the device's texture limit is capped and the image replaced by blue.
    void CreateFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
    // A side below 1 leaves the record empty (no image); above the texture limit, as above.
    void CreateColour(int32_t w, int32_t h, int32_t colour, bool preload);
    void CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
    // Alpha from another record's own bitmap; both must own one ("Both bitmaps need to be
    // duplicated first" otherwise).
    void SetAlphaFromBackground(const CBackground& other);
    // A copy of other (the same record changes nothing).
    void Assign(const CBackground& other);
    // A record drawing from the game file's page takes its pixels into an own bitmap; false when
    // it already owns one or the read fails.
    bool ReadBackPixels();
    // Image file bytes decoded by their first bytes; false when no decoder accepts them.
    bool LoadFromData(const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload, bool keepAlpha);

    // Drawing (angles in degrees, colours 0xBBGGRR).
    void Draw(float x, float y);
    void DrawExt(float x, float y, float xScale, float yScale, float angle, int32_t colour, float alpha);
    void DrawStretched(float x, float y, float w, float h, int32_t colour, float alpha);
    void DrawPart(float left, float top, float w, float h, float x, float y, float xScale, float yScale, int32_t colour,
                  float alpha);
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xScale, float yScale, float angle,
                     int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
    void DrawTiled(float x, float y, float xScale, float yScale, bool tileX, bool tileY, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, int32_t colour, float alpha);

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t texture = -1;
    // Memory (the budget or the device's) could not hold the texture of the last CreateTexture.
    bool textureRefused = false;
    CBitmap32* bitmap = nullptr;
    TPageEntry* entry = nullptr;
};

// ---- The background list ----
// Empties the list (the chunk walk calls it before the background chunk).
void Background_Clear();
// Reads the background chunk; false (with the load error naming the chunk and offset) when a
// count, offset or record does not lie inside the file.
bool Background_Load(const CGameFileReader& file, const GameFileChunk& chunk);
int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
// Appends a slot with an empty record named "__newbackground<index>"; answers its index.
int32_t Background_New();
// The own image of a background (its bitmap and its texture with the texture's copy) pays from
// the memory budget of script data. True when one of w x h, and moreBytes besides (the working
// copies of the call), fits it; otherwise Background_ReportBudget and false.
bool Background_FitsBudget(int32_t width, int32_t height, int64_t moreBytes = 0);
// The non-fatal error "Out of memory: a background of W x H does not fit the memory budget of M
// bytes".
void Background_ReportBudget(int32_t width, int32_t height);
// Empties a used slot; false for an index out of range or an empty slot.
bool Background_Delete(int32_t index);
// The record of a slot in range, made when the slot is empty; null out of range.
CBackground* Background_GetOrMake(int32_t index);
// Drops the last slot again.
void Background_RemoveLast();
// A copy in a new slot that owns its pixels; -1 for a missing source, -2 (no slot taken, the
// error reported) when the memory budget refused the copy.
int32_t Background_Duplicate(int32_t index);
// Copies source into destination; false for a missing source or a destination out of range.
bool Background_Assign(int32_t destination, int32_t source);
// Backgrounds from image files and addresses ("http://", "https://": the index at once, the
// image with asynchronous event 60).
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_AddCallback(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
void Background_AddCleanup(HTTP_REQ_CONTEXT* context);
