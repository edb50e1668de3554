// The SDL window behind the main window, for the device layer (host layer only).
#pragma once

struct SDL_Window;

SDL_Window* Host_WindowSDL();

// The key queue's side of the pump: the pump notes every key message it sends, and delivers
// the keys the game posted to its own window.
void Host_NoteKey(int vk, bool down);
void Host_TakePostedKeys(void (*deliver)(int vk, bool down));
