// Modal message boxes over SDL.
#pragma once

// Shows a modal box with an OK button. Returns 1 when the user closed it, 0 when no box
// could be shown (no display, or SDL failed).
int Host_ShowMessageBox(const char* caption, const char* text, bool topMost);

// A box with several buttons; returns the id of the button pressed, or -1 when no box could
// be shown. Buttons are given left to right.
struct Host_MessageBoxButton {
    int id;
    const char* text;
};
int Host_ShowMessageBoxButtons(const char* caption, const char* text, const Host_MessageBoxButton* buttons,
                               int count, bool isError);

// A question box with Yes and No (Return presses Yes, Escape No): 1 Yes, 0 No (or the box was
// closed), -1 when no box could be shown.
int Host_ShowQuestionBox(const char* caption, const char* text);

// True when a display is available for windows and dialogs.
bool Host_HasDisplay();
