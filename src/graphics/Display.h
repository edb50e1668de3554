// Display mode services used before a message box or dialog is shown.
#pragma once

// Shows a window that is still pending and leaves exclusive full screen, so a box shown next is
// visible. Until the device layer exists the window is never in exclusive full screen, so there
// is nothing to leave.
void Display_LeaveFullscreen();
