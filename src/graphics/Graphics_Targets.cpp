/*
 * Binds texture objects as render targets, remembers earlier bindings and moves pixels between
 * memory, textures and targets. The device holds the surfaces, while s_bound records which object
 * stands in each slot and s_levels keeps saved copies of both, so a change of binding has to
 * update both. Queued draws are flushed before a target changes or pixels are read, since they
 * belong to the state they were issued under. An object that becomes a target is marked
 * kTextureResolveTarget, and that mark later makes the texture code resolve it before it is
 * sampled.
 */
#include "graphics/Graphics_Targets.h"

#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Texture_Draw.h"
#include "host/Host_Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kSlots = 4;

// One saved set of bindings: surface is what the device gets back and object is its owner. The
// object can be null while the surface is not, as with the back buffer in slot 0.
struct Level {
    HostSurface* surface[kSlots];
    TextureObject* object[kSlots];
    HostSurface* depth;
};

Level s_levels[kTargetStackLevels];
// Number of levels in use; the next push writes s_levels[s_depth] and the next pop reads the one
// below it.
int32_t s_depth = 0;
TextureObject* s_bound[kSlots] = {};

// Held within 1 to 4 so that it can bound loops over the kSlots arrays: 0 gives 1 and 8 gives 4.
int32_t SlotCount() { return std::clamp(g_Graphics.simultaneousTargets, 1, kSlots); }

// The count is 64-bit so that a product of two sides does not wrap. The cap of 2^28 pixels makes
// at most 2^30 bytes, which still fits the int32_t handed to Alloc.
uint32_t* AllocPixels(int64_t count) {
    if (count <= 0 || count > (int64_t(1) << 28)) return nullptr;
    return static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<int32_t>(count * 4), __FILE__, __LINE__, true));
}

// The surface of what the object's draws sample, with what was drawn into its target resolved.
HostSurface* ReadableSurface(TextureObject* o) {
    if (o == nullptr) return nullptr;
    Texture_EnsureCreated(o);
    if (o->texture == nullptr) return nullptr;
    // The resolve comes first because it can switch the object between its texture and its
    // snapshot, which changes what TextureObject_SampledTexture returns.
    if (o->flags & kTextureResolveTarget) TextureObject_ResolveTarget(o);
    return Host_TextureSurface(TextureObject_SampledTexture(o));
}

// The surface that holds what the object shows now, for reading: a render target's own target
// surface (what was drawn into it, also while it is still bound and being drawn into), else
// what its draws sample.
HostSurface* CurrentSurface(TextureObject* o) {
    if (o == nullptr) return nullptr;
    Texture_EnsureCreated(o);
    if (o->renderTarget && o->surface != nullptr) return o->surface;
    return ReadableSurface(o);
}

}  // namespace

// Only takes a copy and leaves the current bindings in force. False when all levels are taken.
bool TargetStack_Push() {
    if (g_pDevice == nullptr || s_depth >= kTargetStackLevels) return false;
    Level& l = s_levels[s_depth++];
    for (int32_t i = 0; i < kSlots; ++i) {
        l.surface[i] = i < SlotCount() ? Host_DeviceGetRenderTarget(g_pDevice, i) : nullptr;
        l.object[i] = s_bound[i];
    }
    l.depth = Host_DeviceGetDepthStencil(g_pDevice);
    return true;
}

bool TargetStack_Pop() {
    if (g_pDevice == nullptr || s_depth == 0) return false;
    // Draws still queued were meant for the target being left, so they go out before the slots
    // change.
    GraphicsFlush();
    const Level& l = s_levels[--s_depth];
    for (int32_t i = 0; i < SlotCount(); ++i) {
        Host_DeviceSetRenderTarget(g_pDevice, i, l.surface[i]);
        s_bound[i] = l.object[i];
        // The object takes draws again, so it needs the resolve mark, and its texture has to leave
        // the stages that sample it.
        if (l.object[i] != nullptr) {
            Texture_EnsureCreated(l.object[i]);
            l.object[i]->flags |= kTextureResolveTarget;
            TextureObject_BeginTargetWrite(l.object[i]);
        }
    }
    Host_DeviceSetDepthStencil(g_pDevice, l.depth);
    return true;
}

void TargetStack_PopAll() {
    // Pop fails without a device, which ends the loop early; the depth is then cleared directly so
    // that no level survives.
    while (s_depth > 0 && TargetStack_Pop()) {
    }
    s_depth = 0;
}

bool TargetStack_SetTarget(int32_t index, TextureObject* o) {
    if (g_pDevice == nullptr) return false;
    GraphicsFlush();
    if (o == nullptr || index < 0 || index >= SlotCount()) return false;
    Texture_EnsureCreated(o);
    if (o->surface == nullptr) return false;
    Host_DeviceSetRenderTarget(g_pDevice, index, o->surface);
    // The depth surface follows slot 0 alone. It was made with the object's own width and height,
    // so it matches the colour surface.
    if (index == 0) Host_DeviceSetDepthStencil(g_pDevice, o->depthSurface);
    s_bound[index] = o;
    o->flags |= kTextureResolveTarget;
    TextureObject_BeginTargetWrite(o);
    return true;
}

namespace {

struct Suspended {
    Level levels[kTargetStackLevels];
    int32_t depth = 0;
    TextureObject* bound[kSlots] = {};
    Level current{};  // the device's bindings
    bool active = false;
};
Suspended s_suspended;

}  // namespace

// Saves the levels as well as the live bindings and then empties the stack, so code that runs
// until Resume can push all its levels again without touching the saved ones.
void TargetStack_Suspend() {
    if (g_pDevice == nullptr || s_suspended.active) return;
    GraphicsFlush();
    Suspended& s = s_suspended;
    std::copy(std::begin(s_levels), std::end(s_levels), std::begin(s.levels));
    s.depth = s_depth;
    std::copy(std::begin(s_bound), std::end(s_bound), std::begin(s.bound));
    // Read from the device and not from s_bound, because a slot can hold a surface that has no
    // object.
    for (int32_t i = 0; i < kSlots; ++i) s.current.surface[i] = Host_DeviceGetRenderTarget(g_pDevice, i);
    s.current.depth = Host_DeviceGetDepthStencil(g_pDevice);
    s.active = true;
    for (int32_t i = 0; i < kSlots; ++i) {
        Host_DeviceSetRenderTarget(g_pDevice, i, nullptr);
        s_bound[i] = nullptr;
    }
    Host_DeviceSetDepthStencil(g_pDevice, Host_DeviceBackDepth(g_pDevice));
    s_depth = 0;
}

void TargetStack_Resume() {
    if (!s_suspended.active) return;
    // Cleared before the device check, so that a state whose device has gone is dropped and the
    // next Suspend can work.
    s_suspended.active = false;
    if (g_pDevice == nullptr) return;
    GraphicsFlush();
    const Suspended& s = s_suspended;
    std::copy(std::begin(s.levels), std::end(s.levels), std::begin(s_levels));
    s_depth = s.depth;
    for (int32_t i = 0; i < kSlots; ++i) {
        s_bound[i] = s.bound[i];
        Host_DeviceSetRenderTarget(g_pDevice, i, s.current.surface[i]);
        // A resolve made while the object was unbound takes the mark off, so it is set again now
        // that draws can reach the object.
        if (s.bound[i] != nullptr) {
            s.bound[i]->flags |= kTextureResolveTarget;
            TextureObject_BeginTargetWrite(s.bound[i]);
        }
    }
    Host_DeviceSetDepthStencil(g_pDevice, s.current.depth);
}

void TargetStack_Forget(TextureObject* o) {
    if (o == nullptr) return;
    // Noted before the slots are cleared below, because the depth check at the end still needs to
    // know it.
    const bool boundNow = [&] {
        for (TextureObject* b : s_bound)
            if (b == o) return true;
        return false;
    }();
    // Matching by surface catches a level that holds the object's surface without the object. The
    // level itself stays, with an empty slot, so that pushes and pops still pair up.
    for (int32_t k = 0; k < s_depth; ++k) {
        Level& l = s_levels[k];
        for (int32_t i = 0; i < kSlots; ++i) {
            if (l.object[i] == o || (o->surface != nullptr && l.surface[i] == o->surface)) {
                l.object[i] = nullptr;
                l.surface[i] = nullptr;  // slot 0 falls back to the back buffer
            }
        }
        if (o->depthSurface != nullptr && l.depth == o->depthSurface) l.depth = Host_DeviceBackDepth(g_pDevice);
    }
    for (int32_t i = 0; i < kSlots; ++i) {
        if (s_bound[i] != o) continue;
        s_bound[i] = nullptr;
        if (g_pDevice != nullptr) Host_DeviceSetRenderTarget(g_pDevice, i, nullptr);
    }
    if (boundNow && g_pDevice != nullptr && Host_DeviceGetDepthStencil(g_pDevice) == o->depthSurface)
        Host_DeviceSetDepthStencil(g_pDevice, Host_DeviceBackDepth(g_pDevice));
}

uint32_t* Graphics_CaptureScreen(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                                 int32_t* height) {
    if (g_pDevice == nullptr) return nullptr;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    // With a screen 800 wide, x = 750 and *width = 100 give w = 50. An origin at or past the edge
    // gives 0 or less, and the result is null. The 64-bit arithmetic keeps the subtraction from
    // overflowing.
    int64_t w = std::min<int64_t>(*width, int64_t(screenWidth) - x), h = std::min<int64_t>(*height, int64_t(screenHeight) - y);
    if (w <= 0 || h <= 0) return nullptr;
    HostSurface* source = Host_DeviceBackBuffer(g_pDevice);
    if (s_bound[0] != nullptr) source = CurrentSurface(s_bound[0]);
    if (source == nullptr) return nullptr;
    int32_t sw = 0, sh = 0;
    Host_SurfaceSize(source, &sw, &sh);
    // Clipped again to the real size of the surface, since a bound target can be smaller than the
    // screen size passed in.
    w = std::min<int64_t>(w, int64_t(sw) - x);
    h = std::min<int64_t>(h, int64_t(sh) - y);
    if (w <= 0 || h <= 0) return nullptr;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    uint32_t* pixels = AllocPixels(w * h);
    if (pixels == nullptr) return nullptr;
    if (!Host_DeviceReadPixels(g_pDevice, source, x, y, *width, *height, pixels)) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    return pixels;
}

uint32_t* Graphics_CaptureTexture(TextureObject* o, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (g_pDevice == nullptr || o == nullptr) return nullptr;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width <= 0 || height <= 0) return nullptr;
    HostSurface* source = CurrentSurface(o);
    if (source == nullptr) return nullptr;
    // Only the part to read is clipped; the block returned keeps the full size asked for. On a
    // texture 64 wide, x = 50 and width = 20 read 14 columns and leave 6 at zero.
    const int64_t w = std::min<int64_t>(width, int64_t(o->width) - x), h = std::min<int64_t>(height, int64_t(o->height) - y);
    if (w <= 0 || h <= 0) return nullptr;
    uint32_t* pixels = AllocPixels(int64_t(width) * height);
    if (pixels == nullptr) return nullptr;
    if (w == width && h == height) {
        if (Host_DeviceReadPixels(g_pDevice, source, x, y, width, height, pixels)) return pixels;
        MemoryManager::Free(pixels);
        return nullptr;
    }
    // Only part of the rectangle lies on the texture: read it and place it in the zeroed rows.
    uint32_t* part = AllocPixels(w * h);
    const bool ok = part != nullptr && Host_DeviceReadPixels(g_pDevice, source, x, y, static_cast<int32_t>(w),
                                                             static_cast<int32_t>(h), part);
    if (ok)
        for (int64_t row = 0; row < h; ++row) std::memcpy(pixels + row * width, part + row * w, static_cast<size_t>(w) * 4);
    MemoryManager::Free(part);
    if (!ok) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    return pixels;
}

uint32_t* Graphics_ReadTexturePixels(TextureObject* o, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Graphics_CaptureTexture(o, x, y, width, height);
}

void Graphics_WriteTexture(const uint32_t* pixels, TextureObject* o, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (g_pDevice == nullptr || o == nullptr || pixels == nullptr) return;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width < 1 || height < 1) return;
    // This resolves pending draws first. Otherwise the copy of the whole surface back to the
    // target at the end would replace them with older contents.
    HostSurface* readable = ReadableSurface(o);
    if (readable == nullptr) return;
    const int64_t w = std::min<int64_t>(width, int64_t(o->width) - x), h = std::min<int64_t>(height, int64_t(o->height) - y);
    if (w <= 0 || h <= 0) return;
    // The stride stays width * 4 even when w is smaller, because the caller's rows keep their full
    // length.
    Host_TextureWrite(TextureObject_SampledTexture(o), x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), pixels,
                      width * 4);
    // A render target drawn into through a surface of its own, or through its texture while a
    // copy is sampled, gets the new contents too.
    if (o->surface != nullptr && o->surface != readable) Host_DeviceStretchRect(g_pDevice, readable, o->surface, false);
}

// Goes through a block in memory: the source is read completely before anything is written, so
// both may be the same texture with overlapping rectangles.
void Graphics_CopyTexture(TextureObject* dst, int32_t dx, int32_t dy, TextureObject* src, int32_t sx, int32_t sy,
                          int32_t width, int32_t height) {
    if (g_pDevice == nullptr || dst == nullptr || src == nullptr) return;
    GraphicsFlush();
    int64_t w = width, h = height;
    int64_t X = dx, Y = dy, SX = sx, SY = sy;
    // A negative origin shifts both rectangles and shortens the copy, which keeps source and
    // destination texels paired: dx = -5, sx = 0 and width = 20 become X = 0, SX = 5 and w = 15.
    // It has to happen here, as the capture and the write move a negative origin to 0 without
    // shortening.
    if (SX < 0) { w += SX; X -= SX; SX = 0; }
    if (SY < 0) { h += SY; Y -= SY; SY = 0; }
    if (X < 0) { w += X; SX -= X; X = 0; }
    if (Y < 0) { h += Y; SY -= Y; Y = 0; }
    w = std::min({w, int64_t(dst->width) - X, int64_t(src->width) - SX});
    h = std::min({h, int64_t(dst->height) - Y, int64_t(src->height) - SY});
    if (w <= 0 || h <= 0) return;
    uint32_t* pixels = Graphics_CaptureTexture(src, static_cast<int32_t>(SX), static_cast<int32_t>(SY),
                                               static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (pixels == nullptr) return;
    Graphics_WriteTexture(pixels, dst, static_cast<int32_t>(X), static_cast<int32_t>(Y), static_cast<int32_t>(w),
                          static_cast<int32_t>(h));
    MemoryManager::Free(pixels);
}

bool Graphics_CopyTextureToTarget(TextureObject* o, float x, float y, float width, float height) {
    if (g_pDevice == nullptr || o == nullptr || !g_Transforms.oneToOne) return false;
    // The negated comparison also turns away NaN, and the 1e6 limit keeps the later casts to
    // int32_t in range.
    if (!(std::fabs(x) < 1e6f && std::fabs(y) < 1e6f) || x != std::floor(x) || y != std::floor(y) ||
        width != static_cast<float>(o->width) || height != static_cast<float>(o->height))
        return false;
    Matrix identity;
    Matrix_Identity(identity);
    // Compared byte for byte, so a world matrix that is only nearly the identity is refused.
    if (std::memcmp(&g_Transforms.matrices[TRANSFORM_WORLD], &identity, sizeof identity) != 0) return false;
    // Well inside the projection's depth range, whatever the 3-D depth left behind.
    const float z = g_TextureDraw.depth;
    if (!(z > -15000.0f && z < 15000.0f)) return false;
    const int32_t fill = g_RenderStateCache.appliedRender[RS_FillMode];
    if (Host_DeviceGetProgram(g_pDevice) != nullptr || fill == 1 || fill == 2 ||
        (g_RenderStateCache.appliedRender[RS_ColorWriteEnable] & 0xF) != 0xF)
        return false;
    Texture_EnsureCreated(o);
    if (o->texture == nullptr) return false;
    // The texture is bound as the draw binds it, resolving what was drawn into it.
    GraphicsFlush();
    Graphics_SetTexture(g_BaseTextureStage, o);
    if (!Host_DeviceCopyToTarget(g_pDevice, Host_TextureSurface(TextureObject_SampledTexture(o)), static_cast<int32_t>(x),
                                 static_cast<int32_t>(y)))
        return false;
    // Counted as a draw call, since it takes the place of one.
    ++g_Batch.drawCalls;
    return true;
}

uint32_t Graphics_GetPixel(int32_t x, int32_t y) {
    int32_t sw = 0, sh = 0;
    Graphics_GetScreenSize(&sw, &sh);
    int32_t w = 1, h = 1;
    // The capture would move a negative origin to 0 and return an edge pixel, so it is turned away
    // first.
    if (x < 0 || y < 0) return 0;
    uint32_t* p = Graphics_CaptureScreen(sw, sh, x, y, &w, &h);
    if (p == nullptr) return 0;
    const uint32_t v = p[0];
    MemoryManager::Free(p);
    // Red and blue change places while alpha and green stay: 0xFF112233 becomes 0xFF332211.
    return (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
}

// Works in place; a second call restores the input, and a count of 0 or less changes nothing.
void Pixels_SwapRB(uint32_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t v = pixels[i];
        pixels[i] = (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
    }
}
