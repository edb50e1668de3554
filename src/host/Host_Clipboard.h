// The system clipboard (text only). Without a display the offscreen video driver keeps a
// clipboard of this process's own, so a game still reads back what it put there.
#pragma once

#include <string>

// Puts UTF-8 text on the clipboard; false when video is not running or the call failed.
bool Host_SetClipboardText(const char* text);
// True when the clipboard holds text.
bool Host_ClipboardHasText();
// The clipboard's text as UTF-8; false (out empty) when there is none or it cannot be read.
bool Host_GetClipboardText(std::string& out);
