#include "host/Host_Window.h"

#include "host/Host_MessageBox.h"

#include <SDL.h>

#include <cstdlib>

namespace {
SDL_Window* s_window = nullptr;
bool s_videoStarted = false;
}  // namespace

bool Host_VideoInit(std::string* reason) {
    if (s_videoStarted) return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((driver == nullptr || *driver == '\0') && !Host_HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    s_videoStarted = true;
    return true;
}

void Host_VideoQuit() {
    Host_WindowDestroy();
    if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoStarted = false;
    SDL_Quit();
}

bool Host_WindowCreate(int width, int height, const char* caption, bool hidden, std::string* reason) {
    if (!s_videoStarted && !Host_VideoInit(reason)) return false;
    Host_WindowDestroy();
    // The client area never exceeds the screen: a game may ask for more than any display holds.
    SDL_DisplayMode screen;
    if (SDL_GetDesktopDisplayMode(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
        if (width > screen.w) width = screen.w;
        if (height > screen.h) height = screen.h;
    }
    s_window = SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (s_window == nullptr) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    return true;
}

void Host_WindowDestroy() {
    if (s_window != nullptr) SDL_DestroyWindow(s_window);
    s_window = nullptr;
}

bool Host_WindowExists() { return s_window != nullptr; }

void Host_WindowSetCaption(const char* caption) {
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, caption != nullptr ? caption : "");
}

bool Host_PumpEvents() {
    if (!s_videoStarted) return true;
    SDL_Event e;
    bool keepRunning = true;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) keepRunning = false;
    }
    return keepRunning;
}

void Host_PostQuit() {
    if (!s_videoStarted) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}
