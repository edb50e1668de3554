// Sprites: indexed image resources with frames, an origin, a bounding box and collision masks.
// Frames come from the game file (one texture-page entry each, not owned) or are the sprite's
// own (one 32-bit bitmap, texture and generated page entry per frame). The sprite list owns the
// sprites and their names; a sprite's index is its slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBitmap32;
class CChunkReader;
class CFileRecord;
class CSkeletonSprite;
class HTTP_REQ_CONTEXT;
class IBitmapLoader;
class TBitmap;
struct SpriteShape;
struct TPageEntry;
struct Matrix;
struct VectorBlockError;
struct VectorDisplayItem;
struct VectorFillStyle;
struct VectorItem;
struct VectorSpriteData;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2 };

// How an image becomes frames: the frame count of a horizontal strip (below 1: one), the
// collision and edge options, the origin, and whether the image keeps its own alpha (then the
// background is not removed nor the edges smoothed) or is made opaque first.
struct SpriteImageOptions {
    int32_t frames = 1;
    bool precise = false, transparent = false, smooth = false;
    int32_t originX = 0, originY = 0;
    bool keepAlpha = false;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything the sprite holds and resets it.
    void Clear();
    // Fills the sprite from one record of the sprite chunk; false (with the load error recorded)
    // when the record or its masks do not lie inside the file.
    bool LoadFromChunk(const CChunkReader& reader, const CFileRecord& record);
    void CreateTextures();
    void BuildPageEntries();
    void FreeTextures();

    // ---- Vector sprites ----
    // Reads a vector block of `size` bytes (the sprite's size, box, radius, frames and masks
    // follow from it); false, with where and why in *error and the sprite's vector data
    // unchanged, when the block is bad.
    bool LoadVectorData(const uint8_t* block, uint64_t size, int32_t originX, int32_t originY, VectorBlockError* error);
    // Decodes one bitmap item into a texture; false when it gives no pixels (no texture then).
    bool LoadVectorBitmap(VectorItem& item, int32_t type, int32_t width, int32_t height, const uint64_t lengths[3],
                          const uint8_t* const data[3], const uint8_t* tables, uint64_t tablesLength);
    void CreateVectorTextures(VectorFillStyle& style);
    // 0xAARRGGBB of a gradient at a position 0..255.
    static uint32_t GradientColour(const VectorFillStyle& style, int32_t position);
    void LoadVectorMasks(const std::vector<const uint8_t*>& data, const std::vector<uint64_t>& lengths);
    void FreeVectorData();
    // One frame at (x, y) (angle in degrees, colour 0xBBGGRR, -1 white).
    void DrawVector(int32_t frame, float originX, float originY, float x, float y, float xScale, float yScale,
                    float angle, int32_t colour, float alpha);
    // The shape of one display item; the number of triangles written.
    int32_t DrawVectorShapes(const VectorDisplayItem& item, const Matrix& frameMatrix, const Matrix& uvBase,
                             const uint8_t inside[4], const uint8_t fringe[4], bool antialias);
    void DrawVectorTiled(int32_t frame, float x, float y, float xScale, float yScale, float left, float top,
                         float width, float height, int32_t colour, float alpha);

    // ---- Frames from image data and bitmaps ----
    // A whole image file (save area or bundle path, resolved); false when it cannot be read or
    // decoded. Sprites made from images are always preloaded.
    bool LoadFromFile(const char* path, const SpriteImageOptions& options, bool preload);
    bool LoadVectorFile(const char* path, int32_t originX, int32_t originY);
    // The skeleton block of an extended sprite record at fileOffset (its lengths, page size and
    // texts); false with the load error when the block does not fit the file. A skeleton that
    // does not read leaves the sprite without one.
    bool LoadSkeletonRecord(const CChunkReader& reader, uint64_t fileOffset);
    // A ".json" skeleton file by its game name (the atlas beside it); false, with the sprite
    // unchanged, when it does not load.
    bool LoadSkeletonFile(const char* name);
    // JPEG, GIF or PNG bytes chosen by their first bytes (anything else is tried as PNG unless
    // byMagicOnly); false, with the sprite unchanged, when nothing decodes.
    bool AddFromImageData(const uint8_t* data, size_t size, const SpriteImageOptions& options, bool byMagicOnly);
    // Decoded pixels (0xAARRGGBB) cut into frames; false, with the sprite unchanged, when the
    // frame count exceeds the width.
    bool CreateFromImage(const uint32_t* pixels, int32_t width, int32_t height, const SpriteImageOptions& options);
    void LoadStrip(const IBitmapLoader& loader, bool transparent, bool smooth, int32_t frames, bool keepAlpha);
    // Textures, page entries, bounding box and precise masks of the own frame bitmaps.
    void FinishFrames();
    // A copy of source (bitmap sprites only; anything else changes nothing); masks are rebuilt.
    void AssignFrom(const CSprite& source);
    // The frames of a game-file sprite read back from their texture pages at the full untrimmed
    // size; false when a read fails (the frames read so far stay).
    bool ReadFramesFromTextures();
    // The same, after which the sprite owns those frames with their textures and entries; a
    // failed read leaves the sprite on the page entries and holding no frame bitmaps.
    bool TakeFramesFromTextures();
    // One frame from a platform bitmap with its bytes B, G, R, A.
    void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t originX,
                          int32_t originY, bool keepAlpha);
    void AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
    // Appends the source's frames scaled to this sprite's size; merging a sprite with itself
    // appends the frames it had.
    void Merge(const CSprite& source);
    // Reports the `asked` frames the memory budget refused and drops every frame past the first
    // `keep`, rebuilding the rest.
    void DropRefusedFrames(int32_t keep, int64_t asked);
    void SetAlphaFromSprite(const CSprite& source);
    // A new 32-bit platform bitmap of a frame (bytes R, G, B, A), owned by the caller; null when
    // the frame has no pixels here.
    TBitmap* GetBitmap(int32_t frame) const;
    // Every frame side by side, frame 0 at the left, on opaque black (0xFF000000), as bytes R, G,
    // B, A; false when a frame has no pixels here or the strip would be too large.
    bool BuildStrip(std::vector<uint32_t>* pixels, int32_t* stripWidth, int32_t* stripHeight) const;
    // Whether the sprite holds its own frame bitmaps.
    bool HasFrameBitmaps() const { return !bitmaps.empty(); }
    // Whether every own frame has its pixels and its texture: a frame the memory budget refused
    // has neither.
    bool FramesComplete() const;

    // The frame index reduced into 0 .. frame count - 1.
    int32_t ReduceFrame(int32_t frame) const;
    // The texture value of a frame: a page-entry handle for game-file frames, the texture index
    // of own frames; -1 for a vector sprite or a sprite without frames.
    int64_t GetTexture(int32_t frame) const;
    // The page entry of a frame (null when the sprite has none), and its texture index.
    TPageEntry* FrameEntry(int32_t frame) const;
    int32_t FrameTexture(int32_t frame) const;

    // Drawing (angles in degrees, colours 0xBBGGRR, -1 white).
    void DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, int32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int32_t colour, float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float left,
                   float top, float width, float height, int32_t colour, float alpha);

    static int32_t ComputeRadius(int32_t width, int32_t height, int32_t originX, int32_t originY);

    // ---- Bounding boxes and collision masks ----
    // Recomputes the bounding radius and, unless the mode is manual, the bounding box.
    void ComputeBoundingBox();
    // Fills one mask of width x height cells from a frame bitmap (shape 0, solid where alpha is
    // above the tolerance) or as a shape filling the bounding box (1 rectangle, 2 ellipse, 3
    // diamond); the solid cells of `previous`, when given, are added.
    void BuildMask(const std::vector<uint8_t>* previous, std::vector<uint8_t>& target, const CBitmap32* bitmap,
                   int32_t shape, int32_t tolerance) const;
    void FreeMasks();
    // Charges the masks of count frames to the memory budget before they are made; false, with
    // the budget's error reported, when it cannot hold them.
    bool ChargeMasks(int32_t count);
    void GiveMaskCharge();
    // One mask per frame from the alpha of the sprite's own frame bitmaps, when it is precise.
    void BuildPreciseMasks();
    // Core of sprite_collision_mask (the caller sets the precise flag first).
    void CollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t shape, int32_t tolerance);
    void SetBboxMode(int32_t mode);
    // Manual mode only; the values are kept as given.
    void SetBbox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPrecise(bool flag);
    // Left, top, right, bottom of one frame's drawn part; zeros for a frame out of range.
    std::array<int32_t, 4> GetFrameBounds(int32_t frame) const;
    // Frames from the game file: page entries the sprite does not own.
    bool FramesFromGameFile() const { return !frames.empty() && !ownsPageEntries; }
    // Refreshes the row pointers and packed bits that collision tests read after the masks change.
    void MasksChanged();
    // The sprite as the collision tests read it: size, origin, frames, box, precise flag, masks.
    void GetShape(SpriteShape* out) const;

    int32_t bboxMode = 0;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t originX = 0, originY = 0;
    int32_t radius = 0;
    bool precise = true, masksBuilt = false, transparent = true, smooth = false, preload = true;
    bool separateMasks = true, ownsPageEntries = false;
    // Masks: width x height cells each (1 solid, 0 empty), row by row; the same as one pointer
    // each and as rows of bits (see Mask_PackBits), kept by MasksChanged.
    std::vector<std::vector<uint8_t>> masks;
    std::vector<const uint8_t*> maskRows;
    std::vector<uint64_t> maskBits;
    // Bytes of the masks made at run time charged to the memory budget.
    int64_t maskCharge = 0;
    int32_t maskBitStride = 0;
    std::vector<CBitmap32*> bitmaps;
    std::vector<int32_t> textures;
    // Memory (the budget or the device's) could not hold the texture of a frame in the last
    // CreateTextures.
    bool texturesRefused = false;
    std::vector<TPageEntry*> frames;  // one per frame, or empty
    std::string name;
    int32_t index = 0;
    int32_t kind = SPRITE_BITMAP;
    // Vector sprites: their data (owned), and whether it came from the game file.
    VectorSpriteData* vector = nullptr;
    bool vectorFromGameFile = false;
    // The skeleton of a skeleton sprite, shared with the instance states that use it.
    std::shared_ptr<CSkeletonSprite> skeleton;
};

// ---- The memory budget ----
// The own frames of a sprite pay from the memory budget of script data (their bitmaps and their
// textures). True when `frames` more frames of w x h, and moreBytes besides (the working copies
// of the call), fit it; otherwise Sprite_ReportBudget and false.
bool Sprite_FramesFitBudget(int32_t width, int32_t height, int64_t frames, int64_t moreBytes = 0);
// The non-fatal error of frames the budget refused: "Out of memory: a sprite of W x H (N frames)
// does not fit the memory budget of M bytes".
void Sprite_ReportBudget(int32_t width, int32_t height, int64_t frames);

// ---- The sprite list ----
struct GameFileChunk;
class CGameFileReader;

bool Sprite_Load(const CGameFileReader& file, const GameFileChunk& chunk);
void Sprite_Clear();
int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
const char* Sprite_GetName(int32_t index);
// A new slot at the end with an empty sprite named "__newsprite<index>"; its index.
int32_t Sprite_New();
// Drops the last slot again (an add that failed).
void Sprite_RemoveLast();
// The sprite of a slot in range, made empty first when the slot is empty; null out of range.
CSprite* Sprite_GetOrMake(int32_t index);
// Empties a used slot (the slot count stays); false for an index out of range or an empty slot.
bool Sprite_Delete(int32_t index);
// A copy of a sprite in a new slot (a game-file sprite's frames read back); -1 when missing.
int32_t Sprite_Duplicate(int32_t source);
// Copies source into destination; assigning a sprite to itself changes nothing.
bool Sprite_Assign(int32_t destination, int32_t source);

// Sprites from image files and addresses ("http://", "https://": the index at once, the image
// with asynchronous event 60). A failed add leaves no slot.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t originX, int32_t originY);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t originX, int32_t originY);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t originX, int32_t originY);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t originX,
                         int32_t originY);
// The completion and cleanup of a download.
int32_t Sprite_AddCallback(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
void Sprite_AddCleanup(HTTP_REQ_CONTEXT* context);

// ---- Drawing of frames (angles in degrees) ----
// Instances, particles, fonts, the cursor and draw_sprite_ext.
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                int32_t colour, float alpha);
// draw_sprite and instances drawn unscaled.
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
