// Display services used before a message box or dialog is shown.
#pragma once

// Shows a window that is still pending and leaves full screen, so a box shown next is visible.
// True when the window is in a window afterwards.
bool Display_LeaveFullscreen();
