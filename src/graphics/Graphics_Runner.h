// Connects the graphics device to the runner and the built-in variables (called once, at the
// start of the process).
#pragma once

void Graphics_InstallRunnerHooks();
