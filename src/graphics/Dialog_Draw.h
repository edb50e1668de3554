// The runner's dialogs drawn in the game window in the built-in font, over everything the frame
// drew (after the GUI pass). Sizes come from dialog units of 1.5 x 1.625 pixels; the text control
// of a message, question or input dialog is fitted to its text, and the dialog grows (or shrinks)
// with it.
#pragma once

#include <cstdint>

struct DialogScreen;

struct DialogRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// Where a dialog's parts go in a back buffer of width x height pixels: the client area, the
// caption bar above it, the text control (zero width when the kind has none), the edit boxes,
// their labels, the buttons (the first is the default one) and a file dialog's list.
struct DialogLayout {
    DialogRect box, title, text, list;
    DialogRect fields[2], labels[2], buttons[2];
    const char* labelTexts[2] = {nullptr, nullptr};
    const char* buttonTexts[2] = {nullptr, nullptr};
    int32_t fieldCount = 0, labelCount = 0, buttonCount = 0;
};
DialogLayout DialogDraw_Layout(const DialogScreen& s, int32_t width, int32_t height);

// What a back-buffer pixel of a dialog holds (the dialogs' hit test: kDialogHitButton...), -1
// for nothing.
int32_t DialogDraw_HitTest(const DialogScreen& s, int32_t x, int32_t y);

// Draws the dialog on screen (Dialog_Screen()), if any, over the back buffer.
void DialogDraw_Screen();
// One presented frame holding only the modal dialog, while a built-in waits for it.
void DialogDraw_ModalFrame();

// The colours (0xAARRGGBB): the client area, a button's face and the caption bar.
constexpr uint32_t kDialogFaceColour = 0xFFF0F0F0u;
constexpr uint32_t kDialogButtonColour = 0xFFD8D8D8u;
constexpr uint32_t kDialogTitleColour = 0xFF2858A0u;
