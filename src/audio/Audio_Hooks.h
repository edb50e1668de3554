// Gives the runner its way into the sound layer (its hook entries), once at start-up.
#pragma once

void Audio_InstallRunnerHooks();
