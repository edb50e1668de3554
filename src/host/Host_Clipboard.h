// The system clipboard (text only).
#pragma once

// Puts UTF-8 text on the clipboard; false when there is no display or the call failed.
bool Host_SetClipboardText(const char* text);
