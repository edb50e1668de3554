// Bounding boxes and collision masks of sprites: the automatic, full and manual boxes, masks built
// from frame alpha or as shapes filling the box, and the frame bounds of sprite fonts.
#include "drawing/Sprite_Class.h"

#include "foundation/MemoryBudget.h"
#include "graphics/Bitmap32.h"
#include "graphics/TPage.h"
#include "runner/Collision_Mask.h"
#include "runner/Sprite_Shape.h"
#include "vm/Code_Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

enum MaskShape : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };
enum BboxMode : int32_t { BBOX_AUTOMATIC = 0, BBOX_FULL = 1, BBOX_MANUAL = 2 };

size_t CellCount(int32_t width, int32_t height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// The opaque bounds of a bitmap (alpha above 0), inclusive; left above right when none.
std::array<int32_t, 4> OpaqueBounds(const CBitmap32& bitmap) {
    std::unique_ptr<int32_t[]> r(bitmap.GetOpaqueBounds());
    return {r[0], r[1], r[2], r[3]};
}

}  // namespace

void CSprite::ComputeBoundingBox() {
    radius = ComputeRadius(width, height, originX, originY);
    if (bboxMode == BBOX_MANUAL) return;
    if (bboxMode == BBOX_FULL || !transparent) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
        return;
    }
    if (frameCount <= 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    // Vector sprites take their box from their vector frames and skeleton sprites keep theirs;
    // neither holds frame bitmaps.
    if (kind != SPRITE_BITMAP) return;
    int32_t left = width - 1, top = height - 1, right = 0, bottom = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        std::array<int32_t, 4> b;
        if (i < static_cast<int32_t>(bitmaps.size()) && bitmaps[i] != nullptr) {
            b = OpaqueBounds(*bitmaps[i]);
        } else {
            // A frame of the game file keeps no pixels here: its page entry's trimmed area
            // within the frame stands for its opaque pixels (none without an entry).
            const TPageEntry* e = i < static_cast<int32_t>(frames.size()) ? frames[i] : nullptr;
            if (e == nullptr || e->sourceWidth <= 0 || e->sourceHeight <= 0) continue;
            b = {std::max<int32_t>(e->targetX, 0), std::max<int32_t>(e->targetY, 0),
                 std::min<int32_t>(e->targetX + e->sourceWidth - 1, width - 1),
                 std::min<int32_t>(e->targetY + e->sourceHeight - 1, height - 1)};
        }
        left = std::min(left, b[0]);
        top = std::min(top, b[1]);
        right = std::max(right, b[2]);
        bottom = std::max(bottom, b[3]);
    }
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::BuildMask(const std::vector<uint8_t>* previous, std::vector<uint8_t>& target, const CBitmap32* bitmap,
                        int32_t shape, int32_t tolerance) const {
    const size_t cells = CellCount(width, height);
    target.assign(cells, 0);
    if (cells == 0) return;
    if (shape == MASK_PRECISE) {
        const bool valid = bitmap != nullptr && bitmap->IsValid();
        const int32_t bw = valid ? std::min(bitmap->GetWidth(), width) : 0;
        const int32_t bh = valid ? std::min(bitmap->GetHeight(), height) : 0;
        for (int32_t y = 0; y < bh; ++y) {
            const uint32_t* row = bitmap->GetPixels() + static_cast<size_t>(y) * bitmap->GetWidth();
            uint8_t* out = target.data() + static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < bw; ++x) out[x] = static_cast<int32_t>(row[x] >> 24) > tolerance ? 1 : 0;
        }
    } else {
        // The shape follows the box as stored; only the cells inside the mask are filled (a
        // manual box kept from sprite_set_bbox may reach outside the frame).
        const int64_t left = bboxLeft, top = bboxTop, right = bboxRight, bottom = bboxBottom;
        const int64_t cx = (left + right) / 2, cy = (top + bottom) / 2;
        const float rx = static_cast<float>(static_cast<double>(cx - left) + 0.5);
        const float ry = static_cast<float>(static_cast<double>(cy - top) + 0.5);
        const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, width - 1);
        const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, height - 1);
        const bool round = rx > 0.0f && ry > 0.0f;
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                bool solid = false;
                if (shape == MASK_RECTANGLE) {
                    solid = true;
                } else if (shape == MASK_ELLIPSE && round) {
                    const double qx = static_cast<double>(x - cx) / rx, qy = static_cast<double>(y - cy) / ry;
                    solid = qx * qx + qy * qy < 1.0;
                } else if (shape == MASK_DIAMOND) {
                    const float qx = static_cast<float>(static_cast<double>(x - cx) / rx);
                    const float qy = static_cast<float>(static_cast<double>(y - cy) / ry);
                    solid = static_cast<double>(std::fabs(qx)) + std::fabs(qy) < 1.0;
                }
                if (solid) target[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = 1;
            }
    }
    if (previous != nullptr)
        for (size_t i = 0; i < cells && i < previous->size(); ++i)
            if ((*previous)[i] != 0) target[i] = 1;
}

bool CSprite::ChargeMasks(int32_t count) {
    // A cell a byte, and the packed copy the collision tests read a bit a cell.
    const int64_t cells = static_cast<int64_t>(CellCount(width, height));
    const int64_t bytes = count * (cells + (int64_t(width) + 63) / 64 * 8 * std::max(height, 0));
    if (MemoryBudget_Take(bytes)) {
        maskCharge = bytes;
        return true;
    }
    char message[220];
    std::snprintf(message, sizeof message,
                  "Out of memory: the collision masks of a sprite of %d x %d (%d frame%s) do not fit the memory budget "
                  "of %lld bytes",
                  width, height, count, count == 1 ? "" : "s", static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
    return false;
}

void CSprite::GiveMaskCharge() {
    MemoryBudget_Give(maskCharge);
    maskCharge = 0;
}

void CSprite::FreeMasks() {
    GiveMaskCharge();
    if (!masksBuilt) return;
    masks.clear();
    masksBuilt = false;
    MasksChanged();
}

void CSprite::BuildPreciseMasks() {
    // The masks of game-file frames came with the file and cannot be made again from pixels:
    // they stay, so that precise collisions come back when precise is turned on again.
    if (FramesFromGameFile()) return;
    FreeMasks();
    if (!precise || !transparent || frameCount < 1 || kind != SPRITE_BITMAP) return;
    // Masks the memory budget cannot hold are not made: collisions then use the bounding box.
    if (!ChargeMasks(frameCount)) return;
    masks.resize(static_cast<size_t>(frameCount));
    for (int32_t i = 0; i < frameCount; ++i)
        BuildMask(nullptr, masks[i], i < static_cast<int32_t>(bitmaps.size()) ? bitmaps[i] : nullptr, MASK_PRECISE, 0);
    masksBuilt = true;
    MasksChanged();
}

void CSprite::CollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t shape, int32_t tolerance) {
    if (kind != SPRITE_BITMAP) return;
    FreeMasks();
    // A game-file sprite is left without masks: its precise tests use the frame rectangle.
    if (FramesFromGameFile()) return;
    const int32_t count = std::max(frameCount, 0);
    if (mode == BBOX_AUTOMATIC || mode == BBOX_FULL) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    } else if (mode == BBOX_MANUAL) {
        bboxLeft = std::clamp(left, 0, std::max(width - 1, 0));
        bboxRight = std::clamp(right, 0, std::max(width - 1, 0));
        bboxTop = std::clamp(top, 0, std::max(height - 1, 0));
        bboxBottom = std::clamp(bottom, 0, std::max(height - 1, 0));
    }
    // Masks the memory budget cannot hold are not made: collisions then use the bounding box.
    if (!ChargeMasks(count)) return;
    masks.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const CBitmap32* bitmap = i < static_cast<int32_t>(bitmaps.size()) ? bitmaps[i] : nullptr;
        // Shared masks: every later frame also carries the solid cells of frame 0.
        BuildMask(separate || i == 0 ? nullptr : &masks[0], masks[i], bitmap, shape, tolerance);
    }
    masksBuilt = true;
    MasksChanged();
}

void CSprite::SetBboxMode(int32_t mode) {
    if (mode < BBOX_AUTOMATIC || mode > BBOX_MANUAL || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBbox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (bboxMode != BBOX_MANUAL) return;
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::SetPrecise(bool flag) {
    if (flag == precise) return;
    precise = flag;
    if (kind == SPRITE_BITMAP) BuildPreciseMasks();
}

std::array<int32_t, 4> CSprite::GetFrameBounds(int32_t frame) const {
    std::array<int32_t, 4> r{0, 0, 0, 0};
    if (frame < 0 || frame >= frameCount) return r;
    if (kind != SPRITE_BITMAP) return r;  // vector bounds come with vector data; skeletons have none
    if (frame < static_cast<int32_t>(frames.size())) {
        if (const TPageEntry* e = frames[frame])
            r = {e->targetX, e->targetY, e->targetX + e->sourceWidth, e->targetY + e->sourceHeight};
        return r;
    }
    if (frame < static_cast<int32_t>(bitmaps.size()) && bitmaps[frame] != nullptr) r = OpaqueBounds(*bitmaps[frame]);
    return r;
}

void CSprite::MasksChanged() {
    maskRows.clear();
    if (masksBuilt)
        for (const std::vector<uint8_t>& m : masks) maskRows.push_back(m.data());
    maskBits.clear();
    maskBitStride = 0;
    if (maskRows.empty() || CellCount(width, height) == 0) return;
    for (const std::vector<uint8_t>& m : masks)
        if (m.size() != CellCount(width, height)) return;  // the cells are read directly then
    Mask_PackBits(maskRows.data(), static_cast<int32_t>(maskRows.size()), width, height, maskBits);
    maskBitStride = static_cast<int32_t>(Mask_BitStride(width));
}

void CSprite::GetShape(SpriteShape* out) const {
    *out = SpriteShape{};
    out->width = width;
    out->height = height;
    out->xorigin = originX;
    out->yorigin = originY;
    out->frameCount = frameCount;
    out->kind = kind;
    out->bboxLeft = bboxLeft;
    out->bboxTop = bboxTop;
    out->bboxRight = bboxRight;
    out->bboxBottom = bboxBottom;
    out->precise = precise ? 1 : 0;
    if (!masksBuilt || maskRows.empty()) return;
    out->maskCount = static_cast<int32_t>(maskRows.size());
    out->masks = maskRows.data();
    out->maskBits = maskBits.empty() ? nullptr : maskBits.data();
    out->maskBitStride = maskBitStride;
}
