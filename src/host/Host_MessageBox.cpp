/*
 * Shows modal boxes through SDL, each after a check of the environment for a display. The
 * one-button box goes straight to SDL's simple call, while the other two build a button list and
 * share ShowBox, which keeps "no box appeared" apart from "closed without a button".
 */
#include "host/Host_MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

// The offscreen and dummy drivers rule a display out even when DISPLAY is set. Otherwise a
// non-empty X11 or Wayland variable is enough; no connection is tried, so showing a box can still
// fail afterwards.
bool Host_HasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

int Host_ShowMessageBox(const char* caption, const char* text, bool) {
    if (!Host_HasDisplay()) return 0;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "", text ? text : "",
                                    nullptr) == 0
               ? 1
               : 0;
}

namespace {

// Shows a box with the buttons given: false when no box could be shown; else *pressed is the id
// of the button pressed (-1 when the box was closed without one).
bool ShowBox(const char* caption, const char* text, const SDL_MessageBoxButtonData* buttons, int count, Uint32 flags,
             int* pressed) {
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = count;
    box.buttons = buttons;
    *pressed = -1;
    return SDL_ShowMessageBox(&box, pressed) == 0;
}

}  // namespace

int Host_ShowMessageBoxButtons(const char* caption, const char* text, const Host_MessageBoxButton* buttons,
                               int count, bool isError) {
    // The upper limit is the size of the array below.
    if (!Host_HasDisplay() || count <= 0 || count > 8) return -1;
    SDL_MessageBoxButtonData data[8];
    for (int i = 0; i < count; ++i) {
        data[i].flags = 0;
        data[i].buttonid = buttons[i].id;
        data[i].text = buttons[i].text;
    }
    // A box closed without a button also ends as -1, so a caller cannot tell that from no box at
    // all.
    int pressed = -1;
    if (!ShowBox(caption, text, data, count, isError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, &pressed))
        return -1;
    return pressed;
}

int Host_ShowQuestionBox(const char* caption, const char* text) {
    if (!Host_HasDisplay()) return -1;
    const SDL_MessageBoxButtonData data[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    int pressed = -1;
    if (!ShowBox(caption, text, data, 2, SDL_MESSAGEBOX_INFORMATION, &pressed)) return -1;
    // Both No (0) and a closed box (-1) become 0, which leaves -1 to mean that no box was shown.
    return pressed == 1 ? 1 : 0;
}
