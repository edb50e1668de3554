/*
 * Passes UTF-8 text to and from SDL's clipboard, which works only while the video subsystem runs.
 */
#include "host/Host_Clipboard.h"

#include <SDL.h>

namespace {
bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

bool Host_SetClipboardText(const char* text) {
    if (text == nullptr || !VideoRunning()) return false;
    return SDL_SetClipboardText(text) == 0;
}

bool Host_ClipboardHasText() { return VideoRunning() && SDL_HasClipboardText() == SDL_TRUE; }

bool Host_GetClipboardText(std::string& out) {
    out.clear();
    if (!VideoRunning()) return false;
    // SDL hands out an allocated copy, freed below once out holds its own.
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return false;
    out = text;
    SDL_free(text);
    return !out.empty();
}
