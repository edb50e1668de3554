// Sprite copies and edits: duplicate and assign, frames read back from texture pages, frames
// made or appended from platform bitmaps, merge, alpha from another sprite, and a frame as a
// platform bitmap for saving.
#include "drawing/Sprite_Class.h"

#include "foundation/MemoryManager.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Image_Decode.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "runner/Instance_StepStart.h"
#include "vm/Code_Error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A frame bitmap made from a platform bitmap: its own alpha kept, or made opaque; the
// background removed and the edges smoothed as asked.
CBitmap32* FrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha) {
    CBitmap32* b = new CBitmap32;
    b->InitFromTBitmapEx(bitmap, transparent, smooth, keepAlpha);
    return b;
}

// Frees the generated page entries before the frames change (they are rebuilt after).
void DropOwnEntries(CSprite& s) {
    if (!s.ownsPageEntries) return;
    for (TPageEntry* e : s.frames) delete e;
    s.frames.clear();
}

}  // namespace

int32_t Sprite_Duplicate(int32_t source) {
    const CSprite* from = Sprite_Get(source);
    if (from == nullptr) return -1;
    const int32_t index = Sprite_New();
    CSprite* copy = Sprite_Get(index);
    const std::string name = copy->name;
    copy->AssignFrom(*from);
    if (!copy->HasFrameBitmaps()) copy->TakeFramesFromTextures();
    if (!copy->FramesComplete()) {
        // The memory budget refused a frame of the copy: no copy is made.
        Sprite_ReportBudget(from->width, from->height, from->frameCount);
        Sprite_RemoveLast();
        return -1;
    }
    copy->name = name;
    copy->index = index;
    return index;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    Instances_BeforeSpriteFramesChange();
    const CSprite* from = Sprite_Get(source);
    if (from == nullptr || destination < 0 || destination >= Sprite_Count()) return false;
    // A sprite assigned to itself would be cleared before it is read: it stays as it is.
    if (destination == source) return true;
    CSprite* to = Sprite_GetOrMake(destination);
    const std::string name = to->name;
    to->AssignFrom(*from);
    const bool complete = to->FramesComplete();
    // A copy the memory budget refused a frame of is not kept: the destination is left empty.
    if (!complete) to->Clear();
    to->name = name;
    to->index = destination;
    return complete;
}

void CSprite::AssignFrom(const CSprite& source) {
    if (source.kind != SPRITE_BITMAP || &source == this) return;
    Clear();
    width = source.width;
    height = source.height;
    bboxLeft = source.bboxLeft;
    bboxTop = source.bboxTop;
    bboxRight = source.bboxRight;
    bboxBottom = source.bboxBottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    originX = source.originX;
    originY = source.originY;
    frameCount = source.frameCount;
    radius = source.radius;
    const bool sharedEntries = source.FramesFromGameFile();
    if (sharedEntries) frames = source.frames;
    for (const CBitmap32* b : source.bitmaps) {
        CBitmap32* copy = new CBitmap32;
        copy->InitCopy(*b);
        bitmaps.push_back(copy);
    }
    CreateTextures();
    if (!sharedEntries) BuildPageEntries();
    BuildPreciseMasks();
}

bool CSprite::TakeFramesFromTextures() {
    if (!ReadFramesFromTextures()) {
        // A read that failed part way leaves the sprite on the shared page entries alone.
        for (CBitmap32* b : bitmaps) delete b;
        bitmaps.clear();
        return false;
    }
    // The sprite draws from its own textures, no longer from the shared page entries.
    frames.clear();
    ownsPageEntries = false;
    CreateTextures();
    BuildPageEntries();
    return true;
}

bool CSprite::ReadFramesFromTextures() {
    if (kind != SPRITE_BITMAP) return false;
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    bitmaps.reserve(static_cast<size_t>(std::max(frameCount, 0)));
    for (int32_t i = 0; i < frameCount; ++i) {
        const TPageEntry* e = i < static_cast<int32_t>(frames.size()) ? frames[i] : nullptr;
        TextureObject* page = e != nullptr ? Texture_GetObject(e->texture) : nullptr;
        if (page == nullptr || e->sourceWidth <= 0 || e->sourceHeight <= 0) return false;
        uint32_t* read = Graphics_ReadTexturePixels(page, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight);
        if (read == nullptr) return false;
        // The untrimmed frame, transparent where the page holds nothing, with the read rows at
        // the entry's offset; rows and columns that do not fit it are clipped.
        const int32_t fw = std::max<int32_t>(e->boundWidth, 1), fh = std::max<int32_t>(e->boundHeight, 1);
        std::unique_ptr<TBitmap> frame(TBitmap_Create());
        frame->SetPixelFormat(7);
        frame->SetWidth(fw);
        frame->SetHeight(fh);
        uint8_t* row0 = nullptr;
        int32_t stride = 0;
        if (frame->Lock(0, &row0, &stride) == nullptr) {
            MEM_FREE(read);
            return false;
        }
        const int32_t x0 = std::max<int32_t>(e->targetX, 0), y0 = std::max<int32_t>(e->targetY, 0);
        const int32_t skipX = x0 - e->targetX, skipY = y0 - e->targetY;
        const int32_t cols = std::min<int32_t>(e->sourceWidth - skipX, fw - x0);
        const int32_t rows = std::min<int32_t>(e->sourceHeight - skipY, fh - y0);
        for (int32_t y = 0; y < rows && cols > 0; ++y)
            std::memcpy(row0 + int64_t(y0 + y) * stride + int64_t(x0) * 4,
                        read + int64_t(skipY + y) * e->sourceWidth + skipX, static_cast<size_t>(cols) * 4);
        frame->Unlock(row0);
        MEM_FREE(read);
        bitmaps.push_back(FrameFromBitmap(frame.get(), false, false, true));
    }
    return true;
}

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool preciseFlag, bool transparentFlag, bool smoothFlag,
                               bool preloadFlag, int32_t ox, int32_t oy, bool keepAlpha) {
    Clear();
    if (bitmap == nullptr) return;
    frameCount = 1;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    precise = preciseFlag;
    transparent = transparentFlag;
    smooth = smoothFlag;
    preload = preloadFlag;
    bboxMode = 0;
    originX = ox;
    originY = oy;
    bitmaps.push_back(FrameFromBitmap(bitmap, transparentFlag, smoothFlag, keepAlpha));
    FinishFrames();
}

void CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool transparentFlag, bool smoothFlag, bool keepAlpha) {
    if (bitmap == nullptr || kind != SPRITE_BITMAP) return;
    Instances_BeforeSpriteFramesChange();
    // Frames of the game file are read back first, as a duplicate reads them; when that fails
    // nothing is added.
    if (FramesFromGameFile() && !TakeFramesFromTextures()) return;
    if (frameCount == 0) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    CBitmap32* frame = FrameFromBitmap(bitmap, transparentFlag, smoothFlag, keepAlpha);
    frame->Resize(width, height);
    DropOwnEntries(*this);
    bitmaps.push_back(frame);
    frameCount = static_cast<int32_t>(bitmaps.size());
    FinishFrames();
    if (!FramesComplete()) DropRefusedFrames(frameCount - 1, 1);
}

void CSprite::DropRefusedFrames(int32_t keep, int64_t asked) {
    // The frames that were there stay; the memory budget refused the ones added after them.
    Sprite_ReportBudget(width, height, asked);
    DropOwnEntries(*this);
    while (static_cast<int32_t>(bitmaps.size()) > keep) {
        delete bitmaps.back();
        bitmaps.pop_back();
    }
    frameCount = static_cast<int32_t>(bitmaps.size());
    FinishFrames();
}

void CSprite::Merge(const CSprite& source) {
    Instances_BeforeSpriteFramesChange();
    if (frameCount == 0) {
        width = source.width;
        height = source.height;
    }
    if (!HasFrameBitmaps()) {
        Code_Error("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (!source.HasFrameBitmaps()) {
        Code_Error("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // The source's frames as they are now: merging a sprite with itself appends each once.
    const size_t count = source.bitmaps.size();
    DropOwnEntries(*this);
    for (size_t i = 0; i < count; ++i) {
        CBitmap32* copy = new CBitmap32;
        copy->InitCopy(*source.bitmaps[i]);
        copy->Resize(width, height);
        bitmaps.push_back(copy);
    }
    frameCount = static_cast<int32_t>(bitmaps.size());
    FinishFrames();
    if (!FramesComplete()) DropRefusedFrames(frameCount - static_cast<int32_t>(count), static_cast<int64_t>(count));
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return;
    if (FramesFromGameFile()) {
        Code_Error("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.FramesFromGameFile()) {
        Code_Error("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    if (source.bitmaps.empty()) return;
    const size_t n = source.bitmaps.size();
    for (size_t i = 0; i < bitmaps.size(); ++i) bitmaps[i]->AlphaFromBitmap(*source.bitmaps[i % n]);
    DropOwnEntries(*this);
    CreateTextures();
    BuildPageEntries();
}

TBitmap* CSprite::GetBitmap(int32_t frame) const {
    if (kind != SPRITE_BITMAP || frame < 0 || frame >= frameCount || frame >= static_cast<int32_t>(bitmaps.size()))
        return nullptr;
    return bitmaps[frame]->ToTBitmap32();
}

bool CSprite::BuildStrip(std::vector<uint32_t>* pixels, int32_t* stripWidth, int32_t* stripHeight) const {
    const int64_t w = int64_t(width) * frameCount, h = height;
    if (frameCount < 1 || !Image_SizeAllowed(w, h)) return false;
    pixels->assign(static_cast<size_t>(w * h), 0xFF000000u);
    for (int32_t f = 0; f < frameCount; ++f) {
        std::unique_ptr<TBitmap> b(GetBitmap(f));
        uint8_t* row0 = nullptr;
        int32_t stride = 0;
        if (b == nullptr || b->Lock(0, &row0, &stride) == nullptr) return false;
        const int32_t cols = std::min(b->GetWidth(), width), rows = std::min(b->GetHeight(), height);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(pixels->data() + y * w + int64_t(f) * width, row0 + int64_t(y) * stride,
                        static_cast<size_t>(cols) * 4);
        b->Unlock(row0);
    }
    *stripWidth = static_cast<int32_t>(w);
    *stripHeight = static_cast<int32_t>(h);
    return true;
}
