// The bodies of the service family's mouse-device built-ins; each serves two names, which the
// family's registration gives them: device_mouse_check_button and Vostrel_MouseCheckButton (device,
// button), their pressed and released forms, device_mouse_x and Vostrel_MouseX (device),
// device_mouse_y and Vostrel_MouseY (device). The arguments are rounded to the nearest integer.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The button test of mouse_check_button on the given device (0 no button, -1 any, 1-3 that one).
void F_DeviceMouseCheckButton(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseCheckButtonPressed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseCheckButtonReleased(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The device's position in the room, through the drawn views.
void F_DeviceMouseX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
