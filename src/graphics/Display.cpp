/*
 * Gives the display service an empty body, so calling it changes nothing.
 */
#include "graphics/Display.h"

void Display_LeaveFullscreen() {}
