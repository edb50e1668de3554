#include "host/Host_Clipboard.h"

#include <SDL.h>

#include "host/Host_MessageBox.h"

bool Host_SetClipboardText(const char* text) {
    if (text == nullptr || !Host_HasDisplay()) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text) == 0;
}
