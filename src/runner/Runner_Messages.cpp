#include "runner/Runner_Globals.h"

// Until the window exists there are no messages to pump.
void ProcessMessages() {}
