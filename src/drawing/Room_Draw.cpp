#include "drawing/Room_Draw.h"
#include "vm/Profiler.h"

#include "drawing/Background_Class.h"
#include "drawing/Room_Views.h"
#include "drawing/Sprite_Class.h"
#include "graphics/D3D_Transform.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Draw.h"
#include "runner/Event_Class.h"
#include "runner/IO_Input.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstring>

CInstance* g_InstanceDrawnByDefault = nullptr;
RoomParticleHooks g_RoomParticles = {};

namespace {

constexpr int32_t kMaxSurfaceResets = 64;  // more than the surface stack can ever hold

// Clears the bound target to the window colour (its alpha byte is 0, as window_get_colour reads it).
void ClearToWindowColour() { Draw_Clear(Window_GetColour()); }

bool Drawable(const CInstance* i) { return i->visible && !i->marked && !i->deactivated; }

// What the last plain walk of a list found: no instance with a sprite, and no list changed and
// no sprite set while it ran. It holds while neither has happened since: with no draw event,
// a walk of that list then draws nothing.
struct NoSpriteProof {
    const RoomInstanceList* list = nullptr;
    uint64_t listSerial = 0;
    uint64_t spriteSerial = 0;
};
NoSpriteProof s_noSpriteProof;

}  // namespace

void RoomDraw_ForgetProofs() { s_noSpriteProof = NoSpriteProof{}; }

namespace {

bool NoSpriteProven(const RoomInstanceList& list) {
    return s_noSpriteProof.list == &list && s_noSpriteProof.listSerial == g_InstanceListSerial &&
           s_noSpriteProof.spriteSerial == g_InstanceSpriteSerial;
}

bool HasDrawEvent(const CInstance* i, int32_t number) {
    return i->object != nullptr && i->object->HasEvent(EVENT_DRAW, number);
}

int32_t TruncFrame(float index) {
    if (!(index > -2147483648.0f && index < 2147483647.0f)) return 0;
    return static_cast<int32_t>(index);
}

int32_t FloorFrame(float index) { return TruncFrame(std::floor(index)); }

// Draws one instance by its draw event or, without one, by its sprite.
void DrawInstance(CInstance* inst, bool plainWalk) {
    if (HasDrawEvent(inst, DRAW_NORMAL)) {
        Event_Perform(inst, inst, EVENT_DRAW, DRAW_NORMAL);
        return;
    }
    CSprite* sprite = Sprite_Get(inst->spriteIndex);
    if (sprite == nullptr) return;
    g_InstanceDrawnByDefault = inst;
    inst->TakeStepStarts();
    if (inst->imageXscale == 1.0f && inst->imageYscale == 1.0f && inst->imageAngle == 0.0f &&
        inst->imageBlend == 0xFFFFFF && inst->imageAlpha == 1.0f) {
        SpriteDrawSimple(sprite, plainWalk ? TruncFrame(inst->imageIndex) : FloorFrame(inst->imageIndex), inst->x, inst->y);
    } else {
        SpriteDraw(sprite, TruncFrame(inst->imageIndex), inst->x, inst->y, inst->imageXscale, inst->imageYscale,
                   inst->imageAngle, inst->imageBlend, inst->imageAlpha);
    }
    g_InstanceDrawnByDefault = nullptr;
}

// The 3-D depth of what is drawn next (kept at 0 outside 3-D mode).
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kDrawEndDepth = -13000.0f;
constexpr float kContentDepthCap = 11000.0f;
// Particle systems at this depth or below are never drawn by the merge.
constexpr float kParticleStreamEnd = -100000000.0f;

void SetStageDepth(float depth) {
    if (!g_3DMode) return;
    D3D_SetDepth(depth);
    g_TextureDraw.depth = g_DrawDepth;
}

// Instances and tiles above 11000 draw at 11000.
void SetContentDepth(float depth) { SetStageDepth(std::fmin(depth, kContentDepthCap)); }

// A tile whose background exists and whose box (mirrored by a negative scale) meets the view
// bounds, edges included.
void DrawTile(const RoomTile& t, const int32_t rect[4]) {
    const float x2 = t.x + static_cast<float>(t.width) * t.xscale;
    const float y2 = t.y + static_cast<float>(t.height) * t.yscale;
    const float left = std::fmin(t.x, x2), right = std::fmax(t.x, x2);
    const float top = std::fmin(t.y, y2), bottom = std::fmax(t.y, y2);
    if (!(static_cast<float>(rect[2]) >= left && static_cast<float>(rect[3]) >= top &&
          right >= static_cast<float>(rect[0]) && bottom >= static_cast<float>(rect[1])))
        return;
    CBackground* b = Background_Get(t.background);
    if (b == nullptr) return;
    b->DrawPart(static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.width),
                static_cast<float>(t.height), t.x, t.y, t.xscale, t.yscale, t.blend, t.alpha);
}

// The visible background slots that are (or are not) foregrounds, tiled over the view bounds.
void DrawBackgroundSlots(const CRoom* room, const int32_t rect[4], bool foregrounds) {
    for (const RoomBackground* slot : room->backgrounds) {
        if (slot == nullptr || !slot->visible || (slot->foreground != 0) != foregrounds) continue;
        CBackground* b = Background_Get(slot->index);
        if (b == nullptr) continue;
        b->DrawTiled(slot->x, slot->y, slot->xscale, slot->yscale, slot->htiled != 0, slot->vtiled != 0,
                     static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2] - rect[0]),
                     static_cast<float>(rect[3] - rect[1]), slot->blend, slot->alpha);
    }
}

void SetViewBounds(const int32_t rect[4]) {
    std::memcpy(g_Transforms.viewBounds, rect, sizeof g_Transforms.viewBounds);
    Graphics_MarkWorldChanged();
}

void WindowRect(int32_t rect[4]) {
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = g_Graphics.clientWidth;
    rect[3] = g_Graphics.clientHeight;
}

void WholeWindowView() {
    const int32_t w = g_Graphics.clientWidth, h = g_Graphics.clientHeight;
    Graphics_SetViewport(0, 0, w, h);
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
}

int32_t TruncProduct(int32_t v, float scale) {
    const double p = static_cast<double>(v) * static_cast<double>(scale);
    if (!(p > -2147483648.0 && p < 2147483647.0)) return 0;
    return static_cast<int32_t>(p);
}

// Step 1 of a frame: the application surface exists, at its size, exactly while it is enabled.
void ApplicationSurfaceUpkeep() {
    RoomDrawState& s = g_RoomDraw;
    if (s.appSurfaceEnabled) {
        if (!s.appSurfaceEnabledThisFrame) {
            s.appSurfaceWidth = s.keptWidth;
            s.appSurfaceHeight = s.keptHeight;
        }
        // Before its first size is known the surface takes the game's render size.
        if (s.appSurfaceWidth <= 0 || s.appSurfaceHeight <= 0)
            Graphics_GetScreenSize(&s.appSurfaceWidth, &s.appSurfaceHeight);
        if (g_ApplicationSurface < 0 || !Surface_Exists(g_ApplicationSurface)) {
            g_ApplicationSurface = Surface_Create(s.appSurfaceWidth, s.appSurfaceHeight, -1);
            if (g_ApplicationSurface >= 0) {
                // The surface was made before it became the application surface: its recorded
                // size is set here.
                g_ApplicationSurfaceWidth = s.appSurfaceWidth;
                g_ApplicationSurfaceHeight = s.appSurfaceHeight;
                Graphics_SetScreenSize(s.appSurfaceWidth, s.appSurfaceHeight);
            }
        }
        if (s.resizePending) {
            s.resizePending = false;
            Surface_Resize(g_ApplicationSurface, s.pendingWidth, s.pendingHeight);
            s.appSurfaceWidth = s.pendingWidth;
            s.appSurfaceHeight = s.pendingHeight;
        }
    } else {
        s.appSurfaceWidth = g_Graphics.clientWidth;
        s.appSurfaceHeight = g_Graphics.clientHeight;
        if (g_ApplicationSurface >= 0 && Surface_Exists(g_ApplicationSurface)) Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = kNoApplicationSurface;
    }
    s.appSurfaceEnabledThisFrame = s.appSurfaceEnabled;
}

bool AppSurfaceOn() { return g_RoomDraw.appSurfaceEnabledThisFrame && g_ApplicationSurface >= 0; }

// Whether the window's own buffers may hold the application surface this frame: the room's
// drawing starts by clearing the whole surface, and the surface alone reaches the window, copied
// over all of it texel for pixel, with nothing drawn into the window after it.
bool WindowMayHoldApplicationSurface(const CRoom* room) {
    const RoomDrawState& s = g_RoomDraw;
    if (!s.appSurfaceDrawEnabled || room->viewsEnabled || !room->showColour || Surface_StackDepth() != 0) return false;
    if (s.appSurfaceWidth != g_Graphics.clientWidth || s.appSurfaceHeight != g_Graphics.clientHeight) return false;
    for (int32_t number : {DRAW_POST, DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END}) {
        if (ObjectLists_NoneHas(EVENT_DRAW, number)) continue;
        for (const CInstance* inst = room->active.head; inst != nullptr; inst = inst->next)
            if (Drawable(inst) && HasDrawEvent(inst, number)) return false;
    }
    if (Sprite_Get(g_RunnerGameState.cursorSprite) != nullptr) return false;
    return Room_ApplicationSurfaceCoversWindow(g_ApplicationSurface, static_cast<float>(g_Graphics.clientWidth),
                                               static_cast<float>(g_Graphics.clientHeight), g_Graphics.keepAspect);
}

void DrawViews(CRoom* room) {
    if (room->clearViewBackground) ClearToWindowColour();
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const RoomView* v = room->views[i];
        if (v == nullptr || !v->visible) continue;
        g_RunnerGameState.viewCurrent = i;
        const float savedX = g_RoomDraw.portScaleX, savedY = g_RoomDraw.portScaleY;
        bool bound = false;
        if (v->surfaceId != -1 && Surface_Exists(v->surfaceId)) {
            GraphicsFlush();
            bound = Surface_SetTarget(0, v->surfaceId);
            if (bound) Graphics_SetViewport(0, 0, Surface_GetWidth(v->surfaceId), Surface_GetHeight(v->surfaceId));
        }
        if (!bound) {
            Graphics_SetViewport(TruncProduct(v->xport, savedX), TruncProduct(v->yport, savedY),
                                 TruncProduct(v->wport, savedX), TruncProduct(v->hport, savedY));
        }
        Graphics_SetViewArea(v->xview, v->yview, v->wview, v->hview, v->angle);
        int32_t rect[4];
        std::memcpy(rect, g_Transforms.viewBounds, sizeof rect);
        DrawTheRoom(rect);
        if (bound) Surface_ResetTarget();
        g_RoomDraw.portScaleX = savedX;
        g_RoomDraw.portScaleY = savedY;
    }
    GraphicsFlush();
    // view_current names a view only while views draw.
    g_RunnerGameState.viewCurrent = 0;
}

}  // namespace

void Room_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t number) {
    Room_PerformDrawEventClear(rect, type, number, false);
}

bool Room_PerformDrawEventClear(const int32_t rect[4], int32_t type, int32_t number, bool clear) {
    SetViewBounds(rect);
    bool cleared = false;
    if (Run_Room == nullptr || ObjectLists_NoneHas(type, number)) return false;
    // Back to front, as the room's contents are drawn; the next instance is taken once the
    // event has run.
    InstanceList_WalkBackToFront(Run_Room->active, [&](CInstance* inst) {
        if (!Drawable(inst) || inst->object == nullptr || !inst->object->HasEvent(type, number)) return false;
        if (clear && !cleared) {
            ClearToWindowColour();
            cleared = true;
        }
        Event_Perform(inst, inst, type, number);
        return true;
    });
    return cleared;
}

namespace {
float ParticleMaxDepth() {
    return g_RoomParticles.maxDepth != nullptr ? g_RoomParticles.maxDepth() : kRoomNoParticleDepth;
}
}  // namespace

void Room_DrawDepthSorted(const int32_t rect[4]) {
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    // Three streams from the highest depth down: the active instances (their list is in
    // increasing depth, walked back to front), the tiles (sorted by decreasing depth) and the
    // depths of the automatically drawn particle systems. At equal depth an instance goes before
    // particle systems and before a tile, and particle systems go before a tile.
    InstanceBackToFront instances;
    instances.Start(room->active);
    int32_t t = 0;
    const int32_t tileCount = room->tileCount;
    float d = ParticleMaxDepth();
    // While no object has a draw event, an instance without a sprite draws nothing.
    const bool drawListened = !ObjectLists_NoneHas(EVENT_DRAW, DRAW_NORMAL);
    for (;;) {
        while (instances.at != nullptr && !Drawable(instances.at)) instances.Next();
        CInstance* const inst = instances.at;
        while (t < tileCount && !room->tiles[t].visible) ++t;
        const bool particles = d > kParticleStreamEnd && g_RoomParticles.drawAtDepth != nullptr;
        if (inst == nullptr && t >= tileCount && !particles) break;
        if (particles && (inst == nullptr || d > inst->depth) && (t >= tileCount || d >= room->tiles[t].depth)) {
            SetContentDepth(d);
            g_RoomParticles.drawAtDepth(d);
            d = g_RoomParticles.nextDepthBelow != nullptr ? g_RoomParticles.nextDepthBelow(d) : kRoomNoParticleDepth;
        } else if (inst != nullptr && (t >= tileCount || inst->depth >= room->tiles[t].depth)) {
            SetContentDepth(inst->depth);
            // The next instance is taken after the draw event has run.
            if (drawListened || inst->spriteIndex >= 0) DrawInstance(inst, false);
            instances.Next();
        } else {
            const RoomTile& tile = room->tiles[t];
            SetContentDepth(tile.depth);
            DrawTile(tile, rect);
            ++t;
        }
    }
    GraphicsFlush();
}

void DrawTheRoom(const int32_t rect[4]) {
    CProfilerScope marker(PHASE_DrawTheRoom);
    CRoom* room = Run_Room;
    SetViewBounds(rect);
    uint32_t flags = g_3DMode ? 2u : 0u;
    uint32_t colour = 0;
    if (room->showColour) {
        flags |= 1u;
        colour = (static_cast<uint32_t>(room->backgroundColour) & 0xFFFFFFu) | 0xFF000000u;
    }
    if (flags != 0) flags |= 6u;
    if (flags != 0) Graphics_Clear(colour, 1.0f, 0, flags);
    Room_PerformDrawEvent(rect, EVENT_DRAW, DRAW_BEGIN);
    SetStageDepth(kBackgroundDepth);
    DrawBackgroundSlots(room, rect, false);
    // The full merge with tiles or particle systems; the plain walk for instances alone.
    if (room->tileCount > 0 || room->active.head == nullptr || ParticleMaxDepth() > kRoomNoParticleDepth) {
        Room_DrawDepthSorted(rect);
    } else {
        // No tiles: the instances alone, back to front. While no object has a draw event, an
        // instance without a sprite draws nothing.
        const bool drawListened = !ObjectLists_NoneHas(EVENT_DRAW, DRAW_NORMAL);
        if (drawListened || g_3DMode || !NoSpriteProven(room->active)) {
            const uint64_t listSerial = g_InstanceListSerial, spriteSerial = g_InstanceSpriteSerial;
            bool sprites = false;
            InstanceList_WalkBackToFront(room->active, [drawListened, &sprites](CInstance* inst) {
                sprites |= inst->spriteIndex >= 0;
                if (!Drawable(inst)) return false;
                if (g_3DMode) SetContentDepth(inst->depth);
                if (!drawListened && inst->spriteIndex < 0) return false;
                DrawInstance(inst, true);
                return true;
            });
            const bool proven = !sprites && !drawListened && listSerial == g_InstanceListSerial &&
                                spriteSerial == g_InstanceSpriteSerial;
            s_noSpriteProof = proven ? NoSpriteProof{&room->active, listSerial, spriteSerial} : NoSpriteProof{};
        }
        GraphicsFlush();
    }
    SetStageDepth(kForegroundDepth);
    DrawBackgroundSlots(room, rect, true);
    SetStageDepth(kDrawEndDepth);
    Room_PerformDrawEvent(rect, EVENT_DRAW, DRAW_END);
}

void DrawRoom() {
    CRoom* room = Run_Room;
    if (room == nullptr || g_pDevice == nullptr) return;
    RoomDrawState& s = g_RoomDraw;
    ApplicationSurfaceUpkeep();
    const bool appOn = AppSurfaceOn();

    WholeWindowView();
    s.portScaleX = s.portScaleY = 1.0f;
    int32_t windowRect[4];
    WindowRect(windowRect);
    const bool clearAsked = room->clearDisplay && appOn;
    const bool clearedEarly = Room_PerformDrawEventClear(windowRect, EVENT_DRAW, DRAW_PRE, clearAsked);
    const bool clearLater = clearAsked && !clearedEarly;

    Surface_LetWindowHold(appOn && WindowMayHoldApplicationSurface(room) ? g_ApplicationSurface : -1);
    if (appOn) Surface_SetTarget(0, g_ApplicationSurface);
    View_UpdateFollow();
    room->SortTiles();

    if (room->viewsEnabled) {
        DrawViews(room);
    } else {
        g_RunnerGameState.viewCurrent = 0;
        GraphicsFlush();
        Graphics_SetViewport(0, 0, s.appSurfaceWidth, s.appSurfaceHeight);
        Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(room->width), static_cast<float>(room->height), 0.0f);
        int32_t rect[4];
        std::memcpy(rect, g_Transforms.viewBounds, sizeof rect);
        DrawTheRoom(rect);
    }

    if (appOn) Surface_ResetTarget();
    const bool saved3D = g_3DMode;
    const bool savedPerspective = g_DrawFlags.perspective;
    g_3DMode = false;
    WholeWindowView();
    const float savedX = s.portScaleX, savedY = s.portScaleY;
    s.portScaleX = s.portScaleY = 1.0f;
    if (clearLater) {
        // Under an application surface that is shown over the whole window, no event drawing
        // into the window before it, the window's colour would be drawn over: its depth and
        // stencil are cleared only for the GUI pass's events to find them as they always have.
        const bool covered =
            s.appSurfaceDrawEnabled && Surface_StackDepth() == 0 && ObjectLists_NoneHas(EVENT_DRAW, DRAW_POST) &&
            Room_ApplicationSurfaceCoversWindow(g_ApplicationSurface, static_cast<float>(g_Graphics.clientWidth),
                                                static_cast<float>(g_Graphics.clientHeight), g_Graphics.keepAspect);
        const bool guiDraws = !ObjectLists_NoneHas(EVENT_DRAW, DRAW_GUI_BEGIN) ||
                              !ObjectLists_NoneHas(EVENT_DRAW, DRAW_GUI) ||
                              !ObjectLists_NoneHas(EVENT_DRAW, DRAW_GUI_END);
        if (!covered)
            ClearToWindowColour();
        else if (guiDraws)
            Graphics_Clear(Window_GetColour(), 1.0f, 0, 6);
    }

    Room_PerformDrawEvent(windowRect, EVENT_DRAW, DRAW_POST);

    if (Surface_StackDepth() != 0) {
        Code_Error("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        // The leftover targets go, so that the next frame starts with an empty stack.
        for (int32_t n = 0; n < kMaxSurfaceResets && Surface_StackDepth() != 0; ++n)
            if (!Surface_ResetTarget()) break;
    } else {
        s.portScaleX = savedX;
        s.portScaleY = savedY;
        if (appOn && s.appSurfaceDrawEnabled)
            Room_PresentApplicationSurface(g_ApplicationSurface, 0.0f, 0.0f, static_cast<float>(g_Graphics.clientWidth),
                                           static_cast<float>(g_Graphics.clientHeight), g_Graphics.keepAspect, true);
        // The GUI pass, in 2-D.
        g_3DMode = saved3D;
        D3D_SetEnabled(false);
        D3D_SetDepth(0.0f);
        s.inGUIPass = true;
        GUI_SetProjection();
        int32_t guiRect[4];
        std::memcpy(guiRect, g_Gui.visible, sizeof guiRect);
        Room_PerformDrawEvent(guiRect, EVENT_DRAW, DRAW_GUI_BEGIN);
        Room_PerformDrawEvent(guiRect, EVENT_DRAW, DRAW_GUI);
        Room_PerformDrawEvent(guiRect, EVENT_DRAW, DRAW_GUI_END);
        s.inGUIPass = false;

        CSprite* cursor = Sprite_Get(g_RunnerGameState.cursorSprite);
        if (cursor != nullptr) {
            Matrix view;
            Matrix_Identity(view);
            view.m[12] = -0.5f * static_cast<float>(g_Graphics.clientWidth);
            view.m[13] = -0.5f * static_cast<float>(g_Graphics.clientHeight);
            view.m[14] = 16000.0f;
            Graphics_SetTransform(TRANSFORM_VIEW, view);
            const int32_t frame = static_cast<int32_t>(g_StepCounter & 0x7FFFFFFF);
            // No culling for the cursor: the view bounds cover everything for this one draw.
            int32_t bounds[4];
            std::memcpy(bounds, g_Transforms.viewBounds, sizeof bounds);
            const int32_t everything[4] = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
            SetViewBounds(everything);
            SpriteDraw(cursor, frame, static_cast<float>(g_Input.windowMouseX), static_cast<float>(g_Input.windowMouseY),
                       1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
            SetViewBounds(bounds);
        }
    }
    GraphicsFlush();
    D3D_SetEnabled(saved3D);
    D3D_SetPerspective(savedPerspective);
    g_RunnerGameState.viewCurrent = 0;
}
