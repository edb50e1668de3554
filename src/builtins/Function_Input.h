// The input built-in families: the "Interaction.." group (keyboard, mouse and joystick
// built-ins and the high-score table; the dialog and splash members report that they are not
// available yet) and the "Gamepad.." group, whose registration also starts the gamepads.
#pragma once

#include <cstdint>

void InitInteractionFunctions();
// The title of message boxes and dialogs: set by the family's registration, then replaced by
// every window caption the game sets.
void Dialog_SetCaption(const char* caption);
const char* Dialog_GetCaption();
void InitGamepadFunctions();

// The text drawing that draw_highscore uses, from the drawing floor (filled by the wiring): draw
// writes text at x, y in the current font, colour and alignment; width measures it. With either
// null draw_highscore draws nothing.
struct HighScoreDrawing {
    void (*draw)(float x, float y, const char* text) = nullptr;
    int32_t (*width)(const char* text) = nullptr;
};
extern HighScoreDrawing g_HighScoreDrawing;

// The button checks of a mouse device with one of the input state's queries (held, pressed or
// released): 0 no button, -1 any button, 1-3 that button, anything else false.
bool Input_CheckButton(int32_t button, int32_t device, bool (*query)(int32_t button, int32_t device));
