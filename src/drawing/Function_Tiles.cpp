// The draw_background family and the tile built-ins: backgrounds drawn by scripts, and the
// tiles of the current room read, changed, added and deleted by id.
#include "drawing/Function_Graphics.h"
#include "drawing/Function_Images.h"

#include "drawing/Background_Class.h"
#include "graphics/Texture_Draw.h"
#include "runner/Room.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <vector>

namespace {

// The blend passed by the draw built-ins that take no colour argument.
constexpr int32_t kWhite = 0xFFFFFF;

float F(RValue* args, int32_t i) { return Argument_GetFloat(args, i); }
int32_t I(RValue* args, int32_t i) { return Argument_GetInt32(args, i); }

// The background of argument 0; null after "Trying to draw non-existing background.".
CBackground* BackgroundArg(RValue* args) {
    CBackground* b = Background_Get(I(args, 0));
    if (b == nullptr) Code_Error("Trying to draw non-existing background.", false);
    return b;
}

// Without a current room the size is 0, which gives the tiled draws an empty extent and spares
// them a null check.
float RoomWidth() { return Run_Room != nullptr ? static_cast<float>(Run_Room->width) : 0.0f; }
float RoomHeight() { return Run_Room != nullptr ? static_cast<float>(Run_Room->height) : 0.0f; }

// The tile whose id is argument 0; null after "Tile does not exist.".
RoomTile* TileArg(RValue* args) {
    const int32_t index = Run_Room != nullptr ? Run_Room->FindTile(I(args, 0)) : -1;
    if (index < 0) {
        Code_Error("Tile does not exist.", false);
        return nullptr;
    }
    // The pointer leads into the room's own tile storage, so writes through it change the room
    // directly. Use it at once and do not keep it across AddTile or the delete calls, which may
    // move the tiles.
    return &Run_Room->tiles[index];
}

// One body serves all the tile getters: the member to read is a template argument, and T must
// match that member's declared type exactly or the instantiation fails to compile. The value is
// widened to double, the form script reals take. When the tile is missing the result stays as it
// came in.
template <typename T, T RoomTile::*Field>
void TileGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (const RoomTile* t = TileArg(args)) RValue_SetReal(result, static_cast<double>(t->*Field));
}

}  // namespace

// ---- Backgrounds ----

void F_DrawBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // A missing background has already been reported by BackgroundArg, so the draw is simply
    // skipped; the rest of the family works the same way.
    if (CBackground* b = BackgroundArg(args)) b->Draw(F(args, 1), F(args, 2));
}

void F_DrawBackgroundExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CBackground* b = BackgroundArg(args))
        b->DrawExt(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), F(args, 7));
}

void F_DrawBackgroundStretched(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The plain form supplies white and the current draw alpha, read at the time of the call,
    // where the Ext form takes both from arguments 5 and 6.
    if (CBackground* b = BackgroundArg(args))
        b->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, TextureDraw_Alpha());
}

void F_DrawBackgroundStretchedExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CBackground* b = BackgroundArg(args))
        b->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), F(args, 6));
}

void F_DrawBackgroundPart(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Arguments 1 to 6 are passed in script order. The two 1s are the scales, which
    // F_DrawBackgroundPartExt takes from arguments 7 and 8, and the blend and alpha are filled in
    // as for the stretched form.
    if (CBackground* b = BackgroundArg(args))
        b->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1, kWhite,
                    TextureDraw_Alpha());
}

void F_DrawBackgroundPartExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CBackground* b = BackgroundArg(args))
        b->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    I(args, 9), F(args, 10));
}

void F_DrawBackgroundGeneral(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Arguments 10 to 13 are read as integers, one colour each, between the floats 1 to 9 and the
    // final float 14. Reading one of them with F would pass a packed colour through a float.
    if (CBackground* b = BackgroundArg(args))
        b->DrawGeneral(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                       F(args, 9), I(args, 10), I(args, 11), I(args, 12), I(args, 13), F(args, 14));
}

void F_DrawBackgroundTiled(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Tiles along both axes over an area from 0, 0 to the room's size, at scale 1. With no room
    // that area is 0 by 0.
    if (CBackground* b = BackgroundArg(args))
        b->DrawTiled(F(args, 1), F(args, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite,
                     TextureDraw_Alpha());
}

void F_DrawBackgroundTiledExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Differs from the plain form only in taking the scales from arguments 3 and 4 and the blend
    // and alpha from 5 and 6.
    if (CBackground* b = BackgroundArg(args))
        b->DrawTiled(F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0, 0, RoomWidth(), RoomHeight(),
                     I(args, 5), F(args, 6));
}

// ---- Tiles: one tile by id ----

void F_TileGetX(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) { TileGet<float, &RoomTile::x>(r, s, o, c, a); }
// These wrappers exist because each built-in needs a function of its own name; all the work,
// including the error for an unknown id, happens in TileGet.
void F_TileGetY(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) { TileGet<float, &RoomTile::y>(r, s, o, c, a); }
void F_TileGetLeft(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::left>(r, s, o, c, a);
}
void F_TileGetTop(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::top>(r, s, o, c, a);
}
void F_TileGetWidth(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::width>(r, s, o, c, a);
}
void F_TileGetHeight(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::height>(r, s, o, c, a);
}
void F_TileGetDepth(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<float, &RoomTile::depth>(r, s, o, c, a);
}
// The flag is stored as a byte, so T is uint8_t here. F_TileSetVisible stores 1 or 0, and that
// number comes back as a real.
void F_TileGetVisible(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<uint8_t, &RoomTile::visible>(r, s, o, c, a);
}
void F_TileGetXScale(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<float, &RoomTile::xscale>(r, s, o, c, a);
}
void F_TileGetYScale(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<float, &RoomTile::yscale>(r, s, o, c, a);
}
void F_TileGetBlend(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::blend>(r, s, o, c, a);
}
void F_TileGetAlpha(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<float, &RoomTile::alpha>(r, s, o, c, a);
}
void F_TileGetBackground(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
    TileGet<int32_t, &RoomTile::background>(r, s, o, c, a);
}

void F_TileSetVisible(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Written as exactly 1 or 0, so the getter answers a clean truth value whatever the script
    // passed.
    if (RoomTile* t = TileArg(args)) t->visible = Argument_GetBool(args, 1) ? 1 : 0;
}

void F_TileSetBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RoomTile* t = TileArg(args)) t->background = I(args, 1);
}

void F_TileSetRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The tile is looked up once and its four region fields are then written together. With an
    // unknown id none of them changes.
    if (RoomTile* t = TileArg(args)) {
        t->left = I(args, 1);
        t->top = I(args, 2);
        t->width = I(args, 3);
        t->height = I(args, 4);
    }
}

void F_TileSetPosition(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RoomTile* t = TileArg(args)) {
        t->x = F(args, 1);
        t->y = F(args, 2);
    }
}

void F_TileSetDepth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // A tile's layer is nothing but its depth, so after this write F_TileGetIdsAtDepth lists the
    // tile under the new value.
    if (RoomTile* t = TileArg(args)) t->depth = F(args, 1);
}

void F_TileSetScale(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RoomTile* t = TileArg(args)) {
        t->xscale = F(args, 1);
        t->yscale = F(args, 2);
    }
}

void F_TileSetBlend(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RoomTile* t = TileArg(args)) t->blend = I(args, 1);
}

void F_TileSetAlpha(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RoomTile* t = TileArg(args)) t->alpha = F(args, 1);
}

// ---- Tiles: the room's set ----

void F_TileGetCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Having no room counts as having no tiles, so a loop up to this count does nothing.
    RValue_SetReal(result, Run_Room != nullptr ? Run_Room->tileCount : 0);
}

void F_TileGetId(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = I(args, 0);
    // The argument is a position, not an id. With three tiles, positions 0 to 2 are inside and 3
    // answers -1. The null test must come first, since the others read the room.
    const bool inside = Run_Room != nullptr && index >= 0 && index < Run_Room->tileCount;
    RValue_SetReal(result, inside ? Run_Room->tiles[index].id : -1);
}

// A room without tiles answers the real 0.
void F_TileGetIds(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    // This test comes before the argument check, so a wrong argument count goes unreported while
    // the room has no tiles. The result is not written here.
    if (Run_Room == nullptr || Run_Room->tileCount == 0) return;
    if (argc != 0) {
        Code_Error("Incorrect argument count", false);
        return;
    }
    // The ids are widened to double because Array_Create1D takes its values in that form. The list
    // follows the order of the room's tiles, so element i agrees with F_TileGetId(i).
    std::vector<double> ids(static_cast<size_t>(Run_Room->tileCount));
    for (int32_t i = 0; i < Run_Room->tileCount; ++i) ids[static_cast<size_t>(i)] = Run_Room->tiles[i].id;
    Array_Create1D(result, Run_Room->tileCount, ids.data());
}

// With tiles but none at the depth: an array of one element, 0.
void F_TileGetIdsAtDepth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Run_Room == nullptr || Run_Room->tileCount == 0) return;
    // The depth is narrowed to float before the exact comparison below. F_TileSetDepth and
    // F_TileAdd narrow in the same way, so a depth such as 0.1 still matches; compared as a double
    // it would not.
    const float depth = F(args, 0);
    std::vector<double> ids;
    for (int32_t i = 0; i < Run_Room->tileCount; ++i)
        if (Run_Room->tiles[i].depth == depth) ids.push_back(Run_Room->tiles[i].id);
    // The array is never empty, so its length alone does not tell one match from none; a script
    // has to look at the element as well.
    if (ids.empty()) ids.push_back(0);
    Array_Create1D(result, static_cast<int32_t>(ids.size()), ids.data());
}

void F_TileAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first so that each early exit, and a refusal by AddTile, answers -1 without further
    // code.
    RValue_SetReal(result, -1);
    const int32_t background = I(args, 0);
    if (!Background_Exists(background)) {
        Code_Error("Background does not exist.", false);
        return;
    }
    if (Run_Room == nullptr) return;
    // Arguments 1 to 7 fill the region, position and depth. Scale, blend, alpha and visibility are
    // not set here, so they come from RoomTile's own initial values or from AddTile.
    RoomTile t;
    t.background = background;
    t.left = I(args, 1);
    t.top = I(args, 2);
    t.width = I(args, 3);
    t.height = I(args, 4);
    t.x = F(args, 5);
    t.y = F(args, 6);
    t.depth = F(args, 7);
    const int32_t index = Run_Room->AddTile(t);
    // AddTile returns a position while scripts work with ids, so the id is read back from the
    // stored tile and not from the local one.
    if (index >= 0) RValue_SetReal(result, Run_Room->tiles[index].id);
}

void F_TileExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Asks FindTile directly and not through TileArg, because asking after an unknown id must not
    // raise an error.
    RValue_SetReal(result, Run_Room != nullptr && Run_Room->FindTile(I(args, 0)) >= 0 ? 1 : 0);
}

void F_TileDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // TileArg reports an unknown id and also proves that Run_Room is not null. DeleteTile takes a
    // position, which the pointer does not give, so FindTile is asked again.
    if (TileArg(args) != nullptr) Run_Room->DeleteTile(Run_Room->FindTile(I(args, 0)));
}

// ---- Tiles: layers by depth ----

void F_TileLayerHide(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // A layer is named by its depth, not by an id. Without a room this and the other layer
    // routines do nothing and raise no error.
    if (Run_Room != nullptr) Run_Room->TileLayerHide(F(args, 0));
}

void F_TileLayerShow(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Run_Room != nullptr) Run_Room->TileLayerShow(F(args, 0));
}

void F_TileLayerDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Run_Room != nullptr) Run_Room->DeleteTileLayer(F(args, 0));
}

void F_TileLayerShift(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Argument 0 picks the layer; arguments 1 and 2 go on to the room's shift.
    if (Run_Room != nullptr) Run_Room->TileLayerShift(F(args, 0), F(args, 1), F(args, 2));
}

void F_TileLayerFind(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer stays -1 both when there is no room and when no tile is found.
    RValue_SetReal(result, -1);
    if (Run_Room == nullptr) return;
    const int32_t index = Run_Room->TileLayerFind(F(args, 0), F(args, 1), F(args, 2));
    // The room answers with a position, which is turned into the tile's id so that the script can
    // pass it to the other tile built-ins.
    if (index >= 0) RValue_SetReal(result, Run_Room->tiles[index].id);
}

void F_TileLayerDeleteAt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Run_Room != nullptr) Run_Room->DeleteTileLayerAt(F(args, 0), F(args, 1), F(args, 2));
}

void F_TileLayerDepth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Both arguments are depths as floats: the first is passed as the layer to look for, the
    // second as its new depth.
    if (Run_Room != nullptr) Run_Room->TileLayerDepth(F(args, 0), F(args, 1));
}
