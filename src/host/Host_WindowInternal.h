// The SDL window behind the main window, for the device layer (host layer only).
#pragma once

struct SDL_Window;

SDL_Window* Host_WindowSDL();
