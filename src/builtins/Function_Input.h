// The input built-in families: the "Interaction.." group (keyboard, mouse and joystick
// built-ins; the dialog, splash and high-score members report that they are not available
// yet) and the "Gamepad.." group, whose registration also starts the gamepads.
#pragma once

void InitInteractionFunctions();
void InitGamepadFunctions();
