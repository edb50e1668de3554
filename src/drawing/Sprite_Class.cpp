/*
 * Fills a sprite from its game-file record and keeps the textures, page entries and collision
 * masks that go with its frames. Loading clears the sprite first, then either hands over to the
 * vector or skeleton loader or points the frames at texture-page entries in the file and unpacks
 * the masks. A sprite with bitmaps of its own needs CreateTextures before BuildPageEntries,
 * because the entries copy the texture ids. The flag ownsPageEntries separates the two cases and
 * decides whether the entries are deleted here. The functions at the end test a planned sprite
 * against the memory budget.
 */
#include "drawing/Sprite_Class.h"

#include "drawing/Sprite_Vector.h"

#include "foundation/GameFile_Reader.h"
#include "foundation/MemoryBudget.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstdio>

// Clear frees before it sets defaults, so the members it reads need initial values from their
// declarations.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
    FreeVectorData();
    // Instance states that still use the skeleton keep it until they let go.
    skeleton.reset();
    // Entries that came from the game file lie inside the file's block and must not be deleted;
    // only those made by BuildPageEntries were allocated one by one.
    if (ownsPageEntries)
        for (TPageEntry* e : frames) delete e;
    ownsPageEntries = false;
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    // A slot of -1 is a frame without a texture.
    for (int32_t t : textures)
        if (t >= 0) Texture_Free(t);
    textures.clear();
    texturesRefused = false;
    frameCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    originX = originY = 0;
    frames.clear();
    masks.clear();
    GiveMaskCharge();
    masksBuilt = false;
    MasksChanged();
    name.clear();
    index = 0;
    kind = SPRITE_BITMAP;
}

// Distance from the origin to the farthest corner, rounded up so that a circle of this radius
// covers the whole sprite. A 32 x 16 sprite with its origin at 0, 0 gives sqrt(1280) = 35.8, so
// 36; with the origin at 16, 8 it gives 18.
int32_t CSprite::ComputeRadius(int32_t w, int32_t h, int32_t ox, int32_t oy) {
    const int64_t cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
    int32_t best = 0;
    for (int i = 0; i < 4; ++i) {
        // The corners are 64-bit so that the subtraction cannot overflow for extreme origins.
        const int64_t dx = cx[i] - ox, dy = cy[i] - oy;
        const float d = std::sqrt(static_cast<float>(dx * dx) + static_cast<float>(dy * dy));
        const double up = std::ceil(static_cast<double>(d));
        const int32_t r = up < 2147483647.0 ? static_cast<int32_t>(up) : 2147483647;
        if (r > best) best = r;
    }
    return best;
}

// Reads the record at fixed byte offsets. A false return leaves the fields read so far in place,
// so a failed sprite is partly filled.
bool CSprite::LoadFromChunk(const CChunkReader& reader, const CFileRecord& rec) {
    Clear();
    width = rec.I32(4);
    height = rec.I32(8);
    // The record stores the box as left, right, bottom, top, which is not the order used elsewhere
    // in this class.
    bboxLeft = rec.I32(12);
    bboxRight = rec.I32(16);
    bboxBottom = rec.I32(20);
    bboxTop = rec.I32(24);
    transparent = rec.Flag(28);
    smooth = rec.Flag(32);
    preload = rec.Flag(36);
    bboxMode = rec.I32(40);
    precise = rec.Flag(44);
    originX = rec.I32(48);
    originY = rec.I32(52);
    // A count of -1 is not an error but marks an extended record, whose kind follows; other
    // negative counts are refused below.
    const int32_t n = rec.I32(56);
    if (n == -1) {
        // Vector and skeleton sprites load without frames until their data is read.
        CFileRecord ext;
        if (!reader.Record(rec.At(60), 12, "extended sprite record", ext)) return false;
        kind = ext.I32(4);
        frameCount = 0;
        if (kind == SPRITE_VECTOR) {
            // The block runs to where it ends: it is read against what is left of the file.
            vectorFromGameFile = true;
            // The data starts right behind the 12-byte extended record at 60, hence 72. If that
            // lies past the end of the file, the loader gets length 0 and a pointer that is still
            // inside the file.
            const uint64_t at = rec.At(72), size = reader.File().Size();
            const uint64_t start = at <= size ? at : 0;
            VectorBlockError error;
            if (!LoadVectorData(reader.File().Base() + start, at <= size ? size - at : 0, originX, originY, &error))
                return reader.FailAt(at + error.offset, "vector sprite: %s", error.what.c_str());
        }
        if (kind == SPRITE_SKELETON) return LoadSkeletonRecord(reader, rec.At(72));
        return true;
    }
    // The frame offsets and the mask count after them.
    if (n < 0 || !reader.File().InFile(rec.At(60), 4ull * static_cast<uint64_t>(n) + 4))
        return reader.FailAt(rec.At(56), "%d sprite frames do not fit the file", n);
    // One 4-byte offset for each frame plus the mask count: 3 frames take 16 bytes, with the count
    // at byte 12 and the masks from byte 16.
    CFileRecord offsets;
    if (!reader.Record(rec.At(60), 4ull * static_cast<uint64_t>(n) + 4, "sprite frames", offsets)) return false;
    frames.resize(static_cast<size_t>(n), nullptr);
    CPatchableBlock whole;
    // The block begins at file offset 0, so an entry's offset in the file is also its offset in
    // the block. The frames point straight into it, so it has to outlive them.
    reader.File().PatchableTail(0, whole);
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t field = 4ull * static_cast<uint64_t>(i);
        // A zero offset means the frame has no entry; its pointer stays null, and users of
        // FrameEntry have to expect that.
        if (offsets.U32(field) == 0) continue;
        CFileRecord entry;
        if (!reader.Follow(offsets, field, sizeof(TPageEntry), "texture-page entry", entry)) return false;
        frames[i] = reinterpret_cast<TPageEntry*>(whole.Bytes(entry.Offset(), sizeof(TPageEntry)));
    }
    // Set only after every offset has been followed.
    frameCount = n;
    const int32_t m = offsets.I32(4ull * static_cast<uint64_t>(n));
    // The check above covered the mask count too, so this position is not past the end of the file
    // and the subtraction below cannot wrap.
    const uint64_t masksAt = offsets.At(4ull * static_cast<uint64_t>(n) + 4);
    if (m < 0) return reader.FailAt(masksAt - 4, "sprite mask count %d", m);
    if (m > 0) {
        if (width <= 0 || height <= 0) return reader.FailAt(rec.At(4), "sprite of %d x %d with masks", width, height);
        // Masks hold one bit a pixel, with each row padded to whole bytes: a width of 10 takes 2
        // bytes a row.
        const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
        const uint64_t maskBytes = rowBytes * static_cast<uint64_t>(height);
        // The masks' size, checked against what is left of the file before it is multiplied out
        // (the product of a damaged size and count can wrap around 64 bits).
        const uint64_t left = reader.File().Size() - masksAt;
        if (maskBytes > left / static_cast<uint64_t>(m))
            return reader.FailAt(masksAt - 4, "%d sprite masks of %d x %d do not fit the file", m, width, height);
        CFileRecord bits;
        if (!reader.Record(masksAt, maskBytes * static_cast<uint64_t>(m), "sprite masks", bits)) return false;
        // With as many masks as frames each frame has its own.
        separateMasks = m == n;
        masks.resize(static_cast<size_t>(m));
        const uint8_t* src = bits.Bytes(0, maskBytes * static_cast<uint64_t>(m));
        for (int32_t k = 0; k < m; ++k) {
            std::vector<uint8_t>& cells = masks[k];
            cells.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            const uint8_t* mask = src + maskBytes * static_cast<uint64_t>(k);
            // Unpacks to one byte of 0 or 1 for each pixel. The highest bit is the leftmost pixel:
            // x = 9 is in byte 1 of its row, shifted right by 6.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    cells[static_cast<size_t>(y) * width + x] = (mask[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        }
        masksBuilt = true;
        MasksChanged();
    }
    radius = ComputeRadius(width, height, originX, originY);
    return true;
}

// Keeps the slots and sets them to -1, so nothing is freed twice. Page entries the sprite owns
// hold copies of the ids and are not updated here.
void CSprite::FreeTextures() {
    for (int32_t& t : textures) {
        if (t >= 0) Texture_Free(t);
        t = -1;
    }
    texturesRefused = false;
}

void CSprite::CreateTextures() {
    FreeTextures();
    // A sprite whose frames lie on the game's texture pages needs no textures of its own.
    if ((!frames.empty() && !ownsPageEntries) || bitmaps.empty()) return;
    // One slot for each frame, so frameCount must be set by now; frames beyond the last bitmap
    // stay at -1.
    textures.assign(static_cast<size_t>(frameCount), -1);
    texturesRefused = false;
    for (int32_t i = 0; i < frameCount && i < static_cast<int32_t>(bitmaps.size()); ++i) {
        const int32_t t = Texture_CreateFromBitmap32(bitmaps[i]);
        // A frame whose texture memory could not hold stays without one, and the sprite says so.
        if (t == kTextureRefused) texturesRefused = true;
        textures[i] = t >= 0 ? t : -1;
        if (preload) Texture_Preload(textures[i]);
    }
}

// Makes one entry for each bitmap, covering the whole image. Has to run again after the textures
// are remade, since each entry keeps the texture id it was built with. Entries from the game file
// are left alone.
void CSprite::BuildPageEntries() {
    if (!frames.empty() && !ownsPageEntries) return;
    if (ownsPageEntries)
        for (TPageEntry* e : frames) delete e;
    frames.clear();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const int16_t w = static_cast<int16_t>(bitmaps[i]->GetWidth()), h = static_cast<int16_t>(bitmaps[i]->GetHeight());
        // Without a matching texture slot the entry gets -1.
        const int16_t t = static_cast<int16_t>(i < textures.size() ? textures[i] : -1);
        frames.push_back(new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, t});
    }
    ownsPageEntries = true;
}

int32_t CSprite::ReduceFrame(int32_t frame) const {
    if (frameCount <= 0) return 0;
    // The remainder takes the sign of the frame number, so negative ones are moved up: with 4
    // frames, 9 becomes 1 and -1 becomes 3.
    int32_t f = frame % frameCount;
    if (f < 0) f += frameCount;
    return f;
}

TPageEntry* CSprite::FrameEntry(int32_t frame) const {
    const int32_t f = ReduceFrame(frame);
    // The list can be shorter than frameCount or empty, hence the check after wrapping. Null also
    // comes back for a frame without an entry.
    return f < static_cast<int32_t>(frames.size()) ? frames[f] : nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
    const int32_t f = ReduceFrame(frame);
    return f < static_cast<int32_t>(textures.size()) ? textures[f] : -1;
}

int64_t CSprite::GetTexture(int32_t frame) const {
    if (kind == SPRITE_VECTOR || frameCount < 1) return -1;
    // Frames on the game's pages answer with a handle made from their entry, the sprite's own
    // frames with a plain texture id.
    if (!frames.empty() && !ownsPageEntries) return TPageEntry_Handle(FrameEntry(frame));
    return FrameTexture(frame);
}

bool CSprite::FramesComplete() const {
    // A frame the texture layer could not make for another reason (no device, a frame past the
    // largest texture) is kept untextured, as it always has been.
    for (const CBitmap32* b : bitmaps)
        if (!b->IsValid()) return false;
    // Set by CreateTextures when memory was refused, so the answer covers textures only after that
    // call.
    return !texturesRefused;
}

void Sprite_ReportBudget(int32_t width, int32_t height, int64_t frames) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "Out of memory: a sprite of %d x %d (%lld frame%s) does not fit the memory budget of %lld bytes",
                  width, height, static_cast<long long>(frames), frames == 1 ? "" : "s",
                  static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

bool Sprite_FramesFitBudget(int32_t width, int32_t height, int64_t frames, int64_t moreBytes) {
    // Sizes or counts below 1 pass: they need no memory, and judging them is left to the caller.
    if (width < 1 || height < 1 || frames < 1) return true;
    // A frame's bitmap, and its texture with the texture's copy of the pixels.
    const int64_t frame = int64_t(width) * height * 4 + Texture_BudgetBytes(width, height, false);
    // Dividing first keeps the product and the sum within 64 bits, so a huge frame count cannot
    // wrap around to a small total that would seem to fit.
    if (frames <= (INT64_MAX - moreBytes) / frame && MemoryBudget_Fits(frame * frames + moreBytes)) return true;
    Sprite_ReportBudget(width, height, frames);
    return false;
}
