// The input built-in families: the "Interaction.." group (keyboard, mouse and joystick
// built-ins; the dialog, splash and high-score members report that they are not available
// yet) and the "Gamepad.." group, whose registration also starts the gamepads.
#pragma once

#include <cstdint>

void InitInteractionFunctions();
// The title of message boxes and dialogs: set by the family's registration, then replaced by
// every window caption the game sets.
void Dialog_SetCaption(const char* caption);
const char* Dialog_GetCaption();
void InitGamepadFunctions();

// The button checks of a mouse device with one of the input state's queries (held, pressed or
// released): 0 no button, -1 any button, 1-3 that button, anything else false.
bool Input_CheckButton(int32_t button, int32_t device, bool (*query)(int32_t button, int32_t device));
