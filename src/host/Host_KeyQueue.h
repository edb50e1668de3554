// Keys posted by the game itself to its own window (never to the desktop), delivered by the
// next event pump as key messages, and the key state of our window as those messages left it.
#pragma once

// Queues a key-down or key-up message of a virtual-key code (0 .. 255) for our window.
void Host_PostKey(int vk, bool down);
// Whether our window holds the key down (from the key messages it received).
bool Host_KeyIsDown(int vk);
// Num Lock of our window: the modifier state SDL keeps; the setter also queues a press and a
// release of the Num Lock key, as a keyboard would deliver.
bool Host_NumLockOn();
void Host_SetNumLock(bool on);
// Forgets every key held (a new window).
void Host_KeysReset();
