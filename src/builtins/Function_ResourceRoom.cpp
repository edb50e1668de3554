// The room and asset built-ins of the "Resource.." family: editing a room's record (used the
// next time it starts), making and copying rooms, their stored instances and tiles, and the
// lookups of assets by name.
#include <cstring>

#include "builtins/Function_ResourceFamily.h"
#include "foundation/MemoryManager.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"

namespace {

int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
float F(const RValue* a, int32_t i) { return Argument_GetFloat(a, i); }
bool B(const RValue* a, int32_t i) { return Argument_GetBool(a, i); }

CRoom* RoomOf(const RValue* args) { return Room_Get(I(args, 0)); }

// The pointer is taken by reference so that the room's own field moves to the new copy; otherwise
// the room would keep the freed block. The old text is freed before the copy is made, so the new
// text must not point into it. A null text is stored as an empty one.
void ReplaceText(char*& text, const char* with) {
    MEM_FREE(text);
    text = VM_StrDup(with != nullptr ? with : "");
}

// Background or view slot n of the room, or null when the room or the slot is missing.
template <typename Slot, size_t count>
Slot* SlotOf(const RValue* args, Slot* (CRoom::*slots)[count]) {
    CRoom* room = RoomOf(args);
    const int32_t n = I(args, 1);
    // The count is deduced from the room's array member, so the bound follows its declaration. For
    // an array of 8, slots 0 to 7 pass, while -1 and 8 give null.
    if (room == nullptr || n < 0 || n >= static_cast<int32_t>(count)) return nullptr;
    return (room->*slots)[n];
}

// The stored tile of room_tile_add and room_tile_add_ext: -1 for a missing room or background.
int32_t AddTile(const RValue* args, float xscale, float yscale, uint32_t colour) {
    CRoom* room = RoomOf(args);
    // A missing room answers -1 silently; only a missing background raises a message.
    if (room == nullptr) return -1;
    const int32_t background = I(args, 1);
    const AssetList& backgrounds = g_AssetLists[ASSET_LOOKUP_BACKGROUND];
    // The lookup is a function pointer that may be unset, so it is tested before the call; when
    // unset, every background counts as missing.
    if (backgrounds.exists == nullptr || !backgrounds.exists(background)) {
        Code_Error("Background does not exist.", false);
        return -1;
    }
    // Arguments 2 to 8 pass straight through as whole numbers. Scale and colour come from the
    // caller, since only room_tile_add_ext reads them from its arguments.
    return room->AddStoredTile(background, I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6), I(args, 7),
                               I(args, 8), xscale, yscale, colour);
}

}  // namespace

RESOURCE_BUILTIN(F_RoomExists) { RValue_SetReal(result, Room_Exists(I(args, 0)) ? 1 : 0); }
RESOURCE_BUILTIN(F_RoomGetName) { RValue_SetString(result, Room_GetName(I(args, 0))); }

RESOURCE_BUILTIN(F_RoomSetWidth) {
    if (CRoom* room = RoomOf(args)) room->width = I(args, 1);
}
RESOURCE_BUILTIN(F_RoomSetHeight) {
    if (CRoom* room = RoomOf(args)) room->height = I(args, 1);
}
RESOURCE_BUILTIN(F_RoomSetCaption) {
    if (CRoom* room = RoomOf(args)) ReplaceText(room->caption, Argument_GetString(args, 1));
}
RESOURCE_BUILTIN(F_RoomSetPersistent) {
    if (CRoom* room = RoomOf(args)) room->persistent = B(args, 1) ? 1 : 0;
}
RESOURCE_BUILTIN(F_RoomSetCode) {
    if (CRoom* room = RoomOf(args)) ReplaceText(room->creationCodeName, Argument_GetString(args, 1));
}
RESOURCE_BUILTIN(F_RoomSetBackgroundColour) {
    CRoom* room = RoomOf(args);
    if (room == nullptr) return;
    // Read as unsigned and then stored as signed, which keeps the bit pattern: 0xFF0000FF is held
    // as -16776961.
    room->backgroundColour = static_cast<int32_t>(Argument_GetUint32(args, 1));
    room->showColour = B(args, 2) ? 1 : 0;
}

RESOURCE_BUILTIN(F_RoomSetBackground) {
    // Argument 1 picks the slot, so the slot's fields begin at argument 2. All of them are
    // overwritten together; none keeps its old value because an argument was left out.
    RoomBackground* b = SlotOf(args, &CRoom::backgrounds);
    if (b == nullptr) return;
    b->visible = B(args, 2) ? 1 : 0;
    b->foreground = B(args, 3) ? 1 : 0;
    b->index = I(args, 4);
    b->x = F(args, 5);
    b->y = F(args, 6);
    b->htiled = B(args, 7) ? 1 : 0;
    b->vtiled = B(args, 8) ? 1 : 0;
    // No argument carries a scale, so a slot that was stretched before goes back to its natural
    // size.
    b->xscale = b->yscale = 1.0f;
    b->hspeed = F(args, 9);
    b->vspeed = F(args, 10);
    b->alpha = F(args, 11);
}

RESOURCE_BUILTIN(F_RoomSetView) {
    RoomView* v = SlotOf(args, &CRoom::views);
    if (v == nullptr) return;
    v->visible = B(args, 2) ? 1 : 0;
    // The view rectangle is kept as floats and can hold fractions; the port, border, speed and
    // object values below are whole numbers.
    v->xview = F(args, 3);
    v->yview = F(args, 4);
    v->wview = F(args, 5);
    v->hview = F(args, 6);
    v->xport = I(args, 7);
    v->yport = I(args, 8);
    v->wport = I(args, 9);
    v->hport = I(args, 10);
    v->hborder = I(args, 11);
    v->vborder = I(args, 12);
    v->hspeed = I(args, 13);
    v->vspeed = I(args, 14);
    v->object = I(args, 15);
}

RESOURCE_BUILTIN(F_RoomSetViewEnabled) {
    if (CRoom* room = RoomOf(args)) room->viewsEnabled = B(args, 1) ? 1 : 0;
}

RESOURCE_BUILTIN(F_RoomAdd) { RValue_SetReal(result, Room_Add()); }
RESOURCE_BUILTIN(F_RoomDuplicate) { RValue_SetReal(result, Room_Duplicate(I(args, 0))); }
RESOURCE_BUILTIN(F_RoomAssign) {
    // Writes no result; a failed copy shows only through the message.
    if (!Room_Assign(I(args, 0), I(args, 1))) Code_Error("Error assigning a room.", false);
}

RESOURCE_BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = RoomOf(args);
    // Answers what AddStoredInstance returns, or -1 when the room is missing.
    RValue_SetReal(result, room != nullptr ? room->AddStoredInstance(F(args, 1), F(args, 2), I(args, 3)) : -1);
}
RESOURCE_BUILTIN(F_RoomInstanceClear) {
    if (CRoom* room = RoomOf(args)) room->ClearStoredInstances();
}

// Natural size, with every colour and alpha bit set: fully opaque and untinted, the same as
// room_tile_add_ext with scales of 1 and an alpha of 1.
RESOURCE_BUILTIN(F_RoomTileAdd) { RValue_SetReal(result, AddTile(args, 1.0f, 1.0f, 0xFFFFFFFFu)); }

RESOURCE_BUILTIN(F_RoomTileAddExt) {
    double alpha = Argument_GetReal(args, 11);
    // Clamped before the conversion below: a negative product may not fit an unsigned integer, and
    // one above 255 would lose its upper bits in the shift.
    alpha = alpha < 0.0 ? 0.0 : (alpha > 1.0 ? 1.0 : alpha);
    // Alpha goes in the top byte over a white colour, with its fraction dropped: 0.5 gives 127.5,
    // then 127, and so 0x7FFFFFFF.
    const uint32_t colour = (static_cast<uint32_t>(alpha * 255.0) << 24) | 0xFFFFFFu;
    RValue_SetReal(result, AddTile(args, F(args, 9), F(args, 10), colour));
}

RESOURCE_BUILTIN(F_RoomTileClear) {
    if (CRoom* room = RoomOf(args)) room->ClearStoredTiles();
}

// Asset_GetIndex is handed result and writes the answer itself.
RESOURCE_BUILTIN(F_AssetGetIndex) { Asset_GetIndex(Argument_GetString(args, 0), result); }

RESOURCE_BUILTIN(F_AssetGetType) {
    // The kinds in the order they are searched, with the type each answers.
    struct Kind {
        int32_t lookup, type;
    };
    // The order matters when assets of two kinds share a name: the first kind that matches wins,
    // so an object hides a room of the same name. The order does not follow the type numbers, as
    // scripts (6) come after time lines (8). Both sound lookups answer 2.
    static constexpr Kind kKinds[] = {
        {ASSET_LOOKUP_OBJECT, 0}, {ASSET_LOOKUP_SPRITE, 1},   {ASSET_LOOKUP_SOUND, 2},    {ASSET_LOOKUP_AUDIO, 2},
        {ASSET_LOOKUP_BACKGROUND, 4}, {ASSET_LOOKUP_PATH, 5}, {ASSET_LOOKUP_FONT, 7},     {ASSET_LOOKUP_TIMELINE, 8},
        {ASSET_LOOKUP_SCRIPT, 6}, {ASSET_LOOKUP_ROOM, 3},
    };
    const char* name = Argument_GetString(args, 0);
    for (const Kind& k : kKinds) {
        // Index 0 is a valid asset, so only a negative index means the name was not found in this
        // kind.
        if (Asset_Find(k.lookup, name) >= 0) {
            RValue_SetReal(result, k.type);
            return;
        }
    }
    RValue_SetReal(result, -1);
}
