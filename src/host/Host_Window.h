// The main window over SDL: video start-up (the offscreen driver when there is no display), one
// window, and the event pump.
#pragma once

#include <string>

// Starts SDL's video. Without a display (no DISPLAY or WAYLAND_DISPLAY) and no driver chosen in
// SDL_VIDEODRIVER, the offscreen driver is used. False with a reason when no video driver starts.
bool Host_VideoInit(std::string* reason);
void Host_VideoQuit();

// Creates the one main window with a client area of width x height, each clamped to the
// screen's (UTF-8 caption); a hidden window is never shown on the desktop (headless runs).
bool Host_WindowCreate(int width, int height, const char* caption, bool hidden, std::string* reason);
void Host_WindowDestroy();
bool Host_WindowExists();
void Host_WindowSetCaption(const char* caption);

// Handles every waiting event; false when the user asked to quit (window closed).
bool Host_PumpEvents();
// Posts a quit request that the next pump reports.
void Host_PostQuit();
