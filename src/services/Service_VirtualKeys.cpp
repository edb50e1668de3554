/*
 * Lets a game create, show, hide and delete on-screen buttons held in the input system's
 * virtual-button table. Adding a button answers a handle, and the other calls turn that handle
 * back into a slot through HandleSlot, which reports a bad one and answers null. Nothing is kept
 * here: the state lives in the table's slots.
 */
#include "services/Service_VirtualKeys.h"

#include "runner/Input_VirtualButtons.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

// virtual_key_add (x, y, width, height, key): the first free slot, active and hidden; the answer
// is its index + 1 (0 when every slot is taken).
void F_VirtualKeyAdd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (argc != 5) return Code_Error("Illegal argument count", true);
    for (int32_t i = 0; i < 5; ++i)
        if (!RValue_IsReal(&args[i])) return Code_Error("Illegal argument type", true);
    VirtualButton* b = VirtualKey_Add();
    if (b == nullptr) return;
    b->left = Argument_GetInt32(args, 0);
    b->top = Argument_GetInt32(args, 1);
    b->width = Argument_GetInt32(args, 2);
    b->height = Argument_GetInt32(args, 3);
    b->key = Argument_GetInt32(args, 4);
    // The sum is made in 64 bits because extreme values from a game could overflow a signed 32-bit
    // addition; left 10 and width 100 give right 110.
    b->right = static_cast<int32_t>(static_cast<int64_t>(b->left) + b->width);
    b->bottom = static_cast<int32_t>(static_cast<int64_t>(b->top) + b->height);
    b->u = b->v = 0;
    b->mouseButton = 0;
    // Plain assignment drops whatever flags the slot held before, so a reused slot starts without
    // the visible bit.
    b->flags = kVirtualButtonActive;
    RValue_SetReal(result, b->index + 1);
}

// The slot a handle names, or null after reporting a bad argument or handle.
VirtualButton* HandleSlot(int32_t argc, RValue* args) {
    if (argc != 1) {
        Code_Error("Illegal argument count", true);
        return nullptr;
    }
    if (!RValue_IsReal(&args[0])) {
        Code_Error("Illegal argument", true);
        return nullptr;
    }
    // Handle 1 is slot 0, while handle 0 becomes -1 and is refused below; widening first keeps the
    // lowest 32-bit value from overflowing.
    const int64_t slot = static_cast<int64_t>(Argument_GetInt32(args, 0)) - 1;
    int32_t count = 0;
    VirtualButton* table = VirtualButtons_Table(&count);
    if (table == nullptr || slot < 0 || slot >= count) {
        Code_Error("Illegal virtual key handle", true);
        return nullptr;
    }
    return &table[slot];
}

void F_VirtualKeyDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (VirtualButton* b = HandleSlot(argc, args)) VirtualKey_Delete(b->index);
}

// Just the visible bit changes, so the active bit survives hiding; the casts are there because the
// bit operators widen the flags to int.
template <bool Show>
void F_VirtualKeyShow(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    VirtualButton* b = HandleSlot(argc, args);
    if (b == nullptr) return;
    if (Show)
        b->flags = static_cast<int16_t>(b->flags | kVirtualButtonVisible);
    else
        b->flags = static_cast<int16_t>(b->flags & ~kVirtualButtonVisible);
}

// Each function stands under two names, and both reach the same code and the same handles.
const BuiltinRegistration kVirtualKeyFunctions[] = {
    {"Vostrel_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"Vostrel_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Vostrel_ShowVirtualKey", F_VirtualKeyShow<true>, 1},
    {"Vostrel_HideVirtualKey", F_VirtualKeyShow<false>, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow<true>, 1},
    {"virtual_key_hide", F_VirtualKeyShow<false>, 1},
};

}  // namespace

const BuiltinRegistration* ServiceVirtualKeyRows(size_t* count) {
    *count = sizeof kVirtualKeyFunctions / sizeof kVirtualKeyFunctions[0];
    return kVirtualKeyFunctions;
}
