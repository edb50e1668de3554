// SDL events that tests push into a game running in the test process, as a desktop delivers
// them (the programs that include this link SDL).
#pragma once

#include <SDL.h>

namespace runner_test {

// The pointer moves to window pixel (x, y).
inline void PushMouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// The left button goes down (or up) with the pointer at window pixel (x, y).
inline void PushLeftButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// A key goes down (or up) by its scan code.
inline void PushKey(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
}

// The window gets the keyboard focus back, or loses it to another window of the desktop.
inline void PushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    e.window.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&e);
}

}  // namespace runner_test
