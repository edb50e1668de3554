#include "host/Host_MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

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

int Host_ShowMessageBoxButtons(const char* caption, const char* text, const Host_MessageBoxButton* buttons,
                               int count, bool isError) {
    if (!Host_HasDisplay() || count <= 0 || count > 8) return -1;
    SDL_MessageBoxButtonData data[8];
    for (int i = 0; i < count; ++i) {
        data[i].flags = 0;
        data[i].buttonid = buttons[i].id;
        data[i].text = buttons[i].text;
    }
    SDL_MessageBoxData box{};
    box.flags = isError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed;
}

int Host_ShowQuestionBox(const char* caption, const char* text) {
    if (!Host_HasDisplay()) return -1;
    SDL_MessageBoxButtonData data[2] = {};
    data[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    data[0].buttonid = 1;
    data[0].text = "Yes";
    data[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data[1].buttonid = 0;
    data[1].text = "No";
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = 2;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed == 1 ? 1 : 0;
}
