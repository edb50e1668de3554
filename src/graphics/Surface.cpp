/*
 * Keeps the table that ties surface ids to render-target textures, and the stack of view states
 * used while drawing into them. Surface_SetTarget on slot 0 saves a frame next to a push of the
 * device's target stack, and Surface_ResetTarget pops both, so the two stacks have to move
 * together. Queued drawing is flushed before a target or a texture changes, because it belongs to
 * the old state. The drawing functions look up the surface's texture and leave the rest to the
 * texture drawing code.
 */
#include "graphics/Surface.h"

#include "foundation/MemoryBudget.h"
#include "graphics/Graphics_Texture.h"

#include "graphics/D3D_Transform.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "vm/Code_Error.h"

#include <cstdio>
#include <map>

int32_t g_ApplicationSurface = kNoApplicationSurface;
int32_t g_ApplicationSurfaceWidth = -1, g_ApplicationSurfaceHeight = -1;
SurfaceHooks g_SurfaceHooks;

namespace {

std::map<int32_t, SurfaceEntry> s_surfaces;
// Surface_FreeAll does not set this back, so an id kept from before it finds no surface instead of
// a new one.
int32_t s_nextId = 0;
// The surface id on each of the four target slots, -1 for none. Each frame keeps a copy, so a
// reset brings back all four.
int32_t s_bound[4] = {-1, -1, -1, -1};

struct Frame {
    int32_t viewport[4];
    float viewArea[5];
    bool scriptOrtho;
    int32_t bound[4];
};
Frame s_frames[kSurfaceStackFrames];
int32_t s_frameCount = 0;

constexpr float kDegToRad = 0.0174533f;

// Called at every size change, whichever surface it concerns; the size getters answer from these
// globals for the application surface.
void SetApplicationSize(int32_t id, int32_t w, int32_t h) {
    if (id != g_ApplicationSurface) return;
    g_ApplicationSurfaceWidth = w;
    g_ApplicationSurfaceHeight = h;
}

// Releases a surface's texture, resetting the target once when it is bound on any slot.
void ReleaseTexture(SurfaceEntry& s) {
    // The break is needed: the reset rewrites s_bound, the very array this loop walks.
    for (int32_t b : s_bound)
        if (b == s.id) {
            Surface_ResetTarget();
            break;
        }
    GraphicsFlush();
    Texture_Free(s.texture);
    s.texture = -1;
}

int32_t TextureOf(int32_t id) {
    const SurfaceEntry* s = Surface_Get(id);
    return s != nullptr ? s->texture : -1;
}

}  // namespace

// The pointer leads into a std::map node, so it survives other surfaces being added or erased and
// ends when this one is erased.
SurfaceEntry* Surface_Get(int32_t id) {
    auto it = s_surfaces.find(id);
    return it != s_surfaces.end() ? &it->second : nullptr;
}

bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

std::vector<int32_t> Surface_Ids() {
    std::vector<int32_t> ids;
    ids.reserve(s_surfaces.size());
    for (const auto& s : s_surfaces) ids.push_back(s.first);
    return ids;
}

namespace {

bool SizeAllowed(int32_t width, int32_t height) {
    return width >= kSurfaceMinSide && width <= kSurfaceMaxSide && height >= kSurfaceMinSide &&
           height <= kSurfaceMaxSide;
}

// A script's surface refused: a non-fatal error of a format with the width, the height and the
// budget.
__attribute__((format(printf, 1, 0))) void Refused(const char* format, int32_t width, int32_t height) {
    char message[160];
    // The arguments are always width, height and limit in that order. A format may leave out the
    // limit, since printf ignores surplus arguments.
    std::snprintf(message, sizeof message, format, width, height, static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

bool FitsBudget(int32_t width, int32_t height) {
    if (MemoryBudget_Fits(Texture_BudgetBytes(width, height, true))) return true;
    Refused("Out of memory: a surface of %d x %d does not fit the memory budget of %lld bytes", width, height);
    return false;
}

}  // namespace

// A negative id takes the next unused number and a blank record. Any other id must already have a
// record, whose old texture the caller has released, as Surface_Resize does. When no texture
// results, the record is erased in both cases.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id, bool budgeted) {
    if (id < 0) {
        while (s_surfaces.count(s_nextId) != 0) ++s_nextId;
        id = s_nextId++;
        s_surfaces[id] = SurfaceEntry{id, -1, 0, 0};
    } else if (Surface_Get(id) == nullptr) {
        return -1;
    }
    SurfaceEntry& s = s_surfaces[id];
    int32_t texture = -1;
    // The budget is asked last, because FitsBudget raises a script error when it refuses; a bad
    // size or a missing device fails without one.
    if (SizeAllowed(width, height) && g_pDevice != nullptr && (!budgeted || FitsBudget(width, height))) {
        texture = Texture_Create(width, height, true, budgeted);
        // An index alone does not prove success: without an object behind it the table entry is
        // given back.
        if (Texture_GetObject(texture) == nullptr) {
            Texture_Free(texture);
            texture = -1;
        }
    }
    if (texture < 0) {
        // Asks the budget again so that a refusal is reported once: if FitsBudget already
        // complained, this is false and the second message is left out.
        if (budgeted && SizeAllowed(width, height) && g_pDevice != nullptr && MemoryBudget_Fits(Texture_BudgetBytes(width, height, true)))
            Refused("Out of memory: a surface of %d x %d cannot be allocated", width, height);
        SetApplicationSize(id, 1, 1);
        // The reference s points into the erased record and must not be used after this.
        s_surfaces.erase(id);
        return -1;
    }
    s.texture = texture;
    s.width = width;
    s.height = height;
    SetApplicationSize(id, width, height);
    return id;
}

bool Surface_Free(int32_t id, bool force) {
    if (id == g_ApplicationSurface && !force) return false;
    SurfaceEntry* s = Surface_Get(id);
    if (s == nullptr) return false;
    GraphicsFlush();
    ReleaseTexture(*s);
    s_surfaces.erase(id);
    return true;
}

// Keeps the id but not the pixels, as nothing copies them to the new texture. The old texture goes
// before the new one is asked for, so both need not fit the budget at once. If the new one fails,
// Surface_Create erases the record and the id is gone.
bool Surface_Resize(int32_t id, int32_t width, int32_t height, bool budgeted) {
    SurfaceEntry* s = Surface_Get(id);
    if (s == nullptr) return false;
    GraphicsFlush();
    ReleaseTexture(*s);
    s->width = s->height = 0;
    SetApplicationSize(id, 1, 1);
    return Surface_Create(width, height, id, budgeted) >= 0;
}

int32_t Surface_GetWidth(int32_t id) {
    // Answered from the recorded size, even when the id has no record in the table.
    if (id == g_ApplicationSurface) return g_ApplicationSurfaceWidth;
    const SurfaceEntry* s = Surface_Get(id);
    return s != nullptr ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
    if (id == g_ApplicationSurface) return g_ApplicationSurfaceHeight;
    const SurfaceEntry* s = Surface_Get(id);
    return s != nullptr ? s->height : -1;
}

int32_t Surface_GetTexture(int32_t id) { return TextureOf(id); }

bool Surface_LetWindowHold(int32_t id) {
    if (g_pDevice == nullptr) return false;
    TextureObject* o = id >= 0 ? Texture_GetObject(TextureOf(id)) : nullptr;
    // Must come before the checks below, which read the object's device texture and surface.
    if (o != nullptr) Texture_EnsureCreated(o);
    // Only a target drawn into through its texture's own level.
    if (o == nullptr || o->texture == nullptr || o->surface != Host_TextureSurface(o->texture))
        return Host_DeviceWindowStandIn(g_pDevice, nullptr, nullptr);
    return Host_DeviceWindowStandIn(g_pDevice, o->surface, o->depthSurface);
}

bool Surface_SetTarget(int32_t slot, int32_t id) {
    if (slot < 0 || slot > 3 || g_pDevice == nullptr) return false;
    GraphicsFlush();
    const SurfaceEntry* s = Surface_Get(id);
    TextureObject* object = s != nullptr ? Texture_GetObject(s->texture) : nullptr;
    if (object == nullptr || s_frameCount >= kSurfaceStackFrames) return false;
    // Slots 1 to 3 take no frame and leave the view alone. Their ids go back to the saved ones
    // when the slot 0 frame beneath them is reset.
    if (slot != 0) {
        s_bound[slot] = id;
        return TargetStack_SetTarget(slot, object);
    }
    Frame& f = s_frames[s_frameCount++];
    for (int i = 0; i < 4; ++i) f.viewport[i] = g_Transforms.viewport[i];
    // All five values are copied, then the first four are cut towards zero: 100.75 is kept as 100,
    // while the fifth keeps its fraction.
    for (int i = 0; i < 5; ++i) f.viewArea[i] = g_Transforms.viewArea[i];
    // The view area is kept as whole numbers, as the frame has always stored it.
    for (int i = 0; i < 4; ++i) f.viewArea[i] = static_cast<float>(static_cast<int32_t>(f.viewArea[i]));
    f.scriptOrtho = g_ScriptOrthographic;
    for (int i = 0; i < 4; ++i) f.bound[i] = s_bound[i];
    if (!TargetStack_Push()) {
        // A refused set leaves nothing behind for a reset to undo.
        --s_frameCount;
        Code_Error("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().", false);
        return false;
    }
    // Undone in reverse order. The view and s_bound have not been touched yet, so the two pops are
    // enough.
    if (!TargetStack_SetTarget(0, object)) {
        TargetStack_Pop();
        --s_frameCount;
        return false;
    }
    // Drawing starts with a view that covers the whole surface, one unit to a pixel.
    Graphics_SetViewport(0, 0, s->width, s->height);
    Graphics_SetViewArea(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
    s_bound[0] = id;
    Graphics_MarkWorldChanged();
    return true;
}

bool Surface_ResetTarget() {
    if (g_pDevice == nullptr) return false;
    GraphicsFlush();
    // The device stack goes first: if it has nothing to pop, the frames and bound ids stay as they
    // are.
    if (!TargetStack_Pop()) return false;
    // A device level without a frame has no saved view to restore, so only slot 0 is marked empty.
    if (s_frameCount == 0) {
        s_bound[0] = -1;
        return false;
    }
    // Popping only lowers the count, so f stays readable until another set reuses its place.
    const Frame& f = s_frames[--s_frameCount];
    for (int i = 0; i < 4; ++i) s_bound[i] = f.bound[i];
    g_ScriptOrthographic = f.scriptOrtho;
    // During the GUI pass the hook sets the projection up anew, and the saved viewport and view
    // area are not used.
    if (g_SurfaceHooks.inGuiPass != nullptr && g_SurfaceHooks.inGuiPass() && g_SurfaceHooks.setGuiProjection != nullptr) {
        g_SurfaceHooks.setGuiProjection();
        Graphics_MarkWorldChanged();
        return true;
    }
    Graphics_SetViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
    Graphics_SetViewArea(f.viewArea[0], f.viewArea[1], f.viewArea[2], f.viewArea[3], f.viewArea[4]);
    Graphics_MarkWorldChanged();
    return true;
}

int32_t Surface_BoundId(int32_t slot) { return slot >= 0 && slot < 4 ? s_bound[slot] : -1; }

int32_t Surface_StackDepth() { return s_frameCount; }

void Surface_FreeAll() {
    // ReleaseTexture changes the record but not the map, so the iteration stays valid; the records
    // go together afterwards.
    for (auto& [id, s] : s_surfaces) ReleaseTexture(s);
    s_surfaces.clear();
    g_ApplicationSurface = kNoApplicationSurface;
    // The device levels went with the device: nothing is left to restore.
    s_frameCount = 0;
    for (int32_t& b : s_bound) b = -1;
}

bool Surface_Draw(int32_t id, float x, float y) {
    return Surface_Exists(id) && Texture_Draw(TextureOf(id), x, y);
}

// The angle comes in degrees and goes on in radians, so 90 becomes about 1.5708.
bool Surface_DrawExt(int32_t id, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) {
    return Surface_Exists(id) && Texture_DrawExt(TextureOf(id), 0, 0, x, y, xs, ys, angle * kDegToRad, colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float w, float h, int32_t colour, float alpha) {
    const SurfaceEntry* s = Surface_Get(id);
    // Written as !(w > 0) so that NaN is refused as well as zero and negative sizes; the surface's
    // own sides are divisors below.
    if (s == nullptr || !(w > 0) || !(h > 0) || s->width <= 0 || s->height <= 0) return false;
    // A size becomes a scale: a surface 320 wide drawn 640 wide gets 2.
    return Texture_DrawExt(s->texture, 0, 0, x, y, w / s->width, h / s->height, 0, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                      float ys, int32_t colour, float alpha) {
    if (!Surface_Exists(id)) {
        Code_Error("Trying to use non-existing surface.", false);
        return false;
    }
    return Texture_DrawPart(TextureOf(id), left, top, width, height, x, y, xs, ys, 0, colour, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    return Surface_Exists(id) && Texture_DrawGeneral(TextureOf(id), left, top, width, height, x, y, xs, ys,
                                                     angle * kDegToRad, c1, c2, c3, c4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xs, float ys, bool tileX, bool tileY, float left, float top,
                       float width, float height, int32_t colour, float alpha) {
    // A missing surface stops at the first test, so no texture index of -1 reaches the drawing
    // code.
    return Surface_Exists(id) &&
           Texture_DrawTiled(TextureOf(id), 0, 0, x, y, xs, ys, tileX, tileY, left, top, width, height, colour, alpha);
}
