// The input built-in families: the "Interaction.." group (keyboard, mouse and joystick
// built-ins; the dialog, splash and high-score members report that they are not available
// yet) and the "Gamepad.." group, whose registration also starts the gamepads.
#pragma once

void InitInteractionFunctions();
// The title of message boxes and dialogs: set by the family's registration, then replaced by
// every window caption the game sets.
void Dialog_SetCaption(const char* caption);
const char* Dialog_GetCaption();
void InitGamepadFunctions();
