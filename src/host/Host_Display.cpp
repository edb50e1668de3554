/*
 * Answers display queries by asking SDL afresh on every call, keeping no state. Each query needs
 * SDL's video subsystem running, and turns an SDL failure into 0, false or an empty string.
 */
#include "host/Host_Display.h"

#include <SDL.h>

namespace {
int32_t Bits(uint32_t format) {
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(format));
    // A 24-bit desktop holds 32-bit pixels: it reports 32 as the device does.
    return bits == 24 ? 32 : bits;
}

void Fill(const SDL_DisplayMode& m, HostDisplayMode* out) {
    out->x = out->y = 0;
    out->width = m.w;
    out->height = m.h;
    out->bitsPerPixel = Bits(m.format);
    out->frequency = m.refresh_rate;
}
}  // namespace

int Host_DisplayCount() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

bool Host_DisplayCurrentMode(int display, HostDisplayMode* out) {
    SDL_DisplayMode m;
    // Reads the desktop mode, which a fullscreen window's own resolution does not change; on
    // failure *out stays untouched.
    if (out == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
    // Must come before the bounds, since Fill zeroes x and y; when the bounds cannot be read, the
    // position stays 0,0 and the call still succeeds.
    Fill(m, out);
    SDL_Rect r;
    if (SDL_GetDisplayBounds(display, &r) == 0) {
        out->x = r.x;
        out->y = r.y;
    }
    return true;
}

int Host_DisplayModeCount(int display) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    const int n = SDL_GetNumDisplayModes(display);
    return n > 0 ? n : 0;
}

bool Host_DisplayModeAt(int display, int index, HostDisplayMode* out) {
    SDL_DisplayMode m;
    if (out == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayMode(display, index, &m) != 0) return false;
    Fill(m, out);
    return true;
}

const char* Host_DisplayName(int display) {
    const char* name = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetDisplayName(display) : nullptr;
    // SDL owns a name it returns, so callers must not free it.
    return name != nullptr ? name : "";
}
