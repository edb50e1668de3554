/*
 * Rounds the script's arguments and passes them to the input and view code. The three button tests
 * differ only in the query they hand to CheckButton; the two positions take just the device.
 */
#include "services/Platform_DeviceMouse.h"

#include "builtins/Function_Input.h"
#include "graphics/Graphics_Views.h"
#include "runner/IO_Input.h"
#include "vm/Argument_Convert.h"
#include "vm/RValue.h"

#include <climits>
#include <cmath>

namespace {

// An argument rounded to the nearest integer; a missing one, or one no int32 holds, names no
// device and no button.
int32_t Rounded(const RValue* args, int32_t argc, int32_t i) {
    if (i >= argc) return INT32_MIN;
    // In the default rounding mode halves go to the even neighbour, so 0.5 gives 0 and 1.5 gives
    // 2.
    return VM_TruncInt32(std::nearbyint(Argument_GetReal(args, i)), INT32_MIN);
}

// Scripts give the device first, while Input_CheckButton takes the button first, so the two swap
// places here.
void CheckButton(RValue* result, int32_t argc, const RValue* args, bool (*query)(int32_t, int32_t)) {
    const int32_t device = Rounded(args, argc, 0);
    const int32_t button = Rounded(args, argc, 1);
    RValue_SetReal(result, Input_CheckButton(button, device, query) ? 1.0 : 0.0);
}

}  // namespace

void F_DeviceMouseCheckButton(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CheckButton(result, argc, args, IO_ButtonDown);
}
void F_DeviceMouseCheckButtonPressed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CheckButton(result, argc, args, IO_ButtonPressed);
}
void F_DeviceMouseCheckButtonReleased(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CheckButton(result, argc, args, IO_ButtonReleased);
}
void F_DeviceMouseX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, Mouse_GetRoomX(Rounded(args, argc, 0)));
}
void F_DeviceMouseY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, Mouse_GetRoomY(Rounded(args, argc, 0)));
}
