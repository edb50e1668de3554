// Built-in variables of the current room's background slots and views. The array index picks
// the slot; an index outside 0..7 (or no index) means slot 0.
#include "runner/Room.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Host.h"

namespace {

// Picks a slot from one of the room's pointer arrays; count is a parameter so that backgrounds and
// views share the code. The result can be null when the array holds no slot there, and the
// accessors treat that like having no room. With a count of 8, index 8 and index -1 both land on
// slot 0.
template <typename Slot>
Slot* SlotOf(Slot* const* slots, int32_t count, int32_t index) {
    if (Run_Room == nullptr) return nullptr;
    if (index < 0 || index >= count) index = 0;
    return slots[index];
}

// The slot is looked up in the current room on every access, so the accessors keep no pointer that
// a room change could leave stale.
RoomBackground* Background(int32_t index) {
    return Run_Room == nullptr ? nullptr : SlotOf(Run_Room->backgrounds, ROOM_BACKGROUND_COUNT, index);
}
RoomView* View(int32_t index) {
    return Run_Room == nullptr ? nullptr : SlotOf(Run_Room->views, ROOM_VIEW_COUNT, index);
}

// Field accessors generated per field: bytes read 0/1 and store as flags, floats read as reals
// and store in single precision, ints read as reals and store rounded.
template <typename Slot, Slot* (*Find)(int32_t), uint8_t Slot::*F>
bool GetByte(CInstance*, int32_t index, RValue* out) {
    Slot* s = Find(index);
    return s != nullptr && Variable_OutReal(out, (s->*F) ? 1.0 : 0.0);
}
template <typename Slot, Slot* (*Find)(int32_t), uint8_t Slot::*F>
bool SetFlag(CInstance*, int32_t index, const RValue* value) {
    double d;
    Slot* s = Find(index);
    // The slot is checked before the conversion, and a failed conversion returns before the store,
    // so the field keeps its old value.
    if (s == nullptr || !Variable_ValueToReal(value, &d)) return false;
    s->*F = Variable_Flag(d) ? 1 : 0;
    return true;
}
template <typename Slot, Slot* (*Find)(int32_t), float Slot::*F>
bool GetFloat(CInstance*, int32_t index, RValue* out) {
    Slot* s = Find(index);
    return s != nullptr && Variable_OutReal(out, s->*F);
}
template <typename Slot, Slot* (*Find)(int32_t), float Slot::*F>
bool SetSingle(CInstance*, int32_t index, const RValue* value) {
    double d;
    Slot* s = Find(index);
    if (s == nullptr || !Variable_ValueToReal(value, &d)) return false;
    // The field is a float, so a stored 0.1 reads back through GetFloat as about 0.1000000015.
    s->*F = Variable_ToSingle(d);
    return true;
}
template <typename Slot, Slot* (*Find)(int32_t), int32_t Slot::*F>
bool GetInt(CInstance*, int32_t index, RValue* out) {
    Slot* s = Find(index);
    return s != nullptr && Variable_OutReal(out, s->*F);
}
template <typename Slot, Slot* (*Find)(int32_t), int32_t Slot::*F>
bool SetInt(CInstance*, int32_t index, const RValue* value) {
    double d;
    Slot* s = Find(index);
    if (s == nullptr || !Variable_ValueToReal(value, &d)) return false;
    s->*F = Variable_RoundInt(d);
    return true;
}

// The size is not kept in the slot: it is asked for by the slot's index field, the same one
// background_index reads and writes. Width selects which of the two values is returned.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, RValue* out) {
    RoomBackground* s = Background(index);
    if (s == nullptr) return false;
    int32_t w = 0, h = 0;
    // A failed lookup still counts as a successful read and gives 0, even if it wrote one of the
    // two values.
    if (!g_VariableDrawing.backgroundSize(s->index, &w, &h)) w = h = 0;
    return Variable_OutReal(out, Width ? w : h);
}

using B = RoomBackground;
using V = RoomView;
// The member pointer must have the type the accessor expects, so BG_BYTE on a float field does not
// compile. A field that changes its type needs the matching macro.
#define BG_BYTE(name, f) {name, GetByte<B, Background, &B::f>, SetFlag<B, Background, &B::f>}
#define BG_FLOAT(name, f) {name, GetFloat<B, Background, &B::f>, SetSingle<B, Background, &B::f>}
#define BG_INT(name, f) {name, GetInt<B, Background, &B::f>, SetInt<B, Background, &B::f>}
#define VIEW_BYTE(name, f) {name, GetByte<V, View, &V::f>, SetFlag<V, View, &V::f>}
#define VIEW_FLOAT(name, f) {name, GetFloat<V, View, &V::f>, SetSingle<V, View, &V::f>}
#define VIEW_INT(name, f) {name, GetInt<V, View, &V::f>, SetInt<V, View, &V::f>}

const BuiltinVariableAccessor kRoom[] = {
    BG_BYTE("background_visible", visible),
    BG_BYTE("background_foreground", foreground),
    BG_INT("background_index", index),
    BG_FLOAT("background_x", x),
    BG_FLOAT("background_y", y),
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    BG_BYTE("background_htiled", htiled),
    BG_BYTE("background_vtiled", vtiled),
    BG_FLOAT("background_xscale", xscale),
    BG_FLOAT("background_yscale", yscale),
    BG_FLOAT("background_hspeed", hspeed),
    BG_FLOAT("background_vspeed", vspeed),
    BG_INT("background_blend", blend),
    BG_FLOAT("background_alpha", alpha),
    VIEW_BYTE("view_visible", visible),
    VIEW_FLOAT("view_xview", xview),
    VIEW_FLOAT("view_yview", yview),
    VIEW_FLOAT("view_wview", wview),
    VIEW_FLOAT("view_hview", hview),
    VIEW_INT("view_xport", xport),
    VIEW_INT("view_yport", yport),
    VIEW_INT("view_wport", wport),
    VIEW_INT("view_hport", hport),
    VIEW_FLOAT("view_angle", angle),
    VIEW_INT("view_hborder", hborder),
    VIEW_INT("view_vborder", vborder),
    VIEW_INT("view_hspeed", hspeed),
    VIEW_INT("view_vspeed", vspeed),
    VIEW_INT("view_object", object),
    VIEW_INT("view_surface_id", surfaceId),
};

}  // namespace

// The count is taken from the array, so a new row needs no change here.
BuiltinVariableFamily VariableAccessors_Room() {
    return {kRoom, static_cast<int32_t>(sizeof kRoom / sizeof kRoom[0])};
}
